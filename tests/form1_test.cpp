/*
 * Drives Form1 through real Qt widgets and checks what a user meets: layout, colours, keyboard,
 * screen reader, fonts, result and error report. Most tests build a form over a ReportedErrors,
 * click Command1 and read Label2; the recorder is declared first so that it outlives the form that
 * reports to it. Tests of a failing sum use Form1WithFaultyF and click inside run_event_loop,
 * because the error ends that loop and its exit code is part of the outcome. The last test
 * compares the project's icon pictures with a separate reading of their XPM text.
 */
#include "window/form1.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <cfenv>
#include <cstddef>
#include <iterator>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/error.h"
#include "runtime/core/variant.h"
#include "runtime/forms/event_delivery.h"
#include "runtime/forms/program.h"
#include "runtime/forms/qt/event_loop.h"
#include "runtime/forms/qt/form.h"
#include "series/term_index.h"
#include "tests/form1_test_support.h"
#include "tests/qt_test_support.h"
#include "window/globe_16.xpm"
#include "window/globe_32.xpm"
#include "window/project.h"

namespace {

using runtime::ErrorKind;
using runtime::forms::EventDelivery;

// The press and release go to the middle of the button as mouse events, so the widget's own
// handling is tested too, not just the handler behind it.
void click(runtime::forms::qt::Form& form) {
  QTest::mouseClick(&form.button("Command1"), Qt::LeftButton);
}

TEST(Form1, ControlsSitWhereTheDesignPutThem) {
  ReportedErrors errors;
  QtForm1<> form(errors.events());
  // Label2 is empty until a click, and its text colour could not be found in the picture.
  click(form);
  // grab() draws the widget without a shown window or its frame. The image is in device pixels, so
  // the size below holds at a scale of 1.
  const QImage image = form.grab().toImage();
  // The expected label colours come from palette roles, so the test holds under whatever theme the
  // desktop has.
  const QPalette desktop = QApplication::palette();

  EXPECT_EQ(form.windowTitle(), "Form1");
  EXPECT_EQ(image.size(), QSize(312, 117));
  // Two opposite corners, both outside the controls, where the form's own background shows. The
  // last pixel of the image is 311, 116.
  EXPECT_EQ(pixel(image, 2, 2), QColor(128, 0, 128));
  EXPECT_EQ(pixel(image, 310, 115), QColor(128, 0, 128));

  const struct {
    const char* name;
    QRect geometry;
    // For a label this is its last pixel, which also shows that the background fills it: Label1
    // ends at 8 + 81 - 1 = 88 and 40 + 41 - 1 = 80. The button's point is 5 pixels in from its
    // corner, past the bevel.
    QPoint background_point;  // clear of any caption
    QColor background;
    QColor text;
  } cases[] = {
      {"Label1", QRect(8, 40, 81, 41), QPoint(88, 80), desktop.color(QPalette::ToolTipText),
       desktop.color(QPalette::Light)},
      {"Label2", QRect(96, 40, 97, 41), QPoint(192, 80), desktop.color(QPalette::ToolTipBase),
       desktop.color(QPalette::WindowText)},
      {"Command1", QRect(224, 32, 65, 49), QPoint(229, 37), QColor(255, 128, 128),
       desktop.color(QPalette::ButtonText)},
  };
  for (const auto& each : cases) {
    const QWidget& control = *form.findChild<QWidget*>(each.name);
    EXPECT_EQ(control.geometry(), each.geometry) << each.name;
    EXPECT_EQ(pixel(image, each.background_point.x(), each.background_point.y()), each.background)
        << each.name;
    EXPECT_TRUE(shows_colour(image, each.geometry, each.text, each.background)) << each.name;
  }
}

TEST(Form1, AClickShowsTheSumWithTheGivenDecimalSeparator) {
  const struct {
    const char* separator;
    QString expected;
  } cases[] = {
      {".", usual_result_text},
      {",", QStringLiteral("-00,77611   7")},
      // No locale has it: the separator is the one given, not the machine's.
      {"?", QStringLiteral("-00?77611   7")},
  };
  for (const auto& each : cases) {
    ReportedErrors errors;
    QtForm1<> form(errors.events(), each.separator);
    EXPECT_EQ(form.label("Label2").text(), "") << "nothing is computed before a click";
    click(form);
    EXPECT_EQ(form.label("Label2").text(), each.expected);
    // Each click must start a new sum; a sum or index carried over from the first would change the
    // caption.
    click(form);
    EXPECT_EQ(form.label("Label2").text(), each.expected) << "a second click";
    EXPECT_TRUE(errors.errors().empty());
  }
}

TEST(Form1, FaultFlagsLeftByTheToolkitDoNotFailTheSum) {
  ReportedErrors errors;
  QtForm1<> form(errors.events());
  // Raised after the form is built, so the flags are still pending when the click arrives. The sum
  // succeeds only if they are cleared before sum_series first tests them.
  std::feraiseexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  click(form);
  EXPECT_EQ(form.label("Label2").text(), usual_result_text);
  EXPECT_TRUE(errors.errors().empty());
}

TEST(Form1, TheButtonHasTheFocusAndAnswersSpaceAndEnter) {
  const struct {
    Qt::Key key;
    const char* name;
  } keys[] = {{Qt::Key_Space, "Space"}, {Qt::Key_Return, "Return"}, {Qt::Key_Enter, "Enter"}};
  for (const auto& each : keys) {
    // A new form for each key starts with an empty Label2, so the result can only come from that
    // key.
    ReportedErrors errors;
    QtForm1<> form(errors.events());
    form.show();
    // A widget has the keyboard focus only in an active window, so going on without one would fail
    // for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QPushButton& button = form.button("Command1");
    EXPECT_EQ(QApplication::focusWidget(), &button);
    // The only control that takes the focus keeps it.
    QTest::keyClick(form.windowHandle(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), &button);

    // The key goes to the window, not to the button, so that the focus decides who receives it.
    // The window handle exists only once the form has been shown.
    QTest::keyClick(form.windowHandle(), each.key);
    EXPECT_EQ(form.label("Label2").text(), usual_result_text) << each.name;
  }
}

// Qt keeps ownership of the interface, so nothing is freed here. The object must be one that Qt
// has an interface for, as it has for widgets.
QString accessible_name(QObject& object) {
  return QAccessible::queryAccessibleInterface(&object)->text(QAccessible::Name);
}

TEST(Form1, ScreenReadersReadTheCaptionsAndTheResult) {
  ReportedErrors errors;
  QtForm1<> form(errors.events());
  EXPECT_EQ(accessible_name(form), "Form1");
  EXPECT_EQ(accessible_name(form.label("Label1")), "Сумма бесконечного ряда");
  EXPECT_EQ(accessible_name(form.button("Command1")), "Вычислить");
  EXPECT_EQ(accessible_name(form.label("Label2")), "");
  click(form);
  EXPECT_EQ(accessible_name(form.label("Label2")), usual_result_text);
}

// Qt's AT-SPI bridge says "frame" for the window role and "filler" for the
// client role of a plain widget.
TEST(Form1, ScreenReadersMeetAFrameWithTheControlsInsideAndAPressableButton) {
  ReportedErrors errors;
  QtForm1<> form(errors.events());
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form);
  EXPECT_EQ(window->role(), QAccessible::Window);
  EXPECT_EQ(window->text(QAccessible::Name), "Form1");
  // Asserted, not expected, because the loop below dereferences three children.
  ASSERT_EQ(window->childCount(), 3);
  const struct {
    QAccessible::Role role;
    QString name;
  } children[] = {
      {QAccessible::StaticText, QStringLiteral("Сумма бесконечного ряда")},
      {QAccessible::StaticText, QString()},
      {QAccessible::Button, QStringLiteral("Вычислить")},
  };
  // The order is Label1, Label2, Command1. Label2 has no name yet, as nothing has been computed.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(window->child(i)->role(), children[i].role) << i;
    EXPECT_EQ(window->child(i)->text(QAccessible::Name), children[i].name) << i;
    EXPECT_EQ(window->child(i)->parent(), window) << i;
  }
  QAccessibleActionInterface* actions = window->child(2)->actionInterface();
  ASSERT_NE(actions, nullptr);
  ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
  // The press is an animated click, which ends on a timer.
  actions->doAction(QAccessibleActionInterface::pressAction());
  // The wait keeps processing events, without which the timer would not fire, and gives up after
  // 30 seconds.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return form.label("Label2").text() == usual_result_text; }, 30'000));
}

