#include "runtime/forms/program.h"

#include <QAbstractNativeEventFilter>
#include <QAccessible>
#include <QApplication>
#include <QBackingStore>
#include <QFontDatabase>
#include <QIcon>
#include <QPaintEngine>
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

#include "runtime/forms/command_line.h"
#include "runtime/forms/display.h"
#include "runtime/forms/font_preload.h"
#include "runtime/forms/platform_names.h"
#include "runtime/forms/program_line.h"
#include "runtime/forms/qt_text.h"
#include "runtime/forms/run_watch.h"
#include "runtime/forms/screen_limits.h"
#include "runtime/forms/start_limits.h"
#include "runtime/start/held_standard_error.h"
#include "runtime/start/session_bus.h"
#include "runtime/start/standard_streams.h"

namespace runtime::forms {
namespace {

using namespace std::chrono_literals;

// Setting up a connection to a display server takes milliseconds, even across
// a slow network. A server that has stopped or hung accepts the connection
// and never answers, and Qt would wait for it for ever.
constexpr std::chrono::milliseconds display_answer_limit = 10s;
// The session bus serves screen readers only: the window opens without it
// rather than wait long.
constexpr std::chrono::milliseconds session_bus_answer_limit = 2s;
// A shut-down that works takes a fraction of a second, even under the
// sanitizers on a loaded machine.
constexpr std::chrono::milliseconds shut_down_limit = 10s;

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
std::optional<std::string> fonts_problem(const Form& window) {
  if (window.can_draw_its_texts()) return std::nullopt;
  if (QGuiApplication::platformName() == QLatin1String("minimal"))
    return "платформа Qt «minimal» не рисует текст (Qt's platform \"minimal\" draws no text)";
  return "не найдено шрифта, которым можно написать текст окна "
         "(no font found that can draw the window's text)";
}

// What to say of an exception that nothing caught. Nothing should escape
// once the limits are checked, but the system can take back what they
// promised, as when other processes of the user start threads meanwhile.
std::string exception_line(const std::exception_ptr& exception) {
  constexpr std::string_view unexpected = "непредвиденная ошибка (unexpected error)";
  if (!exception) return std::string(unexpected);
  try {
    std::rethrow_exception(exception);
  } catch (const std::bad_alloc&) {
    return "не хватает памяти (out of memory)";
  } catch (const std::system_error& error) {
    // The program's threads are its only users of the system's errors.
    return "система не даёт запустить поток (the system does not let a thread start: " +
           std::string(error.what()) + ")";
  } catch (const std::exception& error) {
    return "непредвиденная ошибка (unexpected error: " + std::string(error.what()) + ")";
  } catch (...) {
    return std::string(unexpected);
  }
}

// The program's name, for the line that ends a run an exception ended,
// which std::terminate may call on any thread, and in place of the abort
// that would end it on a signal.
std::string_view terminating_program;

// Ends the process after one line, whether a watch runs or not. The
// messages a watch holds are dropped, and no destructor runs, as the
// exception may have left Qt half way through a change.
[[noreturn]] void end_on_exception() {
  start::give_back_standard_error();
  write_program_line(terminating_program, exception_line(std::current_exception()));
  std::fflush(stderr);
  std::_Exit(error_exit_code);
}

// Writes the answer to a command line, and says in one line on the standard
// error stream when it could not, as on a full disk or a closed stream, as
// other command-line tools do. Returns the exit code.
int answer(std::string_view program_name, const CommandLine& command_line,
           const start::ClosedStreams& closed) {
  std::FILE* stream = command_line.exit_code == 0 ? stdout : stderr;
  // A closed standard output is /dev/null by now, which takes any answer.
  if (!(stream == stdout && closed.output) && std::fputs(command_line.text.c_str(), stream) >= 0 &&
      std::fflush(stream) == 0)
    return command_line.exit_code;
  const int error = stream == stdout && closed.output ? EBADF : errno;
  // An answer that goes to the standard error stream is a usage error's,
  // whose exit code says so whether or not its text could be read.
  if (stream == stderr) return command_line.exit_code;
  write_program_line(program_name,
                     "не удаётся записать в стандартный вывод (cannot write to the standard "
                     "output: " +
                         std::string(std::strerror(error)) + ")");
  return error_exit_code;
}

// A phrase of a line in the program's two languages.
struct Phrase {
  std::string russian;
  std::string english;
};

std::string number_text(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The settings by which Qt chose the scale in force, as a line that names
// them begins. These are the variables by which Qt 6.4 and 6.8 scale their
// windows or their fonts; where none is set, the scale is the desktop's, as
// from X's Xft.dpi or a Wayland output's scale.
Phrase scale_setting(double scale) {
  std::string settings;
  for (const char* name :
       {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI", "QT_ENABLE_HIGHDPI_SCALING",
        "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_USE_PHYSICAL_DPI"}) {
    const char* value = std::getenv(name);
    if (value == nullptr) continue;
    if (!settings.empty()) settings += ' ';
    settings.append(name).append("=").append(value);
  }
  if (settings.empty()) {
    const std::string factor = number_text("%g", scale);
    return {"при масштабе экрана " + factor, "at the screen's scale of " + factor};
  }
  return {"при " + settings, "with " + settings};
}

// Why nobody could see a window on Qt's platform of that name, or nothing.
std::optional<std::string> unseen_platform_problem(std::string_view platform) {
  for (const UnseenPlatform& unseen : unseen_platforms) {
    if (platform == unseen.name)
      return "платформа Qt «" + std::string(unseen.name) + "» " + std::string(unseen.russian) +
             " (Qt's platform \"" + std::string(unseen.name) + "\" " + std::string(unseen.english) +
             ")";
  }
  return std::nullopt;
}

// The platform that Qt tries first where QT_QPA_PLATFORM names one, or
// nothing. It is a prediction only to spare loading such a platform: once Qt
// has chosen one, the start is judged by the name Qt gives (screen_problem).
std::string first_platform_named() {
  std::vector<std::string> platforms = platforms_named();
  return platforms.empty() ? std::string() : std::move(platforms.front());
}

// Why nobody could see or read the window on the screen it opens on, or
// nothing when the window can be shown there. Qt takes the scale from its
// variables as they are: Qt 6.4 and 6.8 alike give QT_SCALE_FACTOR=0 a scale
// of 0 and "nan" one of nan, and map no window at either. The scale is
// checked as Qt ends up with it, not read from the variables here, so that
// a Qt that reads them otherwise is judged by what it does.
std::optional<std::string> screen_problem(const Form& window) {
  if (std::optional<std::string> unseen =
          unseen_platform_problem(QGuiApplication::platformName().toStdString()))
    return unseen;
  // A platform without a screen, such as linuxfb without a framebuffer,
  // gives up as the window is shown, which the watch words.
  const QScreen* screen = window.screen();
  if (screen == nullptr) return std::nullopt;
  const double scale = screen->devicePixelRatio();
  const Phrase setting = scale_setting(scale);
  if (!(std::isfinite(scale) && scale > 0)) {
    const std::string factor = number_text("%g", scale);
    return setting.russian + " масштаб окна " + factor + ", и его нельзя показать (" +
           setting.english + " the window's scale is " + factor + ", at which it cannot be shown)";
  }
  // The screen's size, as Qt gives it, is its pixels divided by the scale:
  // the window's size is compared in the same units.
  const QSize screen_size = screen->geometry().size();
  if (window.width() > screen_size.width() || window.height() > screen_size.height()) {
    const std::string size = number_text("%.6g", std::round(window.width() * scale)) + "×" +
                             number_text("%.6g", std::round(window.height() * scale));
    return setting.russian + " окно в " + size + " пикселей не помещается на экране (" +
           setting.english + " the window, " + size + " pixels, is larger than the screen)";
  }
  if (!window.captions_fit()) {
    const std::string smallest = std::to_string(smallest_readable_pixel_size);
    return setting.russian + " текст окна мельче читаемых " + smallest + " пикселей (" +
           setting.english + " the window's text is smaller than the readable " + smallest +
           " pixels)";
  }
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
  FirstFrame(QWidget& window, RunWatch& watch) : window_(window), watch_(watch) {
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
      const std::string depth = std::to_string(window_.screen()->depth());
      QCoreApplication::exit(
          watch_.refuse("на экране с глубиной цвета " + depth +
                        " бит окно нельзя нарисовать (the window cannot be painted on a screen "
                        "of colour depth " +
                        depth + ")"));
      return true;
    }
    // The frame is painted and sent to the screen once this event is done.
    QTimer::singleShot(0, this, [this] { watch_.finish(); });
    return false;
  }

 private:
  QWidget& window_;
  RunWatch& watch_;
};

// What the run waits for, how long, and what it says when a wait lasts too
// long or Qt gives up during it: the run's failure policy, in one place. The
// display's lines name the display that Qt will connect to.
struct RunStages {
  // Qt connects to the display as the application is made.
  RunWatch::Stage display;
  // Qt's accessibility asks the screen readers' bus, through the session
  // bus, whether a screen reader listens, when the window is first named.
  RunWatch::Stage screen_readers_bus;
  // Fontconfig reads its configuration and caches as Qt loads its font
  // database, and the window's captions are measured in fonts it loads from
  // their files: a configuration that includes a stalled file, or fonts on a
  // stalled network mount, wait here.
  RunWatch::Stage fonts;
  // Showing the window creates it on the display; the start is over when
  // its first frame is on the screen.
  RunWatch::Stage first_frame;
  // The event loop has ended, and Qt closes its connections.
  RunWatch::Stage shut_down;
};

RunStages run_stages(const DisplayLines& display) {
  const std::string seconds = std::to_string(
      std::chrono::duration_cast<std::chrono::seconds>(display_answer_limit).count());
  return {
      .display = {display.not_answering, display.unreachable, display_answer_limit},
      .screen_readers_bus = {"шина экранного диктора не отвечает (the screen readers' bus does "
                             "not answer)",
                             display.unreachable, display_answer_limit},
      .fonts = {"шрифты не загружаются (the fonts do not load: a font configuration or font "
                "file does not answer)",
                display.unreachable, display_answer_limit},
      .first_frame = {"окно не появилось на экране за " + seconds +
                          " с (the window did not appear on the screen within " + seconds + " s)",
                      display.unreachable, display_answer_limit},
      .shut_down = {"завершение зависло, программа закрыта принудительно "
                    "(shutting down hung; the program was ended)",
                    {},
                    shut_down_limit},
  };
}

// Why the start is refused before anything of Qt's runs, while a refusal can
// still be one line, or nothing: no display to try, a first platform that
// nobody sees, resource limits too low for the start.
std::optional<std::string> refusal_before_qt(const CommandLine& command_line) {
  // Qt's -platform and -display options win over QT_QPA_PLATFORM and
  // DISPLAY; what the program knows of the session reads those, so it is
  // told the same.
  if (!command_line.platform.empty())
    qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(command_line.platform));
  if (!command_line.x_display.empty())
    qputenv("DISPLAY", QByteArray::fromStdString(command_line.x_display));
  if (std::optional<std::string> missing = display_missing()) return missing;
  // Qt would load such a platform, and with vkkhrdisplay open the machine's
  // input devices, only for the window to be refused; one named later in
  // the list is refused once Qt has chosen it.
  if (std::optional<std::string> unseen = unseen_platform_problem(first_platform_named()))
    return unseen;
  bound_thread_stacks();
  return start_limits_problem();
}

// Asks the session bus before Qt starts, as Qt and the libraries it loads
// may ask for the bus from any thread once it runs, and leaves out a bus
// that does not answer, saying so in one line.
void leave_out_a_silent_session_bus(std::string_view program_name) {
  switch (ask_session_bus(session_bus_answer_limit)) {
    case SessionBus::answers:
      return;
    case SessionBus::silent:
      without_session_bus();
      write_program_line(program_name,
                         "сеансовая шина D-Bus не отвечает, окно открывается без неё "
                         "(the session bus does not answer: the window opens without it, "
                         "unseen by screen readers)");
      return;
    case SessionBus::screen_readers_silent:
      without_session_bus();
      write_program_line(program_name,
                         "шина экранного диктора не отвечает, окно открывается без неё "
                         "(the screen readers' bus does not answer: the window opens without "
                         "it, unseen by screen readers)");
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
std::optional<std::string> window_problem(const Form& window) {
  if (std::optional<std::string> problem = fonts_problem(window)) return problem;
  return screen_problem(window);
}

// Shows the window and runs the event loop until the window goes. The start
// ends at the window's first frame, which first_frame tells the watch.
int show_until_closed(Form& window, RunWatch& watch) {
  const FirstFrame first_frame(window, watch);
  window.show();
  const std::unique_ptr<QAbstractNativeEventFilter> destruction_watch =
      close_when_destroyed_by_others(window);
  return QApplication::exec();
}

}  // namespace

int run_program(const ProjectDescription& project, int argc, char** argv) {
  const start::ClosedStreams closed_streams = start::make_standard_streams_safe();
  terminating_program = project.name;
  std::set_terminate(end_on_exception);
  const CommandLine command_line =
      read_command_line(argc, argv, std::string(project.name), std::string(project.version),
                        std::string(project.summary));
  if (command_line.answered) return answer(project.name, command_line, closed_streams);
  if (const std::optional<std::string> refusal = refusal_before_qt(command_line)) {
    write_program_line(project.name, *refusal);
    return error_exit_code;
  }

  RunWatch watch(project.name);
  start::settle_session_bus_address();
  leave_out_a_silent_session_bus(project.name);
  const RunStages stages = run_stages(display_lines());
  FontPreload font_preload(first_platform_named());
  // QApplication keeps argc and argv for as long as it lives, and takes its
  // own options out of them.
  std::optional<QApplication> application;
  {
    auto stage = watch.stage(stages.display);
    const start::HeldStandardError held_standard_error;
    application.emplace(argc, argv);
    take_identity(project);
  }
  {
    auto stage = watch.stage(stages.screen_readers_bus);
    static_cast<void>(QAccessible::isActive());
  }
  const ErrorReporter reporter = message_box_reporter(from_utf8(project.title));
  const EventDelivery events(reporter);
  std::unique_ptr<Form> startup;
  {
    auto stage = watch.stage(stages.fonts);
    font_preload.wait();
    static_cast<void>(QFontDatabase::families());
    try {
      startup = project.create_startup_form(QLocale::system(), events);
    } catch (const RuntimeError& error) {
      // The report waits on the user, which no stage bounds.
      watch.finish();
      reporter(error);
      return error_exit_code;
    }
    if (const std::optional<std::string> problem = window_problem(*startup)) {
      const int exit_code = watch.refuse(*problem);
      // Qt closes its connections as the refused start unwinds, and would
      // wait there for a display that has stopped since.
      watch.watch_shut_down(exit_code, stages.shut_down);
      return exit_code;
    }
  }
  int exit_code = 0;
  {
    auto stage = watch.stage(stages.first_frame);
    exit_code = show_until_closed(*startup, watch);
  }
  watch.watch_shut_down(exit_code, stages.shut_down);
  return exit_code;
}

}  // namespace runtime::forms
