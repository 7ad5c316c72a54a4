#include "runtime/forms/win/form.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "runtime/core/error.h"
#include "runtime/forms/colour.h"
#include "runtime/forms/win/wide_text.h"

namespace runtime::forms::win {
namespace {

// The smallest caption, in the screen's own pixels, that a user can read:
// at 6 pixels a lower-case letter of Tahoma or Segoe UI is 4 or 5 pixels
// high, with a pixel row for each stroke of "е" or "ш" and one between
// them. A caption whose font is smaller is raised to it.
constexpr int smallest_readable_height = 6;

// The bevel is two pixels deep on every side. The focus frame runs along the
// first pixels of the face, and the caption keeps one pixel clear of it.
constexpr int focus_frame_inset = 2;
constexpr int caption_inset = 3;

constexpr DWORD form_style = WS_OVERLAPPEDWINDOW;
constexpr DWORD form_extended_style = 0;
constexpr UINT label_text_flags = DT_LEFT | DT_WORDBREAK | DT_NOPREFIX;
constexpr UINT button_text_flags = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;

constexpr wchar_t form_class_name[] = L"runtime::forms::win::Form";

// Twips to pixels at a DPI, to the nearest pixel: 15 twips to a pixel at
// 96 dpi, as pixels_from_twips gives, and 10 at 144.
int pixels_at(int twips, int dpi) {
  const std::int64_t scaled = std::int64_t{twips} * dpi;
  const std::int64_t half = 720;
  return static_cast<int>((scaled >= 0 ? scaled + half : scaled - half) / 1440);
}

COLORREF colorref_of(Rgb colour) {
  return RGB(colour.red, colour.green, colour.blue);
}

Rgb rgb_of(COLORREF colour) {
  return {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
}

// The colour to paint with. A standard colour is the system colour of
// standard_index, the one the control itself would paint with; a desktop
// colour is the system colour of its own index, which colour.h gives as
// the Windows one.
COLORREF resolve(const Colour& colour, int standard_index) {
  struct Resolver {
    int standard_index;
    COLORREF operator()(Colour::Standard) const { return GetSysColor(standard_index); }
    COLORREF operator()(Rgb rgb) const { return colorref_of(rgb); }
    COLORREF operator()(SystemColour system) const { return GetSysColor(static_cast<int>(system)); }
  };
  return colour.visit(Resolver{standard_index});
}

struct PaintColours {
  COLORREF background;
  COLORREF text;
};

// The two colours a control paints with, from its design and the system
// colours its kind would paint with by default: the dialog face behind
// everything, the window text on labels and the form, the button text on
// buttons.
PaintColours paint_colours(const Colour& background, const Colour& text, ControlKind kind) {
  const COLORREF background_colour = resolve(background, COLOR_BTNFACE);
  const int text_index = kind == ControlKind::button ? COLOR_BTNTEXT : COLOR_WINDOWTEXT;
  const Rgb text_colour = text_colour_to_paint(text, rgb_of(resolve(text, text_index)), background,
                                               rgb_of(background_colour));
  return {background_colour, colorref_of(text_colour)};
}

// A caption to be fitted: the text, and the size and flags its control lays
// it out with.
struct CaptionPlace {
  std::wstring text;
  int width;
  int height;
  UINT flags;
};

CaptionPlace caption_place(const ControlDesign& design, int dpi) {
  const int width = pixels_at(design.width, dpi);
  const int height = pixels_at(design.height, dpi);
  switch (design.kind) {
    case ControlKind::label:
      return {wide_from_utf8(design.caption), width, height, label_text_flags};
    case ControlKind::button:
      return {wide_from_utf8(design.caption), width - 2 * caption_inset, height - 2 * caption_inset,
              button_text_flags};
  }
  __builtin_unreachable();
}

// Whether the caption, laid out as its control lays it out in the font
// selected into dc, stays inside its place. A word wider than the place
// widens the laid-out text, as DrawText measures it; each word is measured
// as well, as a word that runs past the edge may not widen it everywhere.
bool fits(HDC dc, const CaptionPlace& place) {
  if (place.text.empty()) return true;
  if (place.width <= 0 || place.height <= 0) return false;
  RECT laid_out{0, 0, place.width, place.height};
  DrawTextW(dc, place.text.data(), static_cast<int>(place.text.size()), &laid_out,
            place.flags | DT_CALCRECT);
  if (laid_out.right > place.width || laid_out.bottom > place.height) return false;
  std::size_t start = 0;
  while (start < place.text.size()) {
    std::size_t end = place.text.find(L' ', start);
    if (end == std::wstring::npos) end = place.text.size();
    SIZE word{};
    GetTextExtentPoint32W(dc, place.text.data() + start, static_cast<int>(end - start), &word);
    if (word.cx > place.width) return false;
    start = end + 1;
  }
  return true;
}

// A device context to measure texts in: a memory one, whose font gives the
// same widths and heights in pixels as on the screen, as the fonts are made
// at the window's DPI, and which the system makes without asking the
// display's driver, as the screen's own takes Wine a few milliseconds of
// the start.
HDC measuring_dc() {
  return CreateCompatibleDC(nullptr);
}

HFONT font_of_height(LOGFONTW font, int height) {
  // A negative height asks for the em, the characters without the leading.
  font.lfHeight = -height;
  return CreateFontIndirectW(&font);
}

bool all_fit(HFONT font, const std::vector<CaptionPlace>& places) {
  HDC dc = measuring_dc();
  const HGDIOBJ previous = SelectObject(dc, font);
  const bool fit = std::all_of(places.begin(), places.end(),
                               [&](const CaptionPlace& place) { return fits(dc, place); });
  SelectObject(dc, previous);
  DeleteDC(dc);
  return fit;
}

// The height of the em of a font as its LOGFONT states it: a negative
// lfHeight is the em itself, a positive one the cell, leading included.
int em_height(const LOGFONTW& font) {
  if (font.lfHeight < 0) return -font.lfHeight;
  HFONT measured = CreateFontIndirectW(&font);
  HDC dc = measuring_dc();
  const HGDIOBJ previous = SelectObject(dc, measured);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, previous);
  DeleteDC(dc);
  DeleteObject(measured);
  return static_cast<int>(metrics.tmHeight - metrics.tmInternalLeading);
}

struct CaptionFont {
  HFONT font;
  int height;
  bool fits;
};

// The captions' font: the message font of the system at dpi, or smaller
// until every caption fits; never smaller than the smallest readable
// height, to which a smaller message font is raised.
CaptionFont caption_font(const std::vector<CaptionPlace>& places, int dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0,
                             static_cast<UINT>(dpi));
  const LOGFONTW& base = metrics.lfMessageFont;
  const int base_height = std::max(em_height(base), smallest_readable_height);
  // Each height is tried down from the message font's; the captions' places
  // are a few lines high, so this takes a few measurements at most.
  for (int height = base_height; height > smallest_readable_height; --height) {
    HFONT font = font_of_height(base, height);
    if (all_fit(font, places)) return {font, height, true};
    DeleteObject(font);
  }
  HFONT font = font_of_height(base, smallest_readable_height);
  return {font, smallest_readable_height, all_fit(font, places)};
}

std::wstring window_text(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The first icon group of the executable's resources, as Explorer shows it.
struct IconName {
  std::wstring text;
  WORD number = 0;
  bool found = false;
};

BOOL CALLBACK take_first_icon(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found) {
  auto& icon = *reinterpret_cast<IconName*>(found);
  if (IS_INTRESOURCE(name))
    icon.number = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
  else
    icon.text = name;
  icon.found = true;
  return FALSE;
}

struct ExecutableIcons {
  HICON large = nullptr;
  HICON small = nullptr;
};

// The executable's icon at the sizes the system shows, the large one for
// Alt+Tab and the small one for the title bar and the taskbar; none for an
// executable without one. They are the class's, given to the system once,
// which the system keeps for the process's life.
ExecutableIcons executable_icons(HINSTANCE instance) {
  IconName name;
  EnumResourceNamesW(instance, RT_GROUP_ICON, take_first_icon, reinterpret_cast<LONG_PTR>(&name));
  if (!name.found) return {};
  const wchar_t* resource = name.text.empty() ? MAKEINTRESOURCEW(name.number) : name.text.c_str();
  const auto load = [&](int width, int height) {
    return static_cast<HICON>(LoadImageW(instance, resource, IMAGE_ICON, width, height, LR_SHARED));
  };
  return {load(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)),
          load(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON))};
}

