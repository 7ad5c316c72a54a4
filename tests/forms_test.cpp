#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "runtime/core/error.h"
#include "runtime/forms/colour.h"
#include "runtime/forms/design.h"
#include "runtime/forms/event_delivery.h"
#include "runtime/forms/exit_codes.h"
#include "runtime/forms/qt/colour.h"
#include "runtime/forms/qt/event_loop.h"
#include "runtime/forms/qt/form.h"
#include "runtime/start/start_limits.h"
#include "tests/qt_test_support.h"
#include "tests/test_support.h"

namespace {

using runtime::ErrorKind;
using runtime::RuntimeError;
using runtime::forms::Colour;
using runtime::forms::ControlDesign;
using runtime::forms::ControlKind;
using runtime::forms::EventDelivery;
using runtime::forms::SystemColour;
using runtime::forms::WindowDesign;
using runtime::forms::qt::Button;
using runtime::forms::qt::Form;
using runtime::forms::qt::Label;

TEST(Colour, ResolvesAgainstTheDesktopPalette) {
  QPalette desktop;
  desktop.setColor(QPalette::Light, QColor(1, 2, 3));
  desktop.setColor(QPalette::ToolTipText, QColor(4, 5, 6));
  desktop.setColor(QPalette::ToolTipBase, QColor(7, 8, 9));
  desktop.setColor(QPalette::Window, QColor(10, 11, 12));
  desktop.setColor(QPalette::ButtonText, QColor(13, 14, 15));

  const struct {
    Colour colour;
    QPalette::ColorRole standard_role;
    QColor expected;
  } cases[] = {
      {Colour::system(SystemColour::button_highlight), QPalette::Window, QColor(1, 2, 3)},
      {Colour::system(SystemColour::info_text), QPalette::Window, QColor(4, 5, 6)},
      {Colour::system(SystemColour::info_background), QPalette::Window, QColor(7, 8, 9)},
      {Colour::standard(), QPalette::Window, QColor(10, 11, 12)},
      {Colour::standard(), QPalette::ButtonText, QColor(13, 14, 15)},
      {Colour::rgb(255, 128, 128), QPalette::Window, QColor(255, 128, 128)},
  };
  for (const auto& each : cases)
    EXPECT_EQ(runtime::forms::qt::resolve(each.colour, desktop, each.standard_role), each.expected)
        << each.expected.name().toStdString();
}

// A window of the layer's own, unlike any program's: a label and two buttons.
constexpr ControlDesign sample_controls[] = {
    {.kind = ControlKind::label,
     .name = "Heading",
     .caption = "Heading",
     .left = 120,
     .top = 120,
     .width = 1500,
     .height = 300,
     .background = Colour::standard(),
     .text = Colour::standard(),
     .tab_index = 2},
    {.kind = ControlKind::button,
     .name = "Later",
     .caption = "Later",
     .left = 120,
     .top = 600,
     .width = 975,
     .height = 735,
     .background = Colour::rgb(0, 128, 0),
     .text = Colour::standard(),
     .tab_index = 1},
    {.kind = ControlKind::button,
     .name = "First",
     .caption = "OK",
     .left = 1200,
     .top = 600,
     .width = 975,
     .height = 735,
     .background = Colour::rgb(255, 128, 128),
     .text = Colour::standard(),
     .tab_index = 0},
};
constexpr WindowDesign sample_design{
    .name = "Sample",
    .caption = "Sample",
    .client_width = 2400,
    .client_height = 1500,
    .background = Colour::standard(),
    .text = Colour::standard(),
    .controls = sample_controls,
};

const EventDelivery ignoring_errors{[](const RuntimeError&) {},
                                    runtime::forms::qt::exit_event_loop};

TEST(Form, AMissingControlRaisesCallFailedNamingIt) {
  Form form(sample_design, ignoring_errors);
  const struct {
    const char* what;
    std::function<void()> call;
    const char* name;
  } cases[] = {
      {"no such label", [&] { form.label("Nothing"); }, "Nothing"},
      {"a button asked for as a label", [&] { form.label("First"); }, "First"},
      {"a label asked for as a button", [&] { form.button("Heading"); }, "Heading"},
  };
  for (const auto& each : cases) {
    const std::optional<RuntimeError> error = test_support::error_of(each.call);
    ASSERT_TRUE(error.has_value()) << each.what;
    EXPECT_EQ(error->kind(), ErrorKind::call_failed) << each.what;
    EXPECT_EQ(error->source(), each.name) << each.what;
  }
  EXPECT_EQ(form.button("First").text(), "OK");
}

// A design row of the given kind and name, its other values unremarkable.
constexpr ControlDesign plain_control(ControlKind kind, std::string_view name, int left) {
  return {.kind = kind,
          .name = name,
          .caption = name,
          .left = left,
          .top = 120,
          .width = 975,
          .height = 735,
          .background = Colour::standard(),
          .text = Colour::standard(),
          .tab_index = 0};
}

// The second control of a name could never be reached by it, so a design
// with two is refused whatever their kinds.
TEST(Form, ADuplicateControlNameRaisesCallFailedNamingIt) {
  const struct {
    const char* what;
    ControlKind second_kind;
  } cases[] = {{"two labels", ControlKind::label}, {"a label and a button", ControlKind::button}};
  for (const auto& each : cases) {
    const ControlDesign controls[] = {plain_control(ControlKind::label, "Single", 120),
                                      plain_control(ControlKind::label, "Twin", 1200),
                                      plain_control(each.second_kind, "Twin", 2400)};
    WindowDesign design = sample_design;
    design.controls = controls;
    EXPECT_RAISES(Form form(design, ignoring_errors), ErrorKind::call_failed,
                  std::string(test_support::messages::call_failed) + " (Twin)")
        << each.what;
  }
}

TEST(Form, FocusFollowsTheTabIndicesAndSkipsLabels) {
  Form form(sample_design, ignoring_errors);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  EXPECT_EQ(QApplication::focusWidget(), &form.button("First"));
  QTest::keyClick(form.windowHandle(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), &form.button("Later"));
  QTest::keyClick(form.windowHandle(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), &form.button("First"));
}

// The captions share the largest pixel size, up to the application's, at
// which each of them fits, as trying every size down from the application's
// finds it: a size worked out from fewer measurements must come to the same,
// whether a word's width decides it or the lines a caption wraps into.
//
// Here a caption fits where its ink, drawn in its control's layout with
// nothing to clip it, lies inside its area: measured pixels, not the font
// metrics the form fits by. The form keeps each line's whole height, its
// descent included, which the ink of a last line need not reach: it may take
// one pixel less than the largest size whose ink fits, never more, and
// exactly the application's size wherever even a pixel more would fit.
TEST(Form, CaptionsTakeTheLargestSizeAtWhichTheyAllFit) {
  const QFont application_font = QApplication::font();
  for (const char* caption : {"Summing indefinitely", "Some words wrapped over lines"}) {
    const ControlDesign controls[] = {
        {.kind = ControlKind::label,
         .name = "Tight",
         .caption = caption,
         .left = 120,
         .top = 120,
         .width = 1215,
         .height = 615,
         .background = Colour::standard(),
         .text = Colour::standard(),
         .tab_index = 0},
        {.kind = ControlKind::label,
         .name = "Single",
         .caption = "-00.77611   7",
         .left = 1440,
         .top = 120,
         .width = 1455,
         .height = 615,
         .background = Colour::standard(),
         .text = Colour::standard(),
         .tab_index = 0},
        {.kind = ControlKind::button,
         .name = "Press",
         .caption = "Calculate",
         .left = 3360,
         .top = 480,
         .width = 975,
         .height = 735,
         .background = Colour::standard(),
         .text = Colour::standard(),
         .tab_index = 1},
    };
    WindowDesign design = sample_design;
    design.controls = controls;
    for (const char* family : {"DejaVu Sans", "DejaVu Serif"}) {
      // Whether all captions fit, by pixel size: every form of the family
      // lays them out in the same areas.
      std::map<int, bool> fit_at;
      for (int given = 7; given <= 40; ++given) {
        QFont font(family);
        font.setPixelSize(given);
        QApplication::setFont(font);
        Form form(design, ignoring_errors);
        QApplication::setFont(application_font);

        const auto all_fit = [&](int size) {
          const auto [known, measured] = fit_at.try_emplace(size, false);
          if (!measured) return known->second;
          font.setPixelSize(size);
          const auto whole = [&](const QString& caption, const QRect& area, int flags) {
            return area.contains(unclipped_ink(font, caption, area, flags));
          };
          const auto label_fits = [&](const char* name) {
            const QLabel& label = form.label(name);
            return whole(label.text(), Label::caption_area(label.size()), Label::caption_flags);
          };
          const QPushButton& button = form.button("Press");
          known->second =
              label_fits("Tight") && label_fits("Single") &&
              whole(button.text(), Button::caption_area(button.size()), Button::caption_flags);
          return known->second;
        };
        int largest = given;
        while (largest > 6 && !all_fit(largest))
          --largest;
        const int used = QFontInfo(form.label("Single").font()).pixelSize();
        SCOPED_TRACE(testing::Message()
                     << "\"" << caption << "\" in " << family << " at " << given << " pixels");
        EXPECT_TRUE(all_fit(used)) << used << " pixels";
        EXPECT_LE(used, largest);
        EXPECT_GE(used, largest - 1);
        if (all_fit(given) && all_fit(given + 1)) {
          EXPECT_EQ(used, given);
        }
      }
    }
  }
}

// A font too small to read is raised to the smallest readable size, the
// sizes either side of it side by side; a caption whose control is shorter
// than that size fits at none, which the form tells.
TEST(Form, AFontTooSmallToReadIsRaisedWhereTheCaptionsFit) {
  constexpr ControlDesign low_controls[] = {
      {.kind = ControlKind::label,
       .name = "Heading",
       .caption = "Heading",
       .left = 120,
       .top = 120,
       .width = 1500,
       .height = 60,
       .background = Colour::standard(),
       .text = Colour::standard(),
       .tab_index = 0},
  };
  const QFont application_font = QApplication::font();
  const int readable = runtime::start::smallest_readable_pixel_size;
  const struct {
    std::span<const ControlDesign> controls;
    int given;
    int used;
    bool fits;
  } cases[] = {
      {sample_controls, 1, readable, true},
      {sample_controls, readable - 1, readable, true},
      {sample_controls, readable, readable, true},
      {sample_controls, readable + 1, readable + 1, true},
      // 4 pixels high.
      {low_controls, 12, 12, false},
  };
  for (const auto& each : cases) {
    QFont font("DejaVu Sans");
    font.setPixelSize(each.given);
    QApplication::setFont(font);
    WindowDesign design = sample_design;
    design.controls = each.controls;
    Form form(design, ignoring_errors);
    QApplication::setFont(application_font);
    EXPECT_EQ(QFontInfo(form.label("Heading").font()).pixelSize(), each.used) << each.given;
    EXPECT_EQ(form.captions_fit(), each.fits) << each.given;
  }
}

// The four corners of the face, inside the two-pixel bevel: never caption,
// never bevel.
void expect_face(const QImage& image, const QColor& face, const std::string& context) {
  const int right = image.width() - 5;
  const int bottom = image.height() - 5;
  for (const QPoint& point :
       {QPoint(4, 4), QPoint(right, 4), QPoint(4, bottom), QPoint(right, bottom)})
    EXPECT_EQ(pixel(image, point.x(), point.y()), face)
        << context << " at " << point.x() << "," << point.y();
}

// The heading's colours under a dark scheme, as Adwaita's dark variant sets
// them: the tooltip text dark grey, the light colour black (2.4 to 1 apart).
TEST(Form, ColourPairsFromADarkSchemeStayReadableAndFixedColoursStayAsDesigned) {
  const QColor dark_grey(75, 75, 75);
  const QColor black(0, 0, 0);
  const QColor white(255, 255, 255);
  const QPalette original = QApplication::palette();
  QPalette dark = original;
  dark.setColor(QPalette::ToolTipText, dark_grey);
  dark.setColor(QPalette::Light, black);
  QApplication::setPalette(dark);

  const Colour scheme_text = Colour::system(SystemColour::info_text);
  const Colour scheme_background = Colour::system(SystemColour::button_highlight);
  const struct {
    const char* what;
    Colour background;
    Colour text;
    QColor expected_background;
    QColor expected_text;
  } cases[] = {
      {"both from the scheme", scheme_text, scheme_background, dark_grey, white},
      {"a fixed background", Colour::rgb(0, 0, 0), scheme_background, black, black},
      {"a fixed text colour", scheme_text, Colour::rgb(80, 80, 80), dark_grey, QColor(80, 80, 80)},
  };
  for (const auto& each : cases) {
    const ControlDesign controls[] = {
        {.kind = ControlKind::label,
         .name = "Heading",
         .caption = "Text",
         .left = 120,
         .top = 120,
         .width = 1200,
         .height = 600,
         .background = each.background,
         .text = each.text,
         .tab_index = 0},
    };
    const WindowDesign design{
        .name = "Dark",
        .caption = "Dark",
        .client_width = 2400,
        .client_height = 1500,
        .background = Colour::standard(),
        .text = Colour::standard(),
        .controls = controls,
    };
    Form form(design, ignoring_errors);
    const QPalette palette = form.label("Heading").palette();
    EXPECT_EQ(palette.color(QPalette::Window), each.expected_background) << each.what;
    EXPECT_EQ(palette.color(QPalette::WindowText), each.expected_text) << each.what;
  }
  QApplication::setPalette(original);
}

TEST(Button, TheFaceShowsItsColourInEveryStyle) {
  Form form(sample_design, ignoring_errors);
  for (const QString& style_name : QStyleFactory::keys()) {
    const std::unique_ptr<QStyle> style(QStyleFactory::create(style_name));
    for (const char* name : {"First", "Later"}) {
      Button& button = form.button(name);
      button.setStyle(style.get());
      const QColor face = button.palette().color(QPalette::Button);
      const std::string context = style_name.toStdString() + " " + name;
      expect_face(button.grab().toImage(), face, context);
      button.setDown(true);
      expect_face(button.grab().toImage(), face, context + " pressed");
      button.setDown(false);
      button.setStyle(nullptr);
    }
  }
  EXPECT_EQ(form.button("First").palette().color(QPalette::Button), QColor(255, 128, 128));
}

TEST(Button, PressedAndFocusedLookDifferent) {
  Form form(sample_design, ignoring_errors);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  Button& button = form.button("First");
  ASSERT_TRUE(button.hasFocus());
  const QImage focused = button.grab().toImage();
  button.setDown(true);
  const QImage pressed = button.grab().toImage();
  button.setDown(false);
  form.button("Later").setFocus();
  const QImage plain = button.grab().toImage();

  EXPECT_NE(focused, plain);
  EXPECT_NE(pressed, focused);
  // The caption shows in the text colour, which reads well on the face.
  const QColor text = button.palette().color(QPalette::ButtonText);
  const QColor face = button.palette().color(QPalette::Button);
  EXPECT_TRUE(shows_colour(plain, plain.rect(), text, face));
  EXPECT_GE(runtime::forms::contrast_ratio(runtime::forms::qt::rgb_of(text),
                                           runtime::forms::qt::rgb_of(face)),
            4.5);
}

TEST(EventDelivery, AnEscapingErrorIsReportedAndEndsQtsEventLoop) {
  std::optional<RuntimeError> reported;
  const EventDelivery events([&](const RuntimeError& error) { reported = error; },
                             runtime::forms::qt::exit_event_loop);
  const int exit_code = run_event_loop(
      [&] { events.deliver([] { runtime::raise_error(ErrorKind::division_by_zero, "Here"); }); });
  EXPECT_EQ(exit_code, runtime::forms::error_exit_code);
  EXPECT_NE(exit_code, 0);
  ASSERT_TRUE(reported.has_value());
  EXPECT_EQ(reported->kind(), ErrorKind::division_by_zero);
  EXPECT_EQ(reported->source(), "Here");
}

}  // namespace
