// The program exactly as its main starts it (this file is linked with
// window/main.cpp), with one addition: once the start-up window is on the
// screen, it is used as a user would and the outcome written on standard
// output, one "what: value" line each. The tests start it as the desktop would
// start the program, under a given platform and locale, and read the lines.
//
// What is written: the Qt platform, the widget style and layout direction
// (which Qt's -style and -reverse options choose), the application version
// and desktop file name that the program set, and Label2's caption after a
// mouse click on Command1. Then the window is closed, and the exit code is the
// program's own. A window that never shows ends the run with 3.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <cstdio>

namespace {

constexpr int window_never_shown = 3;
// Generous, for a compositor on a loaded machine or a sanitized build; a
// window that shows returns at once.
constexpr int exposure_wait_ms = 30'000;

void report(const char* what, const QString& value) {
  std::printf("%s: %s\n", what, value.toUtf8().constData());
  std::fflush(stdout);
}

QWidget* start_up_window() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == QStringLiteral("Form1")) return widget;
  return nullptr;
}

void use_the_window() {
  QWidget* form = start_up_window();
  if (form == nullptr || !QTest::qWaitForWindowExposed(form, exposure_wait_ms)) {
    std::fprintf(stderr, "desktop_probe: Form1 was never shown\n");
    QCoreApplication::exit(window_never_shown);
    return;
  }
  report("platform", QGuiApplication::platformName());
  report("style", QApplication::style()->name());
  report("layout", QGuiApplication::isRightToLeft() ? QStringLiteral("right to left")
                                                    : QStringLiteral("left to right"));
  report("version", QCoreApplication::applicationVersion());
  report("desktop file", QGuiApplication::desktopFileName());

  QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
  report("result", form->findChild<QLabel*>(QStringLiteral("Label2"))->text());
  form->close();
}

// Called as the application object is made, inside run_program; the window is
// shown before the event loop runs this.
void use_the_window_once_shown() {
  QTimer::singleShot(0, use_the_window);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(use_the_window_once_shown)
