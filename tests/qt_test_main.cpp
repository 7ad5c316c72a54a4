#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QProcessEnvironment>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "tests/qt_test_support.h"

int run_event_loop(const std::function<void()>& action) {
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
  watchdog.start(60'000);
  QTimer::singleShot(0, action);
  return QApplication::exec();
}

ReportedErrors::ReportedErrors(runtime::forms::ErrorReporter also)
    : also_(std::move(also)),
      events_(
          [this](const runtime::RuntimeError& error) {
            errors_.push_back(error);
            if (also_) also_(error);
          },
          runtime::forms::qt::exit_event_loop) {
}

ReportCloser::ReportCloser() {
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    reports_.push_back({box->windowTitle(), box->text()});
    box->buttons().front()->click();
  });
  timer_.start(10);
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

QRect unclipped_ink(const QFont& font, const QString& caption, const QRect& area, int flags,
                    int scale) {
  const int margin = 200;
  QImage canvas((area.size() + QSize(2 * margin, 2 * margin)) * scale, QImage::Format_RGB32);
  canvas.setDevicePixelRatio(scale);
  canvas.fill(Qt::white);
  QPainter painter(&canvas);
  // A painter fills in a font's unset properties from the application's
  // font; the control's font is to be used as it stands.
  QFont exact = font;
  exact.setResolveMask(QFont::AllPropertiesResolved);
  painter.setFont(exact);
  painter.setPen(Qt::black);
  painter.drawText(QRect(QPoint(margin, margin), area.size()), flags | Qt::TextDontClip, caption);
  painter.end();
  QRect ink;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x)
      if (canvas.pixel(x, y) != qRgb(255, 255, 255)) ink |= QRect(x, y, 1, 1);
  return ink.translated((area.topLeft() - QPoint(margin, margin)) * scale);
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

namespace {

// The tests see none of the session they were started from: a caller's
// display, session bus, Qt setting or locale, live or dead, would change
// what the forms show. Every Qt variable, every locale category, the
// displays and the bus go; what the tests assume is then set explicitly.
void leave_the_callers_session() {
  for (const QString& name : QProcessEnvironment::systemEnvironment().keys())
    if (name.startsWith(QLatin1String("QT_")) || name.startsWith(QLatin1String("LC_")))
      qunsetenv(name.toLocal8Bit().constData());
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_SESSION_TYPE",
                           "DBUS_SESSION_BUS_ADDRESS", "LANG", "LANGUAGE"})
    qunsetenv(name);
  qputenv("LC_ALL", "C.UTF-8");
  // The offscreen platform gives every machine the same 96 dpi screen, which
  // the pixel measures of the tests assume.
  qputenv("QT_QPA_PLATFORM", "offscreen");
}

// A test binary that needs a scaled screen says so on its command line,
// --scale-factor=N, which becomes Qt's QT_SCALE_FACTOR.
void apply_scale_factor(int argc, char** argv) {
  constexpr std::string_view option = "--scale-factor=";
  for (int index = 1; index < argc; ++index)
    if (const std::string_view argument = argv[index]; argument.starts_with(option)) {
      const std::string_view factor = argument.substr(option.size());
      qputenv("QT_SCALE_FACTOR", QByteArray(factor.data(), static_cast<qsizetype>(factor.size())));
    }
}

}  // namespace

// The application object is made only once the tests are to run: CTest lists
// the cases at build time, where there may be no display and no need of one.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  leave_the_callers_session();
  apply_scale_factor(argc, argv);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
