// run_program on the Windows API: the command line, the window, the
// message loop, and a run-time error's message box. Nothing here
// guards the start as the Qt build's start does: Windows has no display to
// lose, no resource limits that a start meets, and its fonts are its own.

#include "runtime/forms/program.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "runtime/forms/win/command_line.h"
#include "runtime/forms/win/form.h"
#include "runtime/forms/win/wide_text.h"

namespace runtime::forms {
namespace {

// The system's text for one of its error codes, in UTF-8, without the line
// break the system ends it with.
std::string system_error_text(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length == 0 ? L"error " + std::to_wstring(error) : text;
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r'))
    message.pop_back();
  return win::utf8_from_wide(message);
}

// Where the answer to the command line goes: the standard stream the program
// was given, where it was started with one, as from a console with its
// output redirected; else the console of the process that started it, as a
// command prompt; else nowhere, as when it was started from Explorer. A
// program of the GUI subsystem has no console of its own.
HANDLE answer_stream(DWORD standard_stream) {
  HANDLE stream = GetStdHandle(standard_stream);
  if (stream != nullptr && stream != INVALID_HANDLE_VALUE) return stream;
  if (AttachConsole(ATTACH_PARENT_PROCESS) == 0 && GetLastError() != ERROR_ACCESS_DENIED)
    return nullptr;
  stream = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
  return stream == INVALID_HANDLE_VALUE ? nullptr : stream;
}

// Writes UTF-8 text: to a console in UTF-16, which shows its Cyrillic
// whatever the console's code page, and to a file or pipe as it is.
bool write_text(HANDLE stream, std::string_view text) {
  DWORD mode = 0;
  DWORD written = 0;
  if (GetConsoleMode(stream, &mode) != 0) {
    const std::wstring wide = win::wide_from_utf8(text);
    return WriteConsoleW(stream, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) !=
               0 &&
           written == wide.size();
  }
  return WriteFile(stream, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0 &&
         written == text.size();
}

// Writes "PROGRAM: LINE" on the standard error stream, where there is one.
void write_program_line(std::string_view program_name, std::string_view line) {
  if (HANDLE stream = answer_stream(STD_ERROR_HANDLE))
    write_text(stream, std::string(program_name) + ": " + std::string(line) + "\n");
}

// Writes the answer to a command line, and says in one line on the standard
// error stream when it could not, as on a full disk. Returns the exit code.
int answer(std::string_view program_name, const win::CommandLine& command_line) {
  const bool to_output = command_line.exit_code == 0;
  HANDLE stream = answer_stream(to_output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  // Started without a console, the program has nobody to answer.
  if (stream == nullptr || write_text(stream, command_line.text)) return command_line.exit_code;
  const DWORD error = GetLastError();
  if (to_output)
    write_program_line(program_name,
                       "не удаётся записать в стандартный вывод (cannot write to the standard "
                       "output: " +
                           system_error_text(error) + ")");
  return error_exit_code;
}

// The user's decimal separator, in UTF-8; the system allows three
// characters at most.
std::string decimal_separator() {
  wchar_t separator[4] = {};
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 4) == 0) return ".";
  return win::utf8_from_wide(separator);
}

// Shows a message box in the system's visual style, with the buttons of
// Common Controls 6, which the executable's second manifest asks for. That
// manifest is active only while the box is up: in the process's own, it
// would load Common Controls at every start, for a box that few runs show.
// Without it, as in a test's executable, the box has the classic style.
int show_message_box(HWND owner, const std::wstring& text, const std::wstring& title, UINT style) {
  ACTCTXW description{};
  description.cbSize = sizeof description;
  description.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
  description.hModule = GetModuleHandleW(nullptr);
  description.lpResourceName = ISOLATIONAWARE_NOSTATICIMPORT_MANIFEST_RESOURCE_ID;
  HANDLE context = CreateActCtxW(&description);
  ULONG_PTR cookie = 0;
  const bool active = context != INVALID_HANDLE_VALUE && ActivateActCtx(context, &cookie) != 0;
  const int answer = MessageBoxW(owner, text.c_str(), title.c_str(), style);
  if (active) DeactivateActCtx(0, cookie);
  if (context != INVALID_HANDLE_VALUE) ReleaseActCtx(context);
  return answer;
}

// The program's title, for the report of an exception that nothing caught,
// which std::terminate may call on any thread.
std::wstring terminating_title;

// Ends the process after telling the user, as nothing should be thrown past
// the event delivery but an allocation can fail anywhere. No destructor runs,
// as the exception may have left a window half way through a change.
[[noreturn]] void end_on_exception() {
  std::wstring text = L"непредвиденная ошибка (unexpected error)";
  try {
    if (const std::exception_ptr exception = std::current_exception())
      std::rethrow_exception(exception);
  } catch (const std::bad_alloc&) {
    text = L"не хватает памяти (out of memory)";
  } catch (const std::exception& error) {
    text = L"непредвиденная ошибка (unexpected error: " + win::wide_from_utf8(error.what()) + L")";
  } catch (...) {
    text = L"непредвиденная ошибка (unexpected error)";
  }
  show_message_box(nullptr, text, terminating_title, MB_OK | MB_ICONERROR);
  std::_Exit(error_exit_code);
}

// The default report: a modal message box over the window, titled with the
// program's title, giving the error's number and description.
ErrorReporter message_box_reporter(std::wstring title, const std::unique_ptr<win::Form>& owner) {
  return [title = std::move(title), &owner](const RuntimeError& error) {
    show_message_box(owner ? owner->window() : nullptr,
                     win::wide_from_utf8(error_report_text(error)), title, MB_OK | MB_ICONERROR);
  };
}

// Runs the messages of the thread until the run ends, and returns its exit
// code: the one end_run gave, or 0 once the window was closed.
int run_message_loop(win::Form& form) {
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (form.window() != nullptr && form.handle_dialog_key(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

}  // namespace

int run_program(const ProjectDescription& project, int argc, char** argv) {
  terminating_title = win::wide_from_utf8(project.title);
  std::set_terminate(end_on_exception);
  const win::CommandLine command_line =
      win::read_command_line(argc, argv, project.name, project.version, project.summary);
  if (command_line.answered) return answer(project.name, command_line);

  // The manifest makes the program aware of each monitor's DPI before it
  // starts; this does the same for an executable without it, and changes
  // nothing where the manifest has.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

  // The window outlives its code, which is destroyed first.
  std::unique_ptr<win::Form> startup;
  const ErrorReporter reporter = message_box_reporter(terminating_title, startup);
  const EventDelivery events(reporter, [](int exit_code) { PostQuitMessage(exit_code); });
  std::unique_ptr<FormCode> startup_code;
  try {
    startup = std::make_unique<win::Form>(project.startup_design, events);
    startup_code = project.create_startup_form(*startup, decimal_separator());
  } catch (const RuntimeError& error) {
    reporter(error);
    return error_exit_code;
  }
  startup->show(SW_SHOWDEFAULT);
  const int exit_code = run_message_loop(*startup);
  startup_code.reset();
  startup.reset();
  return exit_code;
}

}  // namespace runtime::forms
