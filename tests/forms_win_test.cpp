// The Windows backend in process, under Wine: the command line the program
// takes, and the window made from Form1's design, read back through the
// window messages and calls that the system itself answers: places at the
// window's DPI, the controls' classes, texts and order, the fitted font, the
// default button, a click, and the errors of a name the window lacks.

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/core/error.h"
#include "runtime/forms/event_delivery.h"
#include "runtime/forms/exit_codes.h"
#include "runtime/forms/win/command_line.h"
#include "runtime/forms/win/form.h"
#include "tests/test_support.h"
#include "window/form1.h"

namespace {

using runtime::ErrorKind;
using runtime::forms::ControlDesign;
using runtime::forms::ControlKind;
using runtime::forms::win::read_command_line;

// Expected byte for byte, both as the answer to help and as the tail of each error below. The
// description is passed as "Sums it", so the full stop after it has to come from
// read_command_line.
constexpr const char* usage =
    "Usage: series-sum [options]\n"
    "Sums it.\n"
    "\n"
    "Options:\n"
    "  -h, --help     Displays this help and exits.\n"
    "  -v, --version  Displays the version and exits.\n";

// The table also fixes which answer wins. An unknown option beats a later -h, and help beats
// version even when it comes second. A single dash still introduces a long name, so -help is help
// and not four short options, while after -- even -h is a plain argument.
TEST(CommandLine, AnswersAndRefusesAsTheQtBuildDoes) {
  const struct {
    std::vector<const char*> arguments;
    bool answered;
    int exit_code;
    std::string text;
  } cases[] = {
      {{}, false, 0, ""},
      {{"--help"}, true, 0, usage},
      {{"-h"}, true, 0, usage},
      {{"-help"}, true, 0, usage},
      {{"--version"}, true, 0, "series-sum 1.00\n"},
      {{"-v"}, true, 0, "series-sum 1.00\n"},
      {{"--version", "--help"}, true, 0, usage},
      {{"--bogus"}, true, 2, std::string("series-sum: Unknown option 'bogus'.\n") + usage},
      {{"-x", "--y", "-h"}, true, 2, std::string("series-sum: Unknown options: x, y.\n") + usage},
      {{"file"}, true, 2, std::string("series-sum: Unexpected argument 'file'.\n") + usage},
      {{"-"}, true, 2, std::string("series-sum: Unexpected argument '-'.\n") + usage},
      {{"--", "-h"}, true, 2, std::string("series-sum: Unexpected argument '-h'.\n") + usage},
      {{"--help=yes"},
       true,
       2,
       std::string("series-sum: Unexpected value after '--help'.\n") + usage},
      // Qt's options are the Qt build's only.
      {{"-style", "fusion"}, true, 2, std::string("series-sum: Unknown option 'style'.\n") + usage},
  };
  for (const auto& each : cases) {
    // The first element stands for the program's own path, which the table leaves out. The
    // messages begin with the name passed separately, "series-sum", without the ".exe" given here.
    std::vector<const char*> argv{"series-sum.exe"};
    argv.insert(argv.end(), each.arguments.begin(), each.arguments.end());
    const auto command_line = read_command_line(static_cast<int>(argv.size()), argv.data(),
                                                "series-sum", "1.00", "Sums it");
    // Joined only to label a failure, since all rows share the same three checks.
    std::string arguments;
    for (const char* argument : each.arguments)
      arguments += std::string(" ") + argument;
    EXPECT_EQ(command_line.answered, each.answered) << arguments;
    EXPECT_EQ(command_line.exit_code, each.exit_code) << arguments;
    EXPECT_EQ(command_line.text, each.text) << arguments;
  }
}

std::wstring class_of(HWND window) {
  // The buffer starts zeroed, so the result is an empty string if the call writes nothing. The
  // size counts characters, not bytes, and includes the terminator.
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

std::wstring text_of(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

// A control's rectangle in its window's client area.
RECT place_of(HWND control) {
  RECT place{};
  GetWindowRect(control, &place);
  // GetWindowRect answers in screen coordinates, which would shift with the window's position. The
  // rectangle is passed as two points, left-top and right-bottom, hence the count of 2.
  MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&place), 2);
  return place;
}

// A pixel size of the design at dpi, as the design states it in twips,
// 1440 to the inch, worked out independently of the backend.
int at(int twips, int dpi) {
  // Adding 0.5 before the cast cuts off the fraction rounds halves up, which holds for the
  // non-negative sizes of a design. For example, 1215 twips are 81 pixels at 96 DPI, and at 144
  // DPI 121.5 becomes 122.
  return static_cast<int>(twips * static_cast<double>(dpi) / 1440 + 0.5);
}

// Records what the delivery would report and the exit codes it would end with, so a test can go on
// after an error. The callbacks capture this, and the vectors are declared before events so that
// they outlive it. Each test gets a fresh fixture and makes its form as a local, which is gone
// before these members are.
struct FormFixture : testing::Test {
  std::vector<int> ended_with;
  std::vector<std::string> reported;
  runtime::forms::EventDelivery events{
      [this](const runtime::RuntimeError& error) { reported.emplace_back(error.what()); },
      [this](int exit_code) { ended_with.push_back(exit_code); }};
};

TEST_F(FormFixture, ControlsAreWhereTheDesignPutsThemAtTheWindowsDpi) {
  const auto& design = window::Form1::design();
  runtime::forms::win::Form form(design, events);
  // Read back from the window made, so the expected pixels follow whatever DPI the test runs at.
  const int dpi = form.dpi();
  RECT client{};
  GetClientRect(form.window(), &client);
  EXPECT_EQ(client.right, at(design.client_width, dpi));
  EXPECT_EQ(client.bottom, at(design.client_height, dpi));
  EXPECT_EQ(text_of(form.window()), L"Form1");

  // The children in their order, which is the tab order: the button, whose
  // tab index is 0, first.
  std::vector<HWND> children;
  for (HWND child = GetWindow(form.window(), GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  // Fatal on a mismatch, because the loop below indexes the three-row table by the child's
  // position.
  ASSERT_EQ(children.size(), 3U);
  const struct {
    const wchar_t* class_name;
    const wchar_t* text;
    const char* design_name;
    bool tab_stop;
  } expected[] = {
      {L"Button", L"Вычислить", "Command1", true},
      {L"Static", L"Сумма бесконечного ряда", "Label1", false},
      {L"Static", L"", "Label2", false},
  };
  for (std::size_t i = 0; i < children.size(); ++i) {
    // Window class names are case-insensitive in Windows, so the comparison ignores case too.
    EXPECT_EQ(_wcsicmp(class_of(children[i]).c_str(), expected[i].class_name), 0) << i;
    EXPECT_EQ(text_of(children[i]), expected[i].text) << i;
    EXPECT_EQ((GetWindowLongW(children[i], GWL_STYLE) & WS_TABSTOP) != 0, expected[i].tab_stop)
        << i;
    // The children come in tab order and the design lists its controls in its own, so the two are
    // paired by design name rather than by index.
    for (const ControlDesign& control : design.controls) {
      if (control.name != expected[i].design_name) continue;
      const RECT place = place_of(children[i]);
      EXPECT_EQ(place.left, at(control.left, dpi)) << control.name;
      EXPECT_EQ(place.top, at(control.top, dpi)) << control.name;
      EXPECT_EQ(place.right - place.left, at(control.width, dpi)) << control.name;
      EXPECT_EQ(place.bottom - place.top, at(control.height, dpi)) << control.name;
    }
  }

  // Enter presses the button, the window's default.
  const LRESULT default_button = SendMessageW(form.window(), DM_GETDEFID, 0, 0);
  // DM_GETDEFID answers with two values in one: the high word says that a default button exists,
  // the low word holds its control id, which GetDlgItem turns back into a window.
  EXPECT_EQ(HIWORD(default_button), DC_HASDEFID);
  EXPECT_EQ(GetDlgItem(form.window(), LOWORD(default_button)), children[0]);
}

TEST_F(FormFixture, CaptionsShareTheMessageFontOrASmallerOneThatFits) {
  runtime::forms::win::Form form(window::Form1::design(), events);
  NONCLIENTMETRICSW metrics{};
  // The system reads cbSize to learn which layout of the structure the caller has, so it must be
  // set before the call.
  metrics.cbSize = sizeof metrics;
  ASSERT_TRUE(SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0,
                                         static_cast<UINT>(form.dpi())));
  EXPECT_TRUE(form.captions_fit());
  EXPECT_GE(form.caption_font_height(), 6);
  // A negative lfHeight gives the character height, a positive one the cell height, which includes
  // internal leading. Only the negative form is comparable here: -12 means the captions may be at
  // most 12 high.
  if (metrics.lfMessageFont.lfHeight < 0) {
    EXPECT_LE(form.caption_font_height(), -metrics.lfMessageFont.lfHeight);
  }
  HFONT font = nullptr;
  for (HWND child = GetWindow(form.window(), GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    // WM_GETFONT answers null while a control still draws in the system font, so a non-null handle
    // shows that a font was set. Comparing handles is enough to prove sharing.
    const auto child_font = reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0));
    ASSERT_NE(child_font, nullptr);
    if (font == nullptr) font = child_font;
    EXPECT_EQ(child_font, font) << "every caption shares one font";
  }
  LOGFONTW chosen{};
  // Reads the description back from the font handle, to show that fitting may change the size but
  // not the typeface.
  GetObjectW(font, sizeof chosen, &chosen);
  EXPECT_EQ(std::wstring(chosen.lfFaceName), std::wstring(metrics.lfMessageFont.lfFaceName));
}

TEST_F(FormFixture, AClickRunsItsHandlersThroughTheDeliveryAndALabelShowsItsCaption) {
  runtime::forms::win::Form form(window::Form1::design(), events);
  window::Form1 code(form, ",");
  HWND button = GetDlgItem(form.window(), 1);
  // Sent rather than posted, so the click's handler has finished when the call returns and the
  // label can be read at once.
  SendMessageW(button, BM_CLICK, 0, 0);
  std::wstring result;
  for (HWND child = GetWindow(form.window(), GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT))
    if (text_of(child).find(L"77611") != std::wstring::npos) result = text_of(child);
  EXPECT_EQ(result, L"-00,77611   7");
  EXPECT_TRUE(reported.empty());
  EXPECT_TRUE(ended_with.empty());

  // A handler's run-time error is reported and ends the run.
  form.on_click("Command1", [] { runtime::raise_error(ErrorKind::overflow); });
  SendMessageW(button, BM_CLICK, 0, 0);
  EXPECT_EQ(reported, std::vector<std::string>{std::string(test_support::messages::overflow)});
  EXPECT_EQ(ended_with, std::vector<int>{runtime::forms::error_exit_code});
}

TEST_F(FormFixture, ANameTheWindowLacksRaisesCallFailedWithTheName) {
  runtime::forms::win::Form form(window::Form1::design(), events);
  const std::string failed(test_support::messages::call_failed);
  EXPECT_RAISES(form.set_label_caption("Label3", "x"), ErrorKind::call_failed,
                failed + " (Label3)");
  // A button is no label, and a label no button.
  EXPECT_RAISES(form.set_label_caption("Command1", "x"), ErrorKind::call_failed,
                failed + " (Command1)");
  EXPECT_RAISES(form.on_click("Label1", [] {}), ErrorKind::call_failed, failed + " (Label1)");

  // The same control listed twice makes a duplicate name, which the constructor itself must
  // refuse, naming the control. Only a copy of Form1's design is altered.
  const ControlDesign twice[] = {window::Form1::design().controls[0],
                                 window::Form1::design().controls[0]};
  runtime::forms::WindowDesign design = window::Form1::design();
  design.controls = twice;
  EXPECT_RAISES(runtime::forms::win::Form(design, events), ErrorKind::call_failed,
                failed + " (Label1)");
}

}  // namespace
