#include "runtime/forms/program.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <string>

#include "runtime/forms/command_line.h"
#include "runtime/forms/display.h"
#include "runtime/forms/qt_text.h"
#include "runtime/forms/startup_watch.h"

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

QIcon icon_from_pictures(std::span<const IconPicture> pictures) {
  QIcon icon;
  // The image reads the pixels where they lie, in the format a pixmap keeps
  // pixels with alpha in, and the pixmap copies them.
  for (const IconPicture& picture : pictures)
    icon.addPixmap(QPixmap::fromImage(
        QImage(reinterpret_cast<const uchar*>(picture.pixels), picture.width, picture.height,
               picture.width * static_cast<int>(sizeof *picture.pixels),
               QImage::Format_ARGB32_Premultiplied)));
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

}  // namespace

int run_program(const ProjectDescription& project, int argc, char** argv) {
  const CommandLine command_line = read_command_line(
      argc, argv, std::string(project.name), std::string(project.version),
      std::string(project.summary));
  if (command_line.answered) {
    std::fputs(command_line.text.c_str(), command_line.exit_code == 0 ? stdout : stderr);
    return command_line.exit_code;
  }
  // Qt's -platform and -display options win over QT_QPA_PLATFORM and
  // DISPLAY; what the program knows of the session reads those, so it is
  // told the same.
  if (!command_line.platform.empty())
    qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(command_line.platform));
  if (!command_line.x_display.empty())
    qputenv("DISPLAY", QByteArray::fromStdString(command_line.x_display));
  if (const std::optional<std::string> missing = display_missing()) {
    write_program_line(project.name, *missing);
    return error_exit_code;
  }
  StartupWatch watch(project.name);
  // Before Qt starts: Qt and the libraries it loads may ask for the bus from
  // any thread once it runs.
  if (!session_bus_answers(session_bus_answer_limit)) {
    without_session_bus();
    write_program_line(project.name,
                       "сеансовая шина D-Bus не отвечает, окно открывается без неё "
                       "(the session bus does not answer: the window opens without it, "
                       "unseen by screen readers)");
  }
  const DisplayLines display = display_lines();
  const StartupWatch::Stage display_stage{display.not_answering, display.unreachable,
                                          display_answer_limit};
  watch.enter(display_stage);

  // QApplication keeps argc and argv for as long as it lives, and takes its
  // own options out of them.
  QApplication application(argc, argv);
  QApplication::setApplicationName(from_utf8(project.name));
  QApplication::setApplicationVersion(from_utf8(project.version));
  QApplication::setDesktopFileName(from_utf8(project.desktop_file_name));
  // No display name is set: X would add it to every window title.
  // Set once for every window: the start-up window and each report have no
  // icon of their own, and so show the application's.
  QApplication::setWindowIcon(icon_from_pictures(project.icon_pictures));

  // Making the window starts Qt's accessibility, which asks the session bus
  // whether a screen reader listens.
  watch.enter({"сеансовая шина D-Bus не отвечает (the session bus does not answer)",
               display.unreachable, display_answer_limit});
  const ErrorReporter reporter = message_box_reporter(from_utf8(project.title));
  const EventDelivery events(reporter);
  std::unique_ptr<Form> startup;
  try {
    startup = project.create_startup_form(QLocale::system(), events);
  } catch (const RuntimeError& error) {
    watch.finish();
    reporter(error);
    return error_exit_code;
  }
  if (const std::optional<std::string> problem = fonts_problem(*startup))
    return watch.refuse(*problem);

  // Showing the window creates it on the display, and the first turn of the
  // event loop sends it there.
  watch.enter(display_stage);
  startup->show();
  const std::unique_ptr<QAbstractNativeEventFilter> destruction_watch =
      close_when_destroyed_by_others(*startup);
  QTimer::singleShot(0, [&watch] { watch.finish(); });
  const int exit_code = QApplication::exec();
  watch.watch_shut_down(exit_code);
  return exit_code;
}

}  // namespace runtime::forms
