#include "runtime/forms/program.h"

#include <QApplication>
#include <QFontInfo>
#include <QIcon>
#include <QPixmap>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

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

// Qt 6.4's Wayland platform can deadlock as it shuts its connection down:
// its event thread waits for a read that the main thread, waiting for that
// thread to finish, never makes. The window is gone by then and the run's
// outcome known, so a shut-down that takes longer than this ends the process
// with that outcome. A shut-down that works takes a fraction of a second,
// even under the sanitizers on a loaded machine.
constexpr std::chrono::seconds shut_down_limit{10};

void end_by_force_if_shut_down_hangs(const std::string& program_name, int exit_code) {
  std::thread([program_name, exit_code] {
    std::this_thread::sleep_for(shut_down_limit);
    std::fprintf(stderr, "%s: %s\n", program_name.c_str(),
                 "завершение зависло, программа закрыта принудительно "
                 "(shutting down hung; the program was ended)");
    std::_Exit(exit_code);
  }).detach();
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
  const int exit_code = QApplication::exec();
  end_by_force_if_shut_down_hangs(program_name, exit_code);
  return exit_code;
}

}  // namespace runtime::forms
