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
#include "runtime/start/display.h"
#include "runtime/start/font_preload.h"
#include "runtime/start/held_standard_error.h"
#include "runtime/start/platform_names.h"
#include "runtime/start/program_line.h"
#include "runtime/start/qt_facts.h"
#include "runtime/start/run_watch.h"
#include "runtime/start/screen_limits.h"
#include "runtime/start/session_bus.h"
#include "runtime/start/standard_streams.h"
#include "runtime/start/start_limits.h"

namespace runtime::forms {
namespace {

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
std::optional<std::string> fonts_problem(const qt::Form& window) {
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

// The settings by which Qt chose the scale in force (qt_facts.h), as a line
// that names them begins.
Phrase scale_setting(double scale) {
  std::string settings;
  for (const std::string_view name : qt_facts::scale_variables) {
    const char* value = std::getenv(std::string(name).c_str());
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
  for (const qt_facts::UnseenPlatform& unseen : qt_facts::unseen_platforms) {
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
std::optional<std::string> screen_problem(const qt::Form& window) {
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
  const double width = std::round(window.width() * scale);
  const double height = std::round(window.height() * scale);
  if (width > largest_window_side || height > largest_window_side) {
    const std::string size = number_text("%.6g", width) + "×" + number_text("%.6g", height);
    const std::string largest = std::to_string(largest_window_side);
    return setting.russian + " окно в " + size + " пикселей больше наибольшего возможного, " +
           largest + " пикселей по стороне (" + setting.english + " the window, " + size +
           " pixels, is larger than a window can be, " + largest + " pixels a side)";
  }
  if (!window.captions_fit()) {
    const std::string smallest = std::to_string(smallest_readable_pixel_size);
    return setting.russian + " текст окна мельче читаемых " + smallest + " пикселей (" +
           setting.english + " the window's text is smaller than the readable " + smallest +
           " pixels)";
  }
  if (const long drawn = drawn_pixels(scale);
      std::abs(drawn - std::lround(drawing_probe_side * scale)) > 1) {
    const std::string drawn_scale =
        number_text("%g", static_cast<double>(drawn) / drawing_probe_side);
    const std::string factor = number_text("%g", scale);
    return setting.russian + " Qt рисует содержимое окна в масштабе " + drawn_scale +
           ", а не в масштабе окна " + factor + " (" + setting.english +
           " Qt draws the window's contents at a scale of " + drawn_scale +
           ", not at the window's scale of " + factor + ")";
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
std::optional<std::string> window_problem(const qt::Form& window) {
  if (std::optional<std::string> problem = fonts_problem(window)) return problem;
  return screen_problem(window);
}

// Shows the window and runs the event loop until the window goes. The start
// ends at the window's first frame, which first_frame tells the watch, or
// once a window manager has taken the window to keep it out of sight.
int show_until_closed(qt::Form& window, RunWatch& watch) {
  const FirstFrame first_frame(window, watch);
  const std::unique_ptr<QAbstractNativeEventFilter> taken_watch =
      notice_taken_out_of_sight(window, [&watch] { watch.finish(); });
  window.show();
  watch.window_shown();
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

  RunWatch watch(project.name, display_unreachable_line());
  settle_session_bus_address();
  leave_out_a_silent_session_bus(project.name);
  FontPreload font_preload(first_platform_named());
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
  if (const std::optional<std::string> problem = window_problem(*startup)) {
    const int exit_code = watch.refuse(*problem);
    // Qt closes its connections as the refused start unwinds, and would
    // wait there for a display that has stopped since.
    watch.watch_shut_down(exit_code);
    return exit_code;
  }
  const int exit_code = show_until_closed(*startup, watch);
  watch.watch_shut_down(exit_code);
  return exit_code;
}

}  // namespace runtime::forms
