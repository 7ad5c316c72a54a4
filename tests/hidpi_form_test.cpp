// Form1 on a double-density screen: the offscreen platform, scaled by a
// factor of 2 (--scale-factor=2, as CTest runs this), paints two device
// pixels to each of the design's pixels. The window must keep its proportions
// in device pixels and every caption must still fit its control whole,
// although glyphs are drawn at twice the resolution, with other widths than
// at normal density.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "tests/form1_test_support.h"
#include "tests/qt_test_support.h"
#include "window/form1.h"

namespace {

constexpr int scale = 2;
const QColor purple(128, 0, 128);

// The window with a result shown, every caption filled.
class Form1AtDoubleDensity : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(form.devicePixelRatio(), scale) << "QT_SCALE_FACTOR=2 is not in force";
    QTest::mouseClick(&form.button("Command1"), Qt::LeftButton);
    ASSERT_EQ(form.label("Label2").text(), usual_result_text);
  }

  ReportedErrors errors;
  QtForm1<> form{errors.events()};
};

// The control's design rectangle, in pixels at normal density.
const struct {
  const char* name;
  QRect design;
} controls[] = {
    {"Label1", QRect(8, 40, 81, 41)},
    {"Label2", QRect(96, 40, 97, 41)},
    {"Command1", QRect(224, 32, 65, 49)},
};

// The rectangle a control covers in the window's device pixels, found from
// its middle outwards to where the window's purple begins.
QRect painted_rectangle(const QImage& image, QPoint middle) {
  const auto is_control = [&](int x, int y) {
    return image.rect().contains(x, y) && pixel(image, x, y) != purple;
  };
  int left = middle.x();
  int right = middle.x();
  int top = middle.y();
  int bottom = middle.y();
  while (is_control(left - 1, middle.y()))
    --left;
  while (is_control(right + 1, middle.y()))
    ++right;
  while (is_control(middle.x(), top - 1))
    --top;
  while (is_control(middle.x(), bottom + 1))
    ++bottom;
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

TEST_F(Form1AtDoubleDensity, EveryControlCoversItsDesignRectangleInDevicePixels) {
  const QImage image = form.grab().toImage();
  EXPECT_EQ(image.size(), QSize(312, 117) * scale);
  for (const auto& control : controls) {
    const QRect device(control.design.topLeft() * scale, control.design.size() * scale);
    EXPECT_EQ(painted_rectangle(image, device.center()), device) << control.name;
  }
}

TEST_F(Form1AtDoubleDensity, EveryCaptionFitsWholeAtDeviceResolution) {
  const int label_flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
  const int button_flags = Qt::AlignCenter | Qt::TextWordWrap;
  // A label's caption may take all of it; a button's keeps inside the
  // two-pixel bevel and clear of the focus frame that runs along the inside
  // of it, three pixels in from every edge of the 65 x 49 button.
  const struct {
    const QWidget& control;
    QString caption;
    QRect area;
    int flags;
  } captions[] = {
      {form.label("Label1"), form.label("Label1").text(), QRect(0, 0, 81, 41), label_flags},
      {form.label("Label2"), form.label("Label2").text(), QRect(0, 0, 97, 41), label_flags},
      {form.button("Command1"), form.button("Command1").text(), QRect(3, 3, 59, 43), button_flags},
  };
  for (const auto& each : captions) {
    const QRect device_area(each.area.topLeft() * scale, each.area.size() * scale);
    const QRect ink =
        unclipped_ink(each.control.font(), each.caption, each.area, each.flags, scale);
    EXPECT_FALSE(ink.isEmpty()) << each.control.objectName().toStdString();
    EXPECT_TRUE(device_area.contains(ink))
        << each.control.objectName().toStdString() << ": \"" << each.caption.toStdString()
        << "\" in " << device_area.width() << "x" << device_area.height()
        << " device pixels reaches " << ink.right() << "," << ink.bottom();
  }
}

}  // namespace