TEST(Form1, EveryCaptionFitsWholeWordsInTheFontUsed) {
  const QFont application_font = QApplication::font();
  const auto pixel_font = [&](int pixel_size) {
    QFont font = application_font;
    font.setPixelSize(pixel_size);
    return font;
  };
  // At 96 dots per inch 9 points are 9 * 96 / 72 = 12 pixels, the size at which the widths below
  // are given.
  QFont debian_default("DejaVu Sans");
  debian_default.setPointSizeF(9);
  enum class Size { kept, reduced };
  const struct {
    const char* what;
    QFont font;
    Size size;
  } cases[] = {
      // "бесконечного" is 87 pixels wide at 12, the heading 81.
      {"DejaVu Sans 9 pt", debian_default, Size::reduced},
      {"the platform default", application_font, Size::reduced},
      {"a large font", pixel_font(20), Size::reduced},
      {"a font small enough already", pixel_font(8), Size::kept},
  };
  for (const auto& each : cases) {
    // Set before the form is built, so that the form finds this font as the application's when it
    // fits its captions.
    QApplication::setFont(each.font);
    ReportedErrors errors;
    QtForm1<> form(errors.events());
    // Fills Label2, so that the result is measured as well as the fixed captions.
    click(form);
    // Restored before the checks: the form must keep the font it settled on, and later tests must
    // find the usual one.
    QApplication::setFont(application_font);

    const QFont used = form.label("Label1").font();
    // QFontInfo tells of the font the system matched, not the one asked for. The comparison so
    // holds where DejaVu Sans is not installed, and sizes given in points and in pixels can be
    // compared.
    EXPECT_EQ(QFontInfo(used).family(), QFontInfo(each.font).family()) << each.what;
    const int used_size = QFontInfo(used).pixelSize();
    const int given_size = QFontInfo(each.font).pixelSize();
    if (each.size == Size::kept)
      EXPECT_EQ(used_size, given_size) << each.what;
    else
      EXPECT_LT(used_size, given_size) << each.what;

    // Measures where the caption's ink would fall if nothing cut it off, and requires all of it
    // inside the area. Each control must also use Label1's font, so one size serves the whole
    // form.
    const auto expect_whole = [&](const QWidget& control, const QString& caption, QRect area,
                                  int flags) {
      EXPECT_EQ(control.font(), used) << each.what;
      const QRect ink = unclipped_ink(control.font(), caption, area, flags);
      EXPECT_TRUE(area.contains(ink))
          << each.what << ": \"" << caption.toStdString() << "\" in " << area.width() << "x"
          << area.height() << " reaches " << ink.right() << "," << ink.bottom();
    };
    const int label_flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    for (const char* name : {"Label1", "Label2"}) {
      const QLabel& label = form.label(name);
      expect_whole(label, label.text(), label.rect(), label_flags);
    }
    // The caption keeps inside the two-pixel bevel and clear of the focus
    // frame that runs along the inside of it.
    const QPushButton& button = form.button("Command1");
    // Three pixels off each side of the 65 by 49 button leave 59 by 43 for the caption.
    expect_whole(button, button.text(), button.rect().adjusted(3, 3, -3, -3),
                 Qt::AlignCenter | Qt::TextWordWrap);
  }
}

