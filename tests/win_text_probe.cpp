// Reads a running program's window as another process on the same desktop
// reads it, through the window messages every Windows control answers, for
// the Windows window test, which runs it under Wine beside the program. It
// reads texts, never pixels: the test takes those from the X server.
//
// Usage: win_text_probe [--client | --focus | --colours | --message-box TITLE |
//                        --modules TITLE | --dpi-changed DPI]
//   (no option)   the child windows of the top-level window titled "Form1",
//                 one a line: the class name, a tab, and the text WM_GETTEXT
//                 gives, in UTF-8;
//   --client      that window's client area: "WIDTH HEIGHT LEFT TOP", its
//                 size and where its top left corner is on the screen, which
//                 is where the X server shows it;
//   --focus       the child that has the keyboard focus, as a line above;
//   --colours     the system colours 20, 23 and 24 (button highlight, info
//                 text, info background) as "INDEX RED GREEN BLUE" lines,
//                 which the design's system colours are drawn in;
//   --message-box the top-level dialog (class #32770) titled TITLE: its
//                 children, as for Form1;
//   --modules     the file of each module loaded in the process of the
//                 top-level window titled TITLE, one a line, in UTF-8;
//   --dpi-changed sends Form1 WM_DPICHANGED, as the system does when the
//                 window moves to a monitor of DPI, which Wine never does:
//                 the rectangle the system suggests, in the window's
//                 process, keeps its place and frame and scales its client
//                 area from 96 dpi, to the nearest pixel.
// Ends with 0, or with 1 where there is no such window, and 2 on a usage
// error. Messages to the program wait five seconds at the most for it, so a
// program that hangs fails the test rather than stalling it.

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size,
                      nullptr, nullptr);
  return result;
}

constexpr UINT patience_ms = 5000;

// The window's text as WM_GETTEXT gives it to another process.
std::wstring text_of(HWND window) {
  DWORD_PTR length = 0;
  if (SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, patience_ms, &length) ==
      0)
    return L"(no answer)";
  std::vector<wchar_t> buffer(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (SendMessageTimeoutW(window, WM_GETTEXT, buffer.size(),
                          reinterpret_cast<LPARAM>(buffer.data()), SMTO_ABORTIFHUNG, patience_ms,
                          &copied) == 0)
    return L"(no answer)";
  return std::wstring(buffer.data(), copied);
}

std::wstring class_of(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

void print_control(HWND window) {
  std::printf("%s\t%s\n", utf8(class_of(window)).c_str(), utf8(text_of(window)).c_str());
}

BOOL CALLBACK print_child(HWND child, LPARAM) {
  print_control(child);
  return TRUE;
}

int print_children(HWND window) {
  EnumChildWindows(window, print_child, 0);
  return 0;
}

int print_client_size(HWND window) {
  RECT client{};
  POINT origin{0, 0};
  if (GetClientRect(window, &client) == 0 || ClientToScreen(window, &origin) == 0) return 1;
  std::printf("%ld %ld %ld %ld\n", client.right - client.left, client.bottom - client.top, origin.x,
              origin.y);
  return 0;
}

int print_focus(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) == 0 ||
      info.hwndFocus == nullptr)
    return 1;
  print_control(info.hwndFocus);
  return 0;
}

int print_colours() {
  for (const int index : {COLOR_BTNHIGHLIGHT, COLOR_INFOTEXT, COLOR_INFOBK}) {
    const COLORREF colour = GetSysColor(index);
    std::printf("%d %u %u %u\n", index, GetRValue(colour), GetGValue(colour), GetBValue(colour));
  }
  return 0;
}

int print_modules(HWND window) {
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process_id);
  if (process == nullptr) return 1;
  std::vector<HMODULE> modules(256);
  DWORD needed = 0;
  while (EnumProcessModules(process, modules.data(),
                            static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &needed) != 0 &&
         needed > modules.size() * sizeof(HMODULE))
    modules.resize(needed / sizeof(HMODULE));
  modules.resize(needed / sizeof(HMODULE));
  for (HMODULE module : modules) {
    wchar_t file[MAX_PATH] = {};
    if (GetModuleFileNameExW(process, module, file, MAX_PATH) != 0)
      std::printf("%s\n", utf8(file).c_str());
  }
  CloseHandle(process);
  return modules.empty() ? 1 : 0;
}

int send_dpi_changed(HWND window, int dpi) {
  RECT frame{};
  RECT client{};
  if (GetWindowRect(window, &frame) == 0 || GetClientRect(window, &client) == 0) return 1;
  const auto scaled = [&](LONG pixels) { return static_cast<LONG>((pixels * dpi + 48) / 96); };
  const RECT suggested{frame.left, frame.top, frame.right + scaled(client.right) - client.right,
                       frame.bottom + scaled(client.bottom) - client.bottom};
  // The message carries a pointer, which the system does not carry over to
  // another process: the rectangle is written into the window's own.
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, process_id);
  if (process == nullptr) return 1;
  void* place =
      VirtualAllocEx(process, nullptr, sizeof suggested, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  DWORD_PTR result = 0;
  const bool sent =
      place != nullptr &&
      WriteProcessMemory(process, place, &suggested, sizeof suggested, nullptr) != 0 &&
      SendMessageTimeoutW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                          reinterpret_cast<LPARAM>(place), SMTO_ABORTIFHUNG, patience_ms,
                          &result) != 0;
  if (place != nullptr) VirtualFreeEx(process, place, 0, MEM_RELEASE);
  CloseHandle(process);
  return sent ? 0 : 1;
}

}  // namespace

// wmain, so that the title comes as the caller wrote it, not through the
// narrow code page, which may have no Cyrillic.
int wmain(int argc, wchar_t** argv) {
  // Sizes and places in the screen's own pixels, as the program, which is
  // DPI aware, sees them, not stretched for a program that is not.
  SetProcessDPIAware();
  const std::wstring option = argc > 1 ? argv[1] : L"";
  if (option == L"--colours") return print_colours();
  if (option == L"--message-box" || option == L"--modules") {
    if (argc != 3) return 2;
    if (option == L"--modules") {
      HWND window = FindWindowW(nullptr, argv[2]);
      return window == nullptr ? 1 : print_modules(window);
    }
    HWND dialog = FindWindowW(L"#32770", argv[2]);
    return dialog == nullptr ? 1 : print_children(dialog);
  }
  const bool dpi_changed = option == L"--dpi-changed" && argc == 3;
  if (!dpi_changed && (argc > 2 || (argc == 2 && option != L"--client" && option != L"--focus"))) {
    std::fputs(
        "usage: win_text_probe [--client | --focus | --colours | --message-box TITLE |\n"
        "                       --modules TITLE | --dpi-changed DPI]\n",
        stderr);
    return 2;
  }
  HWND form = FindWindowW(nullptr, L"Form1");
  if (form == nullptr) return 1;
  if (dpi_changed) return send_dpi_changed(form, _wtoi(argv[2]));
  if (option == L"--client") return print_client_size(form);
  if (option == L"--focus") return print_focus(form);
  return print_children(form);
}
