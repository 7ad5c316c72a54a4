#include "runtime/forms/program.h"

#include <QAbstractNativeEventFilter>
#include <QAccessible>
#include <QApplication>
#include <QBackingStore>
#include <QFontDatabase>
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
#include "runtime/start/command_line.h"
#include "runtime/start/desktop.h"
#include "runtime/start/held_standard_error.h"
#include "runtime/start/lines.h"
#include "runtime/start/program_line.h"
#include "runtime/start/qt_facts.h"
#include "runtime/start/run_watch.h"
#include "runtime/start/session.h"
#include "runtime/start/standard_streams.h"
#include "runtime/start/start_limits.h"

namespace runtime::forms {
namespace {

using start::CommandLine;
using start::FontPreload;
using start::Language;
using start::RunWatch;
using start::Session;
using start::SessionBus;
namespace lines = start::lines;
namespace qt_facts = start::qt_facts;

// The session bus serves screen readers only: the window opens without it
// rather than wait long.
constexpr std::chrono::milliseconds session_bus_answer_limit{2000};

QIcon icon_from_pictures(std::span<const char* const* const> pictures) {
  QIcon icon;
  for (const char* const* picture : pictures)
    icon.addPixmap(QPixmap(picture));
  return icon;
}

// Why the window's texts cannot be drawn, or nothing when they can. When
// fontconfig finds no font at all, Qt falls back to a stand-in that draws
// every character as an empty box; with fonts that lack the window's
// alphabets, it draws nothing; and Qt's minimal platform has no fonts
// whatever the machine has. A missing configuration file is not such a case:
// fontconfig then reads the system's font directory by itself.
std::optional<std::string> fonts_problem(const qt::Form& window, Language language) {
  if (window.can_draw_its_texts()) return std::nullopt;
  if (QGuiApplication::platformName() == QLatin1String("minimal"))
    return line_in(language, lines::draws_no_text, {"minimal"});
  return line_in(language, lines::no_font);
}

// What to say of an exception that nothing caught. Nothing should escape
// once the limits are checked, but the system can take back what they
// promised, as when other processes of the user start threads meanwhile.
std::string exception_line(const std::exception_ptr& exception, Language language) {
  if (!exception) return line_in(language, lines::unexpected_error);
  try {
    std::rethrow_exception(exception);
  } catch (const std::bad_alloc&) {
    return line_in(language, lines::out_of_memory);
  } catch (const std::system_error& error) {
    // The program's threads are its only users of the system's errors.
    return line_in(language, lines::no_thread, {error.what()});
  } catch (const std::exception& error) {
    return line_in(language, lines::unexpected_error_saying, {error.what()});
  } catch (...) {
    return line_in(language, lines::unexpected_error);
  }
}

// The program's name and the lines' language, for the line that ends a run
// an exception ended, which std::terminate may call on any thread, and in
// place of the abort that would end it on a signal.
std::string_view terminating_program;
Language terminating_language = Language::english;

// Ends the process after one line, whether a watch runs or not. The
// messages a watch holds are dropped, and no destructor runs, as the
// exception may have left Qt half way through a change.
[[noreturn]] void end_on_exception() {
  start::give_back_standard_error();
  start::write_program_line(terminating_program,
                            exception_line(std::current_exception(), terminating_language));
  std::fflush(stderr);
  std::_Exit(error_exit_code);
}

// Writes the answer to a command line, and says in one line on the standard
// error stream when it could not, as on a full disk or a closed stream, as
// other command-line tools do. Returns the exit code.
int answer(std::string_view program_name, const CommandLine& command_line,
           const start::ClosedStreams& closed, Language language) {
  std::FILE* stream = command_line.exit_code == 0 ? stdout : stderr;
  // A closed standard output is /dev/null by now, which takes any answer.
  if (!(stream == stdout && closed.output) && std::fputs(command_line.text.c_str(), stream) >= 0 &&
      std::fflush(stream) == 0)
    return command_line.exit_code;
  const int error = stream == stdout && closed.output ? EBADF : errno;
  // An answer that goes to the standard error stream is a usage error's,
  // whose exit code says so whether or not its text could be read.
  if (stream == stderr) return command_line.exit_code;
  start::write_program_line(program_name,
                            line_in(language, lines::output_unwritable, {std::strerror(error)}));
  return error_exit_code;
}

std::string number_text(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The settings by which Qt chose the scale in force (qt_facts.h), as a line
// that names them begins.
std::string scale_setting(const Session& session, double scale) {
  if (session.scale_settings.empty())
    return line_in(session.language, lines::at_screen_scale, {number_text("%g", scale)});
  return line_in(session.language, lines::with_settings, {session.scale_settings});
}

// Why nobody could see a window on Qt's platform of that name, or nothing.
std::optional<std::string> unseen_platform_problem(std::string_view platform, Language language) {
  for (const qt_facts::UnseenPlatform& unseen : qt_facts::unseen_platforms) {
    if (platform == unseen.name) return line_in(language, unseen.line, {unseen.name});
  }
  return std::nullopt;
}

// How many of the screen's pixels Qt draws a line drawing_probe_side pixels
// long in, on a window of the given scale: at a scale of 0.75, 75 where Qt
// draws at the scale. Qt 6.4's painter takes a scale below 1 for 1: at
// QT_SCALE_FACTOR=0.75 it makes a window three quarters of the design's size
// and draws the controls into it at their full size, so that the button lies
// past the window's edge and a click lands elsewhere than what is drawn. A Qt
// whose painter draws at every scale opens such a window. The painter is
// asked by drawing, on an image at that scale, so that each Qt is judged by
// what it does. Above 1, Qt 6.4 and 6.8 draw at the scale, and a large scale
// would take a large image: nothing is drawn there.
constexpr int drawing_probe_side = 100;

long drawn_pixels(double scale) {
  const long at_scale = std::lround(drawing_probe_side * scale);
  if (!(scale < 1)) return at_scale;
  const int side = static_cast<int>(std::ceil(2 * drawing_probe_side * scale));
  QImage image(side, 1, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setDevicePixelRatio(scale);
  {
    QPainter painter(&image);
    painter.fillRect(QRectF(0, 0, drawing_probe_side, 1 / scale), Qt::black);
  }
  long drawn = 0;
  while (drawn < side && qAlpha(image.pixel(static_cast<int>(drawn), 0)) != 0)
    ++drawn;
  return drawn;
}

// Why nobody could see or read the window on the screen it opens on, or
// nothing when the window can be shown there. Qt takes the scale from its
// variables as they are: Qt 6.4 and 6.8 alike give QT_SCALE_FACTOR=0 a scale
// of 0 and "nan" one of nan, and map no window at either. The scale is
// checked as Qt ends up with it, not read from the variables here, so that
// a Qt that reads them otherwise is judged by what it does.
std::optional<std::string> screen_problem(const qt::Form& window, const Session& session) {
  const Language language = session.language;
  if (std::optional<std::string> unseen =
          unseen_platform_problem(QGuiApplication::platformName().toStdString(), language))
    return unseen;
  // A platform without a screen, such as linuxfb without a framebuffer,
  // gives up as the window is shown, which the watch words.
  const QScreen* screen = window.screen();
  if (screen == nullptr) return std::nullopt;
  const double scale = screen->devicePixelRatio();
  const std::string setting = scale_setting(session, scale);
  const std::string factor = number_text("%g", scale);
  if (!(std::isfinite(scale) && scale > 0))
    return line_in(language, lines::scale_unshowable, {setting, factor});
  const double width = std::round(window.width() * scale);
  const double height = std::round(window.height() * scale);
  if (width > start::largest_window_side || height > start::largest_window_side)
    return line_in(language, lines::window_too_large,
                   {setting, number_text("%.6g", width) + "×" + number_text("%.6g", height),
                    std::to_string(start::largest_window_side)});
  if (!window.captions_fit())
    return line_in(language, lines::text_unreadable,
                   {setting, std::to_string(start::smallest_readable_pixel_size)});
  if (const long drawn = drawn_pixels(scale);
      std::abs(drawn - std::lround(drawing_probe_side * scale)) > 1)
    return line_in(
        language, lines::drawn_at_another_scale,
        {setting, number_text("%g", static_cast<double>(drawn) / drawing_probe_side), factor});
  return std::nullopt;
}

// Ends the start at the window's first frame: once the window is exposed on
// the screen and painted. Qt 6.4 and 6.8 paint a widget window only once it
// is exposed, on X at its first Expose and on Wayland at the compositor's
// first configure, and send the window its paint event inside the backing
// store's beginPaint, where its paint device is the frame's; a paint event
// that comes while the window is not exposed is passed over. Where the
// screen gives nothing to paint on, as an X screen of 8 bits gives both no
// image format, the start is refused and the frame not painted, which Qt
// would answer with a warning for each control.
class FirstFrame : public QObject {
 public:
  FirstFrame(QWidget& window, RunWatch& watch, Language language)
      : window_(window), watch_(watch), language_(language) {
    window_.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (object != &window_ || event->type() != QEvent::Paint) return false;
    const QWindow* handle = window_.windowHandle();
    if (handle == nullptr || !handle->isExposed()) return false;
    window_.removeEventFilter(this);
    QBackingStore* store = window_.backingStore();
    QPaintDevice* device = store == nullptr ? nullptr : store->paintDevice();
    if (device == nullptr || device->paintEngine() == nullptr) {
      QCoreApplication::exit(watch_.refuse(line_in(language_, lines::depth_unpaintable,
                                                   {std::to_string(window_.screen()->depth())})));
      return true;
    }
    // The frame is painted and sent to the screen once this event is done.
    QTimer::singleShot(0, this, [this] { watch_.finish(); });
    return false;
  }

 private:
  QWidget& window_;
  RunWatch& watch_;
  const Language language_;
};

// Why the start is refused before anything of Qt's runs, while a refusal can
// still be one line, or nothing: no display to try, a first platform that
// nobody sees, resource limits too low for the start.
std::optional<std::string> refusal_before_qt(const Session& session) {
  if (std::optional<std::string> missing = start::display_missing(session)) return missing;
  // Qt would load such a platform, and with vkkhrdisplay open the machine's
  // input devices, only for the window to be refused; one named later in
  // the list is refused once Qt has chosen it (screen_problem).
  if (!session.platforms_named.empty()) {
    if (std::optional<std::string> unseen =
            unseen_platform_problem(session.platforms_named.front(), session.language))
      return unseen;
  }
  start::bound_thread_stacks();
  return start::start_limits_problem(session.language);
}

// Asks the session bus before Qt starts, as Qt and the libraries it loads
// may ask for the bus from any thread once it runs, and leaves out a bus
// that does not answer, saying so in one line.
void leave_out_a_silent_session_bus(std::string_view program_name, const Session& session) {
  switch (start::ask_session_bus(session.bus_address, session_bus_answer_limit)) {
    case SessionBus::answers:
      return;
    case SessionBus::silent:
      start::without_session_bus();
      start::write_program_line(program_name, line_in(session.language, lines::bus_left_out));
      return;
    case SessionBus::screen_readers_silent:
      start::without_session_bus();
      start::write_program_line(program_name,
                                line_in(session.language, lines::screen_readers_bus_left_out));
      return;
  }
}

// Gives the application the program's identity and icon. No display name is
// set: X would add it to every window title. The icon is set once for every
// window: the start-up window and each report have no icon of their own, and
// so show the application's.
void take_identity(const ProjectDescription& project) {
  QApplication::setApplicationName(from_utf8(project.name));
  QApplication::setApplicationVersion(from_utf8(project.version));
  QApplication::setDesktopFileName(from_utf8(project.desktop_file_name));
  QApplication::setWindowIcon(icon_from_pictures(project.icon_pictures));
}

// Why nobody could see or read the start-up window, or nothing.
std::optional<std::string> window_problem(const qt::Form& window, const Session& session) {
  if (std::optional<std::string> problem = fonts_problem(window, session.language)) return problem;
  return screen_problem(window, session);
}

// Shows the window and runs the event loop until the window goes. The start
// ends at the window's first frame, which first_frame tells the watch, or
// once a window manager has taken the window to keep it out of sight.
int show_until_closed(qt::Form& window, RunWatch& watch, Language language) {
  const FirstFrame first_frame(window, watch, language);
  const std::unique_ptr<QAbstractNativeEventFilter> taken_watch =
      start::notice_taken_out_of_sight(window, [&watch] { watch.finish(); });
  window.show();
  watch.window_shown();
  const std::unique_ptr<QAbstractNativeEventFilter> destruction_watch =
      start::close_when_destroyed_by_others(window);
  return QApplication::exec();
}

}  // namespace

int run_program(const ProjectDescription& project, int argc, char** argv) {
  const start::ClosedStreams closed_streams = start::make_standard_streams_safe();
  terminating_program = project.name;
  std::set_terminate(end_on_exception);
  const CommandLine command_line =
      start::read_command_line(argc, argv, std::string(project.name), std::string(project.version),
                               std::string(project.summary));
  const Session session = start::read_session(command_line);
  terminating_language = session.language;
  if (command_line.answered)
    return answer(project.name, command_line, closed_streams, session.language);
  if (const std::optional<std::string> refusal = refusal_before_qt(session)) {
    start::write_program_line(project.name, *refusal);
    return error_exit_code;
  }

  // Qt takes -display for its own connection, but its GTK theme connects
  // GTK to the display that DISPLAY names, and would end the process where
  // none is set: it is told the same display.
  if (!command_line.x_display.empty())
    qputenv("DISPLAY", QByteArray::fromStdString(command_line.x_display));
  RunWatch watch(project.name, session, start::display_unreachable_line(session));
  start::settle_session_bus_address(session.bus_address);
  leave_out_a_silent_session_bus(project.name, session);
  FontPreload font_preload(session);
  // QApplication keeps argc and argv for as long as it lives, and takes its
  // own options out of them.
  std::optional<QApplication> application;
  {
    // What libxcb writes as Qt connects is the reason a display server gives
    // for turning it away, which the one line of the refusal carries.
    const start::HeldStandardError held_standard_error;
    application.emplace(argc, argv);
    take_identity(project);
  }
  // Qt's accessibility asks the screen readers' bus, through the session
  // bus, whether a screen reader listens, when the window is first named.
  static_cast<void>(QAccessible::isActive());
  const ErrorReporter reporter = qt::message_box_reporter(std::string(project.title));
  const EventDelivery events(reporter, qt::exit_event_loop);
  std::unique_ptr<qt::Form> startup;
  std::unique_ptr<FormCode> startup_code;
  font_preload.wait();
  static_cast<void>(QFontDatabase::families());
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
  if (const std::optional<std::string> problem = window_problem(*startup, session)) {
    const int exit_code = watch.refuse(*problem);
    // Qt closes its connections as the refused start unwinds, and would
    // wait there for a display that has stopped since.
    watch.watch_shut_down(exit_code);
    return exit_code;
  }
  const int exit_code = show_until_closed(*startup, watch, session.language);
  watch.watch_shut_down(exit_code);
  return exit_code;
}

}  // namespace runtime::forms