// An f that fails as the summation's own would on an overflow.
runtime::Variant overflowing_f(window::Form1&, const series::TermIndex&) {
  // This throws, so the function needs no return value.
  runtime::raise_error(ErrorKind::overflow);
}

TEST(Form1, AFailingSumIsReportedAndEndsTheRun) {
  ReportedErrors errors;
  QtForm1<Form1WithFaultyF> form(errors.events());
  // A good result first, so that the label has something the failing click could wrongly
  // overwrite.
  click(form);
  ASSERT_EQ(form.label("Label2").text(), usual_result_text);

  // The argument is the first term index that goes wrong; with 1 the next sum fails before it adds
  // a term.
  form.code.go_wrong_from(1, overflowing_f);
  const int exit_code = run_event_loop([&] { click(form); });
  EXPECT_NE(exit_code, 0);
  EXPECT_EQ(form.label("Label2").text(), usual_result_text) << "the result label keeps its caption";
  ASSERT_EQ(errors.errors().size(), 1u);
  EXPECT_EQ(errors.errors().front().kind(), ErrorKind::overflow);
}

TEST(Form1, TheDefaultReportIsAModalMessageBox) {
  const char* const title = "Сумма бесконечного ряда";
  // The real message box and loop exit, with no recorder between, so the report can be seen only
  // in the box itself.
  const EventDelivery events(runtime::forms::qt::message_box_reporter(title),
                             runtime::forms::qt::exit_event_loop);
  QtForm1<Form1WithFaultyF> form(events);
  form.code.go_wrong_from(1, overflowing_f);
  form.show();

  // Must exist before the click: the box is modal and holds up the handler until it is closed. The
  // closer keeps the title and text for the checks below.
  const ReportCloser user;
  const int exit_code = run_event_loop([&] { click(form); });
  EXPECT_NE(exit_code, 0);
  ASSERT_EQ(user.reports().size(), 1u);
  const ReportCloser::Report& shown = user.reports().front();
  EXPECT_EQ(shown.title, QString::fromUtf8(title));
  EXPECT_TRUE(shown.text.contains("6")) << shown.text.toStdString();
  EXPECT_TRUE(shown.text.contains("Переполнение")) << shown.text.toStdString();
  // No good click came before, so an empty label shows that a failed sum writes nothing.
  EXPECT_EQ(form.label("Label2").text(), "");
}

