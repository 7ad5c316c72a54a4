#include "runtime/forms/program.h"

#include <QApplication>
#include <QFontInfo>
#include <QIcon>
#include <QPixmap>
#include <cstdio>
#include <string>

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

int run_program(const ProjectDescription& project) {
  const std::string program_name(project.name);
  if (const std::optional<std::string> problem = display_problem())
    return refuse(program_name, *problem);

  // QApplication keeps argc and argv for as long as it lives.
  std::string argument_zero = program_name;
  int argument_count = 1;
  char* arguments[] = {argument_zero.data(), nullptr};
  QApplication application(argument_count, arguments);
  if (!fonts_available())
    return refuse(program_name,
                  "не найдено ни одного шрифта, текст окна нельзя показать "
                  "(no fonts found: the window's text cannot be shown)");
  QApplication::setApplicationName(from_utf8(project.name));
  QApplication::setApplicationVersion(from_utf8(project.version));
  QApplication::setDesktopFileName(from_utf8(project.desktop_file_name));
  // No display name is set: X would add it to every window title.
  // Set once for every window: the start-up window and each report have no
  // icon of their own, and so show the application's.
  QApplication::setWindowIcon(icon_from_pictures(project.icon_pictures));

  const ErrorReporter reporter = message_box_reporter(from_utf8(project.title));
  const EventDelivery events(reporter);
  std::unique_ptr<Form> startup;
  try {
    startup = project.create_startup_form(QLocale::system(), events);
  } catch (const RuntimeError& error) {
    reporter(error);
    return error_exit_code;
  }
  startup->show();
  return QApplication::exec();
}

}  // namespace runtime::forms