// The window's size for the client area of the design at a DPI, in the
// system's frame.
SIZE frame_size(const WindowDesign& design, int dpi) {
  RECT frame{0, 0, pixels_at(design.client_width, dpi), pixels_at(design.client_height, dpi)};
  AdjustWindowRectExForDpi(&frame, form_style, FALSE, form_extended_style, static_cast<UINT>(dpi));
  return {frame.right - frame.left, frame.bottom - frame.top};
}

void register_form_class(HINSTANCE instance, WNDPROC procedure) {
  static const bool registered = [&] {
    WNDCLASSEXW form_class{};
    form_class.cbSize = sizeof form_class;
    form_class.lpfnWndProc = procedure;
    form_class.hInstance = instance;
    form_class.hCursor = static_cast<HCURSOR>(LoadImageW(
        nullptr, MAKEINTRESOURCEW(32512), IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    const ExecutableIcons icons = executable_icons(instance);
    form_class.hIcon = icons.large;
    form_class.hIconSm = icons.small;
    form_class.lpszClassName = form_class_name;
    return RegisterClassExW(&form_class) != 0;
  }();
  static_cast<void>(registered);
}

}  // namespace

Form::Form(const WindowDesign& design, const EventDelivery& events)
    : design_(design), events_(events) {
  // The tab order is the order of a window's children: the controls are made
  // in the design's tab order, the design's order where indices are equal.
  std::vector<const ControlDesign*> ordered;
  for (const ControlDesign& control : design.controls) {
    // A second control of the same name could never be reached by it.
    if (control_index_.contains(control.name)) raise_error(ErrorKind::call_failed, control.name);
    control_index_.emplace(std::string(control.name), 0);
    ordered.push_back(&control);
  }
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const ControlDesign* left, const ControlDesign* right) {
                     return left->tab_index < right->tab_index;
                   });

  HINSTANCE instance = GetModuleHandleW(nullptr);
  register_form_class(instance, window_procedure);
  const PaintColours colours = paint_colours(design.background, design.text, ControlKind::label);
  background_brush_ = CreateSolidBrush(colours.background);
  // The window is made at its size for the system's DPI, which is that of
  // the monitor it opens on but where that monitor has a DPI of its own;
  // only there is it sized once more. Its controls are made in their places.
  const int system_dpi = static_cast<int>(GetDpiForSystem());
  SIZE size = frame_size(design, system_dpi);
  CreateWindowExW(form_extended_style, form_class_name, wide_from_utf8(design.caption).c_str(),
                  form_style, CW_USEDEFAULT, CW_USEDEFAULT, size.cx, size.cy, nullptr, nullptr,
                  instance, this);
  if (window_ == nullptr) raise_error(ErrorKind::call_failed, design.name);
  dpi_ = static_cast<int>(GetDpiForWindow(window_));
  if (dpi_ != system_dpi) {
    size = frame_size(design, dpi_);
    SetWindowPos(window_, nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  controls_.reserve(ordered.size());
  for (const ControlDesign* control : ordered) {
    const PaintColours paint = paint_colours(control->background, control->text, control->kind);
    const bool button = control->kind == ControlKind::button;
    const DWORD style = WS_CHILD | WS_VISIBLE |
                        (button ? DWORD{WS_TABSTOP | BS_OWNERDRAW} : DWORD{SS_LEFT | SS_NOPREFIX});
    const int id = static_cast<int>(controls_.size()) + 1;
    HWND child =
        CreateWindowExW(0, button ? L"BUTTON" : L"STATIC", wide_from_utf8(control->caption).c_str(),
                        style, pixels_at(control->left, dpi_), pixels_at(control->top, dpi_),
                        pixels_at(control->width, dpi_), pixels_at(control->height, dpi_), window_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (child == nullptr) raise_error(ErrorKind::call_failed, control->name);
    control_index_[std::string(control->name)] = controls_.size();
    controls_.push_back(
        {control, child, paint.background, paint.text, CreateSolidBrush(paint.background), {}});
  }
  fit_captions();
}

Form::~Form() {
  if (window_ != nullptr) {
    // The window goes with its owner, not by the user: the run is ended by
    // whoever ends it, not by this.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  for (Control& control : controls_)
    DeleteObject(control.background_brush);
  DeleteObject(background_brush_);
  if (caption_font_ != nullptr) DeleteObject(caption_font_);
}

void Form::show(int show_command) {
  ShowWindow(window_, show_command);
  UpdateWindow(window_);
  const auto first = std::find_if(controls_.begin(), controls_.end(), [](const Control& control) {
    return control.design->kind == ControlKind::button;
  });
  if (first != controls_.end()) {
    last_focus_ = first->window;
    SetFocus(first->window);
  }
}

bool Form::handle_dialog_key(MSG& message) {
  return IsDialogMessageW(window_, &message) != 0;
}

void Form::lay_out(int dpi) {
  dpi_ = dpi;
  for (const Control& control : controls_) {
    const ControlDesign& design = *control.design;
    SetWindowPos(control.window, nullptr, pixels_at(design.left, dpi), pixels_at(design.top, dpi),
                 pixels_at(design.width, dpi), pixels_at(design.height, dpi),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  fit_captions();
}

void Form::fit_captions() {
  std::vector<CaptionPlace> places;
  places.reserve(controls_.size());
  for (const Control& control : controls_)
    places.push_back(caption_place(*control.design, dpi_));
  const CaptionFont fitted = caption_font(places, dpi_);
  for (const Control& control : controls_)
    SendMessageW(control.window, WM_SETFONT, reinterpret_cast<WPARAM>(fitted.font), TRUE);
  if (caption_font_ != nullptr) DeleteObject(caption_font_);
  caption_font_ = fitted.font;
  caption_font_height_ = fitted.height;
  captions_fit_ = fitted.fits;
}

Form::Control* Form::control_of(HWND window) {
  const auto found = std::find_if(controls_.begin(), controls_.end(),
                                  [&](const Control& control) { return control.window == window; });
  return found == controls_.end() ? nullptr : &*found;
}

Form::Control& Form::control(std::string_view name, ControlKind kind) {
  const auto found = control_index_.find(name);
  if (found != control_index_.end() && controls_[found->second].design->kind == kind)
    return controls_[found->second];
  raise_error(ErrorKind::call_failed, name);
}

void Form::set_label_caption(std::string_view label_name, std::string_view caption) {
  SetWindowTextW(control(label_name, ControlKind::label).window, wide_from_utf8(caption).c_str());
}

void Form::on_click(std::string_view button_name, std::function<void()> handler) {
  Control& button = control(button_name, ControlKind::button);
  if (!button.click) {
    button.click = std::move(handler);
    return;
  }
  // Every handler given runs, in the order given, as Qt runs the slots of one
  // signal.
  button.click = [first = std::move(button.click), second = std::move(handler)] {
    first();
    second();
  };
}

void Form::draw_button(const DRAWITEMSTRUCT& item) const {
  const auto found = std::find_if(controls_.begin(), controls_.end(), [&](const Control& control) {
    return control.window == item.hwndItem;
  });
  if (found == controls_.end()) return;
  HDC dc = item.hDC;
  RECT face = item.rcItem;
  FillRect(dc, &face, found->background_brush);
  // Raised while up, sunken while held down by the mouse or the Space key.
  DrawEdge(dc, &face, (item.itemState & ODS_SELECTED) != 0 ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);

  const std::wstring caption = window_text(item.hwndItem);
  const HGDIOBJ previous_font = SelectObject(dc, caption_font_);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, found->text);
  RECT area = item.rcItem;
  InflateRect(&area, -caption_inset, -caption_inset);
  // DrawText centres one line only: the wrapped lines are centred as a
  // block, from their measured height.
  RECT measured = area;
  DrawTextW(dc, caption.data(), static_cast<int>(caption.size()), &measured,
            button_text_flags | DT_CALCRECT);
  const int spare = (area.bottom - area.top) - (measured.bottom - measured.top);
  if (spare > 0) area.top += spare / 2;
  DrawTextW(dc, caption.data(), static_cast<int>(caption.size()), &area, button_text_flags);
  SelectObject(dc, previous_font);

  if ((item.itemState & ODS_FOCUS) != 0) {
    RECT focus = item.rcItem;
    InflateRect(&focus, -focus_frame_inset, -focus_frame_inset);
    // Dotted, as the system's focus frame always is; drawn inverted, it
    // shows on any face colour.
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    DrawFocusRect(dc, &focus);
  }
}

LRESULT CALLBACK Form::window_procedure(HWND window, UINT message, WPARAM w_parameter,
                                        LPARAM l_parameter) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<Form*>(reinterpret_cast<CREATESTRUCTW*>(l_parameter)->lpCreateParams);
    form->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr) return DefWindowProcW(window, message, w_parameter, l_parameter);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    form->window_ = nullptr;
    return DefWindowProcW(window, message, w_parameter, l_parameter);
  }
  return form->handle(message, w_parameter, l_parameter);
}

LRESULT Form::handle(UINT message, WPARAM w_parameter, LPARAM l_parameter) {
  switch (message) {
    case WM_ERASEBKGND: {
      RECT client{};
      GetClientRect(window_, &client);
      FillRect(reinterpret_cast<HDC>(w_parameter), &client, background_brush_);
      return 1;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      if (const Control* control = control_of(reinterpret_cast<HWND>(l_parameter))) {
        HDC dc = reinterpret_cast<HDC>(w_parameter);
        SetTextColor(dc, control->text);
        SetBkColor(dc, control->background);
        return reinterpret_cast<LRESULT>(control->background_brush);
      }
      break;
    case WM_DRAWITEM:
      draw_button(*reinterpret_cast<const DRAWITEMSTRUCT*>(l_parameter));
      return TRUE;
    case WM_COMMAND: {
      // An owner-drawn button reports the second click of a double click
      // as a double click; to the user, it is another press.
      const WORD code = HIWORD(w_parameter);
      if (code != BN_CLICKED && code != BN_DOUBLECLICKED) break;
      const Control* control = control_of(reinterpret_cast<HWND>(l_parameter));
      if (control == nullptr || !control->click) return 0;
      // The handler may end the run, but never this window: the copy keeps
      // the handler alive while it runs whatever on_click does meanwhile.
      const std::function<void()> click = control->click;
      events_.deliver(click);
      return 0;
    }
    case DM_GETDEFID: {
      // Enter presses the first button, as the dialog keys ask the window
      // for its default button.
      const auto first = std::find_if(
          controls_.begin(), controls_.end(),
          [](const Control& control) { return control.design->kind == ControlKind::button; });
      if (first == controls_.end()) return 0;
      return MAKELRESULT(GetDlgCtrlID(first->window), DC_HASDEFID);
    }
    case WM_ACTIVATE:
      // The focus leaves with the window and comes back to the control that
      // had it, as in a dialog, rather than to the window itself.
      if (LOWORD(w_parameter) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(window_, focus)) last_focus_ = focus;
      } else if (last_focus_ != nullptr) {
        SetFocus(last_focus_);
      }
      return 0;
    case WM_SETFOCUS:
      if (last_focus_ != nullptr) SetFocus(last_focus_);
      return 0;
    case WM_DPICHANGED: {
      // The rectangle the system suggests keeps the window's size in the
      // new DPI's pixels and its place on the monitor it moved to.
      const RECT& suggested = *reinterpret_cast<const RECT*>(l_parameter);
      SetWindowPos(window_, nullptr, suggested.left, suggested.top,
                   suggested.right - suggested.left, suggested.bottom - suggested.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      lay_out(HIWORD(w_parameter));
      return 0;
    }
    case WM_DESTROY:
      // The user closed the window, which ends the run as Qt's run ends
      // with its last window.
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, w_parameter, l_parameter);
}

}  // namespace runtime::forms::win
