// What a click on Form1's button costs the program: the event delivery, the
// summation with its checks, the result line and setting the result label,
// on Qt's offscreen platform, without the mouse events and repaints around it.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>

#include "runtime/core/error.h"
#include "runtime/forms/event_delivery.h"
#include "runtime/forms/qt/event_loop.h"
#include "runtime/forms/qt/form.h"
#include "window/form1.h"

namespace {

// A shown Form1 whose run-time errors are counted rather than reported.
struct ShownForm1 {
  int errors = 0;
  runtime::forms::EventDelivery events{[this](const runtime::RuntimeError&) { ++errors; },
                                       runtime::forms::qt::exit_event_loop};
  runtime::forms::qt::Form form{window::Form1::design(), events};
  window::Form1 code{form, "."};
  ShownForm1() { form.show(); }
};

// Every click after the first: the label already shows the result.
void BM_Click(benchmark::State& state) {
  ShownForm1 shown;
  QPushButton& button = shown.form.button("Command1");
  for (auto _ : state)
    button.click();
  if (shown.errors != 0) state.SkipWithError("a click raised a run-time error");
}
BENCHMARK(BM_Click);

// The first click: the label changes from empty to the result. Emptying it
// again is timed too, so this is an upper bound.
void BM_ClickOnAnEmptyLabel(benchmark::State& state) {
  ShownForm1 shown;
  QPushButton& button = shown.form.button("Command1");
  runtime::forms::qt::Label& label = shown.form.label("Label2");
  for (auto _ : state) {
    label.set_caption("");
    button.click();
  }
  if (shown.errors != 0) state.SkipWithError("a click raised a run-time error");
}
BENCHMARK(BM_ClickOnAnEmptyLabel);

}  // namespace

// The application is made after the benchmark's own flags are read, so that
// --help and a mistyped flag need no display.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
