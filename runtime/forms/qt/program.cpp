#include "runtime/forms/program.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QBackingStore>
#include <QIcon>
#include <QImage>
#include <QLocale>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <system_error>

#include "runtime/forms/qt/event_loop.h"
#include "runtime/forms/qt/form.h"
#include "runtime/forms/qt/qt_text.h"
#include "runtime/start/desktop.h"
#include "runtime/start/lines.h"
#include "runtime/start/qt_facts.h"
#include "runtime/start/session.h"
#include "runtime/start/start_limits.h"
#include "runtime/start/watch.h"

namespace runtime::forms {
namespace {

using start::Language;
using start::RunWatch;
using start::Session;
using start::SessionBus;
namespace lines = start::lines;

// For end_on_exception, which std::terminate may call on any thread.
std::string_view terminating_program;
Language terminating_language = Language::english;

// Ends the process after one line on an exception that nothing caught. No
// destructor runs, as Qt may be half way through a change.
[[noreturn]] void end_on_exception() {
  std::string line = line_in(terminating_language, lines::unexpected_error);
  try {
    if (const std::exception_ptr exception = std::current_exception())
      std::rethrow_exception(exception);
  } catch (const std::bad_alloc&) {
    line = line_in(terminating_language, lines::out_of_memory);
  } catch (const std::system_error& error) {
    // std::thread's code where the system refuses a thread; a stream's or a
    // file system's failure is a system error too, with another code.
    line = line_in(terminating_language,
                   error.code() == std::errc::resource_unavailable_try_again
                       ? lines::no_thread
                       : lines::unexpected_error_saying,
                   {error.what()});
  } catch (const std::exception& error) {
    line = line_in(terminating_language, lines::unexpected_error_saying, {error.what()});
  } catch (...) {
  }
  start::give_back_standard_error();
  start::write_program_line(terminating_program, line);
  std::fflush(stderr);
  std::_Exit(error_exit_code);
}

std::optional<std::string> unseen_platform_problem(std::string_view platform, Language language) {
  for (const start::qt_facts::UnseenPlatform& unseen : start::qt_facts::unseen_platforms) {
    if (platform == unseen.name) return line_in(language, unseen.line, {unseen.name});
  }
  return std::nullopt;
}

// How many pixels Qt's painter fills for a line drawing_probe_side pixels
// long at a scale below 1: 75 at 0.75 where Qt draws at the scale. Qt 6.4
// draws at 1 there, its controls past the window's edge; above 1, Qt 6.4 and
// 6.8 draw at the scale.
constexpr int drawing_probe_side = 100;

long drawn_pixels(double scale) {
  const int side = static_cast<int>(std::ceil(2 * drawing_probe_side * scale));
  QImage image(side, 1, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setDevicePixelRatio(scale);
  QPainter(&image).fillRect(QRectF(0, 0, drawing_probe_side, 1 / scale), Qt::black);
  long drawn = 0;
  while (drawn < side && qAlpha(image.pixel(static_cast<int>(drawn), 0)) != 0)
    ++drawn;
  return drawn;
}

// Why nobody could see or read the window, or nothing. Without a font that
// has the window's alphabets, Qt draws empty boxes or nothing. The scale is
// judged as Qt ends up with it: Qt 6.4 and 6.8 give QT_SCALE_FACTOR=0 a scale
// of 0 and "nan" one of nan, and map no window at either.
std::optional<std::string> window_problem(const qt::Form& window, const Session& session) {
  const Language language = session.language;
  const std::string platform = QGuiApplication::platformName().toStdString();
  if (!window.can_draw_its_texts())
    return platform == "minimal" ? line_in(language, lines::draws_no_text, {platform})
                                 : line_in(language, lines::no_font);
  if (std::optional<std::string> unseen = unseen_platform_problem(platform, language))
    return unseen;
  // A platform without a screen gives up as the window is shown.
  const QScreen* screen = window.screen();
  if (screen == nullptr) return std::nullopt;
  // As printf's %g writes it, but "nan" for every NaN.
  const auto number = [](double value) { return QString::number(value).toStdString(); };
  const double scale = screen->devicePixelRatio();
  const std::string factor = number(scale);
  const std::string setting =
      session.scale_settings.empty()
          ? line_in(language, lines::at_screen_scale, {factor})
          : line_in(language, lines::with_settings, {session.scale_settings});
  if (!(std::isfinite(scale) && scale > 0))
    return line_in(language, lines::scale_unshowable, {setting, factor});
  const double width = std::round(window.width() * scale);
  const double height = std::round(window.height() * scale);
  if (width > start::largest_window_side || height > start::largest_window_side)
    return line_in(language, lines::window_too_large,
                   {setting, number(width) + "×" + number(height),
                    std::to_string(start::largest_window_side)});
  if (!window.captions_fit())
    return line_in(language, lines::text_unreadable,
                   {setting, std::to_string(start::smallest_readable_pixel_size)});
  const long at_scale = std::lround(drawing_probe_side * scale);
  if (const long drawn = scale < 1 ? drawn_pixels(scale) : at_scale; std::abs(drawn - at_scale) > 1)
    return line_in(language, lines::drawn_at_another_scale,
                   {setting, number(static_cast<double>(drawn) / drawing_probe_side), factor});
  return std::nullopt;
}

// Ends the start at the window's first frame, which Qt 6.4 and 6.8 paint once
// the window is exposed, inside the backing store's beginPaint. A screen that
// gives nothing to paint on, as an 8-bit X screen, refuses the start before
// Qt warns for each control.
class FirstFrame : public QObject {
 public:
  FirstFrame(QWidget& window, RunWatch& watch, Language language)
      : window_(window), watch_(watch), language_(language) {
    window_.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Paint || !window_.windowHandle()->isExposed()) return false;
    window_.removeEventFilter(this);
    const QPaintDevice* device = window_.backingStore()->paintDevice();
    if (device == nullptr || device->paintEngine() == nullptr) {
      QCoreApplication::exit(watch_.refuse(line_in(language_, lines::depth_unpaintable,
                                                   {std::to_string(window_.screen()->depth())})));
      return true;
    }
    // The frame goes to the screen once this event is done.
    QTimer::singleShot(0, this, [this] { watch_.finish(); });
    return false;
  }

 private:
  QWidget& window_;
  RunWatch& watch_;
  const Language language_;
};

}  // namespace

int run_program(const ProjectDescription& project, int argc, char** argv) {
  start::make_standard_streams_safe();
  terminating_program = project.name;
  std::set_terminate(end_on_exception);
  const Session session =
      start::read_session(argc, argv, project.name, project.version, project.summary);
  terminating_language = session.language;
  // A usage error's exit code says so whether or not its text could be read.
  if (session.exit_code != 0) {
    std::fputs(session.answer.c_str(), stderr);
    return session.exit_code;
  }
  if (!session.answer.empty()) {
    if (std::fputs(session.answer.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return 0;
    start::write_program_line(
        project.name, line_in(session.language, lines::output_unwritable, {std::strerror(errno)}));
    return error_exit_code;
  }

  // Refused before Qt starts, while a refusal is one line: no display to try,
  // a first platform nobody sees (Qt would load it, and vkkhrdisplay opens the
  // input devices), or resource limits too low for the start.
  std::optional<std::string> refusal = start::display_missing(session);
  if (!refusal && !session.platforms.empty())
    refusal = unseen_platform_problem(session.platforms.front(), session.language);
  if (!refusal) refusal = start::meet_start_limits(session.language);
  if (refusal) {
    start::write_program_line(project.name, *refusal);
    return error_exit_code;
  }

  // Qt's GTK theme connects GTK to DISPLAY's display, not to -display's.
  if (!session.x_display.empty()) qputenv("DISPLAY", QByteArray::fromStdString(session.x_display));
  RunWatch watch(project.name, session);
  // Asked before Qt, which may ask it from any thread; the window opens
  // without a silent one.
  if (const SessionBus bus =
          start::settle_session_bus(session.bus_address, std::chrono::seconds(2));
      bus != SessionBus::answers) {
    start::write_program_line(
        project.name,
        line_in(session.language, bus == SessionBus::silent ? lines::bus_left_out
                                                            : lines::screen_readers_bus_left_out));
  }
  std::jthread font_preload = start::preload_fonts(session);
  start::hold_standard_error();
  const QApplication application(argc, argv);
  start::pass_on_held_standard_error();
  // No display name is set, as X would add it to every window title.
  QApplication::setApplicationName(from_utf8(project.name));
  QApplication::setApplicationVersion(from_utf8(project.version));
  QApplication::setDesktopFileName(from_utf8(project.desktop_file_name));
  QIcon icon;
  for (const char* const* picture : project.icon_pictures)
    icon.addPixmap(QPixmap(picture));
  QApplication::setWindowIcon(icon);
  const ErrorReporter reporter = qt::message_box_reporter(std::string(project.title));
  const EventDelivery events(reporter, qt::exit_event_loop);
  std::unique_ptr<qt::Form> startup;
  std::unique_ptr<FormCode> startup_code;
  // Qt's first use of a font, as the window is made, then finds fontconfig
  // loaded, rather than loading it a second time beside the thread.
  if (font_preload.joinable()) font_preload.join();
  try {
    startup = std::make_unique<qt::Form>(project.startup_design, events);
    startup_code =
        project.create_startup_form(*startup, QLocale::system().decimalPoint().toStdString());
  } catch (const RuntimeError& error) {
    // The report waits on the user, whom nothing bounds.
    watch.finish();
    reporter(error);
    return error_exit_code;
  }
  int exit_code = 0;
  if (const std::optional<std::string> problem = window_problem(*startup, session)) {
    exit_code = watch.refuse(*problem);
  } else {
    // The start ends at the first frame, or once a window manager keeps the
    // window out of sight.
    const FirstFrame first_frame(*startup, watch, session.language);
    const auto x_watch = start::watch_window_on_x(*startup, [&watch] { watch.finish(); });
    startup->show();
    watch.window_shown();
    exit_code = QApplication::exec();
  }
  // Qt closes its connections as the run unwinds, and may wait on them.
  watch.watch_shut_down(exit_code);
  return exit_code;
}

}  // namespace runtime::forms
