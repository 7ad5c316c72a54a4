// The least a Windows API program can do to show what Form1 shows: a window
// of the same client size and title with two labels and a button of the
// same texts, places and sizes, at 96 dpi, in the system's message font, as
// any program that shows its texts in the system's font sets it, aware of
// each monitor's DPI, as a program of today is and the program is, and
// nothing more: no colours of its own, no icon, no font fitted to the
// captions, no manifest. Without the font the controls would draw in the
// stock System font, a bitmap font that takes no glyph rendering at all,
// which no program with Form1's texts would show. The start-up benchmark
// (run, beside this file) times it beside the program under Wine, to see
// what the program's own work costs on top of the system's.

#include <windows.h>

namespace {

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w_parameter,
                                  LPARAM l_parameter) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, w_parameter, l_parameter);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  // What the program's manifest says, set as a program without one sets it.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = L"BareWindow";
  RegisterClassW(&window_class);

  constexpr DWORD style = WS_OVERLAPPEDWINDOW;
  RECT frame{0, 0, 312, 117};
  AdjustWindowRect(&frame, style, FALSE);
  HWND window = CreateWindowExW(0, L"BareWindow", L"Form1", style, CW_USEDEFAULT, CW_USEDEFAULT,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr,
                                nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  HWND controls[] = {
      CreateWindowExW(0, L"STATIC", L"Сумма бесконечного ряда", WS_CHILD | WS_VISIBLE, 8, 40, 81,
                      41, window, nullptr, instance, nullptr),
      CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 96, 40, 97, 41, window, nullptr,
                      instance, nullptr),
      CreateWindowExW(0, L"BUTTON", L"Вычислить",
                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 224, 32, 65, 49, window,
                      nullptr, instance, nullptr),
  };
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0);
  HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
  for (HWND control : controls)
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  ShowWindow(window, show);
  UpdateWindow(window);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (IsDialogMessageW(window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  DeleteObject(font);
  return static_cast<int>(message.wParam);
}
