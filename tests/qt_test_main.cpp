#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "tests/qt_test_support.h"

int run_event_loop(const std::function<void()>& action) {
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
  watchdog.start(60'000);
  QTimer::singleShot(0, action);
  return QApplication::exec();
}

QColor pixel(const QImage& image, int x, int y) {
  return QColor(image.pixel(x, y)).toRgb();
}

namespace {

int distance(const QColor& first, const QColor& second) {
  return std::max({std::abs(first.red() - second.red()), std::abs(first.green() - second.green()),
                   std::abs(first.blue() - second.blue())});
}

}  // namespace

bool shows_colour(const QImage& image, const QRect& area, const QColor& colour,
                  const QColor& background) {
  const int contrast = distance(background, colour);
  if (contrast == 0) return false;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (4 * distance(pixel(image, x, y), colour) <= contrast) return true;
  return false;
}

void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

void PrintTo(const QColor& colour, std::ostream* out) {
  *out << "rgb(" << colour.red() << ", " << colour.green() << ", " << colour.blue() << ")";
}

void PrintTo(const QRect& rectangle, std::ostream* out) {
  *out << rectangle.width() << "x" << rectangle.height() << " at (" << rectangle.x() << ", "
       << rectangle.y() << ")";
}

void PrintTo(const QSize& size, std::ostream* out) {
  *out << size.width() << "x" << size.height();
}

// The application object is made only once the tests are to run: CTest lists
// the cases at build time, where there may be no display and no need of one.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  // The offscreen platform gives every machine the same 96 dpi screen, which
  // the pixel measures of the tests assume.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
