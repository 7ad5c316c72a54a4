#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <functional>

#include "tests/form1_test_support.h"
#include "tests/qt_test_support.h"
#include "window/form1.h"

namespace {

// AddressSanitizer keeps freed memory in quarantine and its own bookkeeping
// grows with every allocation, so resident memory says nothing there about
// the program's own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool resident_memory_is_meaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool resident_memory_is_meaningful = false;
#else
constexpr bool resident_memory_is_meaningful = true;
#endif
#else
constexpr bool resident_memory_is_meaningful = true;
#endif

// The process's resident memory in bytes: the second field of statm, in pages.
long resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  long total_pages = 0;
  long resident_pages = 0;
  statm >> total_pages >> resident_pages;
  return resident_pages * sysconf(_SC_PAGESIZE);
}

// A user may press the button for as long as the program runs. Each press
// must show the same caption, and what the first presses needed must be all
// the later ones need: memory that grew with the presses would one day run out.
TEST(Soak, AHundredThousandClicksShowOneCaptionInFlatMemory) {
  constexpr int warm_up_clicks = 10'000;
  constexpr int clicks = 100'000;
  const ReportedErrors reported;
  QtForm1<> form(reported.events());
  form.show();
  QWidget& button = form.button("Command1");
  const QLabel& label = form.label("Label2");
  const QString& expected = usual_result_text;

  int differing_captions = 0;
  int click = 0;
  // Runs the event loop until the given number of clicks have been made. The
  // clicks come in batches, and between two batches the loop repaints and runs
  // whatever the clicks posted or left for deletion, as it would between a
  // user's presses.
  const auto click_until = [&](int last_click) {
    std::function<void()> batch = [&] {
      for (int in_batch = 0; in_batch < 100 && click < last_click; ++in_batch) {
        QTest::mouseClick(&button, Qt::LeftButton);
        ++click;
        if (label.text() != expected && ++differing_captions == 1)
          ADD_FAILURE() << "click " << click << " shows \"" << label.text().toStdString() << '"';
      }
      if (click < last_click)
        QTimer::singleShot(0, batch);
      else
        QCoreApplication::exit(0);
    };
    return run_event_loop(batch);
  };

  ASSERT_EQ(click_until(warm_up_clicks), 0);
  const long warm_resident = resident_bytes();
  // In steps, each well within the loop's watchdog, however slow the build.
  while (click < clicks)
    ASSERT_EQ(click_until(click + warm_up_clicks), 0);
  const long final_resident = resident_bytes();

  EXPECT_EQ(differing_captions, 0);
  EXPECT_EQ(reported.errors().size(), 0u);
  std::printf("resident memory after %d clicks: %ld KiB, after %d: %ld KiB\n", warm_up_clicks,
              warm_resident / 1024, clicks, final_resident / 1024);
  if (resident_memory_is_meaningful) {
    EXPECT_LT(final_resident, warm_resident + warm_resident / 100);
  }
}

}  // namespace
