#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <QTimer>
#include <functional>
#include <ostream>
#include <vector>

#include "runtime/core/error.h"
#include "runtime/forms/event_delivery.h"
#include "runtime/forms/qt/event_loop.h"

// Collects the run-time errors that reach the default handling of events, in
// place of the modal report, and hands each on to also when one is given: the
// message box, for a test that looks at what the user is shown.
class ReportedErrors {
 public:
  explicit ReportedErrors(runtime::forms::ErrorReporter also = {});
  ReportedErrors(const ReportedErrors&) = delete;
  ReportedErrors& operator=(const ReportedErrors&) = delete;

  const runtime::forms::EventDelivery& events() const { return events_; }
  const std::vector<runtime::RuntimeError>& errors() const { return errors_; }

 private:
  std::vector<runtime::RuntimeError> errors_;
  runtime::forms::ErrorReporter also_;
  runtime::forms::EventDelivery events_;
};

// The user who closes each report as it appears: for as long as it lives it
// looks for a modal message box every 10 ms, notes its title and text and
// presses its button.
class ReportCloser {
 public:
  struct Report {
    QString title;
    QString text;
  };

  ReportCloser();

  const std::vector<Report>& reports() const { return reports_; }

 private:
  QTimer timer_;
  std::vector<Report> reports_;
};

// Runs the application's event loop with action as its first event and
// returns the loop's exit code. A loop that nothing ends is ended after a
// minute with -1, so a fault shows as a failed expectation, not a hung test.
int run_event_loop(const std::function<void()>& action);

// The colour of one pixel, without alpha.
QColor pixel(const QImage& image, int x, int y);

// Whether text in the given colour shows inside area. Antialiasing blends the
// glyphs with the background, and hinting may leave no stem a whole pixel
// wide, so it is enough that some pixel lies at least three quarters of the
// way from the background to the colour.
bool shows_colour(const QImage& image, const QRect& area, const QColor& colour,
                  const QColor& background);

// Where a caption's ink falls when it is drawn in the given font and layout
// but nothing clips it: a caption is whole only if this lies inside its area.
// It is drawn with scale device pixels to each of the area's pixels, as a
// screen of that density draws it, and given in the control's device pixels:
// the area's coordinates times scale.
QRect unclipped_ink(const QFont& font, const QString& caption, const QRect& area, int flags,
                    int scale = 1);

// How Google Test prints Qt's values in a failure message; found by argument
// lookup, so they live in Qt's namespace, the global one.
void PrintTo(const QString& text, std::ostream* out);
void PrintTo(const QColor& colour, std::ostream* out);
void PrintTo(const QRect& rectangle, std::ostream* out);
void PrintTo(const QSize& size, std::ostream* out);