// A picture as its XPM text states it, read by the test itself: the header
// "width height colours characters-per-pixel", one line per colour ("k c
// #000000", or "None" for a clear pixel), then one line per row. Each pixel
// is its ARGB value, 0 where clear.
struct XpmPicture {
  int width = 0;
  int height = 0;
  // Row by row from the top: the pixel at x, y has the index y * width + x.
  std::vector<QRgb> pixels;
};

XpmPicture read_xpm(const char* const* lines) {
  XpmPicture picture;
  int colours = 0;
  int characters = 0;
  std::istringstream(lines[0]) >> picture.width >> picture.height >> colours >> characters;
  std::map<std::string, QRgb> colour_of;
  for (int index = 1; index <= colours; ++index) {
    const std::string line = lines[index];
    // Cut off by length and not read as a word, because a space may be a key or part of one, and
    // the stream would skip it.
    const std::string key = line.substr(0, static_cast<std::size_t>(characters));
    std::istringstream rest(line.substr(key.size()));
    std::string kind;
    std::string value;
    rest >> kind >> value;
    // "#FF8000" is read in pairs of hexadecimal digits as 255, 128, 0. qRgb makes the pixel
    // opaque, so black is 0xFF000000 and stays distinct from the 0 of a clear pixel.
    colour_of[key] = value == "None" ? QRgb{0}
                                     : qRgb(std::stoi(value.substr(1, 2), nullptr, 16),
                                            std::stoi(value.substr(3, 2), nullptr, 16),
                                            std::stoi(value.substr(5, 2), nullptr, 16));
  }
  for (int row = 0; row < picture.height; ++row) {
    const std::string line = lines[1 + colours + row];
    // With two characters to a pixel, column 3 starts at character 6. A key missing from the
    // colour table makes at() throw, where operator[] would quietly add a clear pixel.
    for (int column = 0; column < picture.width; ++column)
      picture.pixels.push_back(colour_of.at(
          line.substr(static_cast<std::size_t>(column) * static_cast<std::size_t>(characters),
                      static_cast<std::size_t>(characters))));
  }
  return picture;
}

// The icon is made by Qt's XPM reader from the pictures as drawn: one of 32
// and one of 16 pixels, each read whole, pixel for pixel what the XPM text
// says, which the test reads on its own.
TEST(Project, TheIconPicturesAreTheXpmPictures) {
  // The order counts: pictures are matched by position, the 32-pixel one first.
  const struct {
    const char* const* drawn;
    int size;
  } expected[] = {{globe_32_xpm, 32}, {globe_16_xpm, 16}};
  const std::span<const char* const* const> pictures = window::project().icon_pictures;
  ASSERT_EQ(pictures.size(), std::size(expected));
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "picture " << i << ", " << expected[i].size << " pixels");
    const XpmPicture drawn = read_xpm(expected[i].drawn);
    ASSERT_EQ(drawn.width, expected[i].size);
    ASSERT_EQ(drawn.height, expected[i].size);
    // One known format, with alpha not multiplied into the colours, lets pixels be compared as
    // plain values.
    const QImage found = QPixmap(pictures[i]).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(found.size(), QSize(drawn.width, drawn.height));
    // Counted, so that a wrong picture gives one failure with a number and not up to 32 * 32 =
    // 1024 of them.
    int differing = 0;
    for (int y = 0; y < drawn.height; ++y)
      for (int x = 0; x < drawn.width; ++x) {
        const QRgb pixel = found.pixel(x, y);
        // A fully transparent pixel may still carry a colour, so each is brought to the 0 that
        // read_xpm uses.
        const QRgb pixel_or_clear = qAlpha(pixel) == 0 ? QRgb{0} : pixel;
        if (pixel_or_clear !=
            drawn.pixels.at(static_cast<std::size_t>(y) * static_cast<std::size_t>(drawn.width) +
                            static_cast<std::size_t>(x)))
          ++differing;
      }
    EXPECT_EQ(differing, 0);
  }
}

}  // namespace
