// The forms layer's plain face, with no toolkit: the colours' contrast rule,
// twips, the event delivery, and Form1's code behind a form of the test's
// own, as every backend runs them.

#include <gtest/gtest.h>

#include <cfenv>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/error.h"
#include "runtime/core/fp_flags.h"
#include "runtime/forms/colour.h"
#include "runtime/forms/design.h"
#include "runtime/forms/event_delivery.h"
#include "runtime/forms/exit_codes.h"
#include "runtime/forms/form.h"
#include "tests/test_support.h"
#include "window/form1.h"

namespace runtime::forms {

void PrintTo(const Rgb& colour, std::ostream* out) {
  *out << "rgb(" << int{colour.red} << ", " << int{colour.green} << ", " << int{colour.blue} << ")";
}

}  // namespace runtime::forms

namespace {

using runtime::ErrorKind;
using runtime::RuntimeError;
using runtime::forms::Colour;
using runtime::forms::EventDelivery;
using runtime::forms::Rgb;
using runtime::forms::SystemColour;

constexpr Rgb black{0, 0, 0};
constexpr Rgb white{255, 255, 255};

// The guidelines' own end points, and the 4.5 of readable text either side:
// #767676 on white is the lightest grey that reads (4.54), #777777 the
// darkest that does not (4.48).
TEST(Colour, ContrastRatiosAsTheGuidelinesGiveThem) {
  const struct {
    Rgb first;
    Rgb second;
    double ratio;
  } cases[] = {
      {black, white, 21},
      {white, black, 21},
      {white, white, 1},
      {Rgb{118, 118, 118}, white, 4.54},
      {Rgb{119, 119, 119}, white, 4.48},
  };
  for (const auto& each : cases)
    EXPECT_NEAR(runtime::forms::contrast_ratio(each.first, each.second), each.ratio, 0.005)
        << testing::PrintToString(each.first) << " on " << testing::PrintToString(each.second);
}

TEST(Colour, StandardTextStaysReadableOnAFixedBackground) {
  constexpr Rgb pink{255, 128, 128};
  constexpr Rgb navy{0, 0, 128};
  const struct {
    Rgb scheme_text;
    Rgb background;
    Rgb expected;
  } cases[] = {
      {black, pink, black},                            // a light scheme: kept
      {white, pink, black},                            // a dark scheme: black reads better
      {Rgb{210, 210, 210}, navy, Rgb{210, 210, 210}},  // readable enough: kept
      {Rgb{60, 60, 60}, navy, white},                  // too dark on navy: white
  };
  for (const auto& each : cases) {
    const Rgb text = runtime::forms::readable_text_colour(each.scheme_text, each.background);
    EXPECT_EQ(text, each.expected) << testing::PrintToString(each.scheme_text) << " on "
                                   << testing::PrintToString(each.background);
    EXPECT_GE(runtime::forms::contrast_ratio(text, each.background), 4.5);
  }
}

// Under a dark scheme, as Adwaita's dark variant sets it, the info text is
// dark grey and the button highlight black, 2.4 to 1 apart.
TEST(Colour, SchemePairsAreMadeReadableAndFixedColoursStayAsDesigned) {
  constexpr Rgb dark_grey{75, 75, 75};
  const Colour scheme_text = Colour::system(SystemColour::info_text);
  const Colour scheme_background = Colour::system(SystemColour::button_highlight);
  const struct {
    const char* what;
    Colour text;
    Rgb resolved_text;
    Colour background;
    Rgb resolved_background;
    Rgb expected;
  } cases[] = {
      {"both from the scheme", scheme_background, black, scheme_text, dark_grey, white},
      {"standard text on a fixed background", Colour::standard(), black, Colour::rgb(0, 0, 0),
       black, white},
      {"scheme text on a fixed background", scheme_background, black, Colour::rgb(0, 0, 0), black,
       black},
      {"a fixed text colour", Colour::rgb(80, 80, 80), Rgb{80, 80, 80}, scheme_text, dark_grey,
       Rgb{80, 80, 80}},
  };
  for (const auto& each : cases)
    EXPECT_EQ(runtime::forms::text_colour_to_paint(each.text, each.resolved_text, each.background,
                                                   each.resolved_background),
              each.expected)
        << each.what;
}

TEST(Colour, SystemColoursCarryTheWindowsIndices) {
  EXPECT_EQ(static_cast<int>(SystemColour::button_highlight), 20);
  EXPECT_EQ(static_cast<int>(SystemColour::info_text), 23);
  EXPECT_EQ(static_cast<int>(SystemColour::info_background), 24);
}

TEST(Twips, BecomeTheNearestDeviceIndependentPixel) {
  // An inch is 1440 twips at any density; the halves either side of a
  // rounding boundary sit side by side.
  const struct {  // NOLINT(clang-analyzer-optin.performance.Padding): read as the call is
    int twips;
    double dots_per_inch;
    int pixels;
  } cases[] = {{4680, 96, 312},  {1755, 96, 117},  {7, 96, 0},        {8, 96, 1},
               {22, 96, 1},      {23, 96, 2},      {-7, 96, 0},       {-8, 96, -1},
               {4680, 192, 624}, {1755, 192, 234}, {1440, 72, 72},    {4680, 144, 468},
               {4680, 10, 33},   {1755, 10, 12},   {1440, 1000, 1000}};
  for (const auto& each : cases)
    EXPECT_EQ(runtime::forms::pixels_from_twips(each.twips, each.dots_per_inch), each.pixels)
        << each.twips << " twips at " << each.dots_per_inch;
}

// An event delivery that records what it reports and how it ends the run.
struct RecordedDelivery {
  std::vector<std::string> happened;
  std::optional<RuntimeError> reported;
  EventDelivery events{
      [this](const RuntimeError& error) {
        happened.emplace_back("report");
        reported = error;
      },
      [this](int exit_code) { happened.push_back("end with " + std::to_string(exit_code)); }};
};

TEST(EventDelivery, AHandlerStartsWithTheFaultFlagsClear) {
  RecordedDelivery delivery;
  std::feraiseexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  bool fault_pending = true;
  delivery.events.deliver([&] { fault_pending = runtime::floating_point_fault_pending(); });
  EXPECT_FALSE(fault_pending);
  EXPECT_TRUE(delivery.happened.empty()) << "a handler that returns neither reports nor ends";
}

TEST(EventDelivery, AnEscapingErrorIsReportedAndThenEndsTheRun) {
  RecordedDelivery delivery;
  delivery.events.deliver([] { runtime::raise_error(ErrorKind::division_by_zero, "Here"); });
  EXPECT_EQ(delivery.happened,
            (std::vector<std::string>{
                "report", "end with " + std::to_string(runtime::forms::error_exit_code)}));
  ASSERT_TRUE(delivery.reported.has_value());
  EXPECT_EQ(delivery.reported->kind(), ErrorKind::division_by_zero);
  EXPECT_EQ(delivery.reported->source(), "Here");
}

TEST(EventDelivery, TheReportGivesTheNumberAndTheDescription) {
  const std::optional<RuntimeError> error =
      test_support::error_of([] { runtime::raise_error(ErrorKind::overflow); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(runtime::forms::error_report_text(*error), "Ошибка выполнения 6:\n\nПереполнение");
}

// A window as the face promises it, with the labels and buttons of Form1's
// design, that notes every caption written and clicks through the delivery.
class RecordingForm final : public runtime::forms::Form {
 public:
  explicit RecordingForm(const EventDelivery& events) : events_(events) {
    for (const runtime::forms::ControlDesign& control : window::Form1::design().controls)
      kinds_.emplace(std::string(control.name), control.kind);
  }

  void set_label_caption(std::string_view label_name, std::string_view caption) override {
    require(label_name, runtime::forms::ControlKind::label);
    written.push_back(std::string(label_name) + " = " + std::string(caption));
  }

  void on_click(std::string_view button_name, std::function<void()> handler) override {
    require(button_name, runtime::forms::ControlKind::button);
    clicks_.emplace(std::string(button_name), std::move(handler));
  }

  // A click on the named button, which the test expects a handler for.
  void click(const std::string& button_name) {
    ASSERT_TRUE(clicks_.contains(button_name)) << button_name;
    events_.deliver(clicks_.at(button_name));
  }

  std::vector<std::string> written;

 private:
  void require(std::string_view name, runtime::forms::ControlKind kind) const {
    const auto found = kinds_.find(name);
    if (found == kinds_.end() || found->second != kind)
      runtime::raise_error(ErrorKind::call_failed, name);
  }

  const EventDelivery& events_;
  std::map<std::string, runtime::forms::ControlKind, std::less<>> kinds_;
  std::map<std::string, std::function<void()>> clicks_;
};

// Form1's code knows nothing of a toolkit: each click writes the result into
// Label2, once, with the separator it was given, and leaves the fault flags
// clear for whatever runs next.
TEST(Form1Code, EachClickWritesTheResultOnceAndLeavesTheFlagsClear) {
  RecordedDelivery delivery;
  RecordingForm form(delivery.events);
  window::Form1 code(form, "?");
  EXPECT_TRUE(form.written.empty()) << "nothing is computed before a click";
  for (int click = 1; click <= 2; ++click) {
    form.click("Command1");
    EXPECT_FALSE(runtime::floating_point_fault_pending()) << "click " << click;
  }
  EXPECT_EQ(form.written,
            (std::vector<std::string>{"Label2 = -00?77611   7", "Label2 = -00?77611   7"}));
  EXPECT_TRUE(delivery.happened.empty());
}

}  // namespace
