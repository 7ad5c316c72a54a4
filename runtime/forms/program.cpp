#include "runtime/forms/program.h"

#include <QApplication>
#include <QFontInfo>
#include <QIcon>
#include <QPixmap>
#include <cstdio>
#include <string>

#include "runtime/forms/command_line.h"
#include "runtime/forms/display.h"
#include "runtime/forms/qt_text.h"

namespace runtime::forms {
namespace {

QIcon icon_from_pictures(std::span<const char* const* const> pictures) {
  QIcon icon;
  for (const char* const* picture : pictures)
    icon.addPixmap(QPixmap(picture));
  return icon;
}

// When fontconfig finds no font at all, Qt falls back to a stand-in that
// draws every character as an empty box and has no family name, and the
// window would open with captions and a result nobody can read. A missing
// configuration file is not that case: fontconfig then reads the system's
// font directory by itself.
bool fonts_available() {
  return !QFontInfo(QApplication::font()).family().isEmpty();
}

// Says in one line on the standard error stream why the program cannot run,
// and gives the exit code for that.
int refuse(const std::string& program_name, std::string_view reason) {
  std::fprintf(stderr, "%s: %.*s\n", program_name.c_str(), static_cast<int>(reason.size()),
               reason.data());
  return error_exit_code;
}

}  // namespace

int run_program(const ProjectDescription& project, int argc, char** argv) {
  const std::string program_name(project.name);
  const CommandLine command_line = read_command_line(
      argc, argv, program_name, std::string(project.version), std::string(project.summary));
  if (command_line.answered) {
    std::fputs(command_line.text.c_str(), command_line.exit_code == 0 ? stdout : stderr);
    return command_line.exit_code;
  }
  if (const std::optional<std::string> problem =
          display_problem(command_line.platform, command_line.x_display))
    return refuse(program_name, *problem);

  // QApplication keeps argc and argv for as long as it lives, and takes its
  // own options out of them.
  QApplication application(argc, argv);
  if (!fonts_available())
    return refuse(program_name,
                  "не найдено ни одного шрифта, текст окна нельзя показать "
                  "(no fonts found: the window's text cannot be shown)");
  QApplication::setApplicationName(from_utf8(project.name));
  QApplication::setApplicationVersion(from_utf8(project.version));
  QApplication::setDesktopFileName(from_utf8(project.desktop_file_name));
  // No display name is set: X would add it to every window title.
  const QIcon icon = icon_from_pictures(project.icon_pictures);
  QApplication::setWindowIcon(icon);

  const ErrorReporter reporter = message_box_reporter(from_utf8(project.title));
  const EventDelivery events(reporter);
  std::unique_ptr<Form> startup;
  try {
    startup = project.create_startup_form(QLocale::system(), events);
  } catch (const RuntimeError& error) {
    reporter(error);
    return error_exit_code;
  }
  startup->setWindowIcon(icon);
  startup->show();
  return QApplication::exec();
}

}  // namespace runtime::forms
