#include "runtime/forms/qt/form.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "runtime/core/error.h"
#include "runtime/forms/qt/colour.h"
#include "runtime/forms/qt/qt_text.h"
#include "runtime/start/start_limits.h"

namespace runtime::forms::qt {
namespace {

// The logical dots per inch at which the window's twips become its pixels:
// the screen's, by which Qt also turns the fonts' points into pixels. Where
// Qt scales the window, as by QT_SCALE_FACTOR or Xft.dpi 192, Qt 6.4 and
// 6.8 give 96 and scale the pixels themselves; with that scaling off, a
// screen of Xft.dpi 192 gives 192. A platform without a screen, such as
// linuxfb without a framebuffer, counts as the reference 96.
struct Density {
  double horizontal;
  double vertical;
};

Density logical_density(const QWidget& window) {
  const QScreen* screen = window.screen();
  if (screen == nullptr) return {.horizontal = 96, .vertical = 96};
  return {.horizontal = screen->logicalDotsPerInchX(), .vertical = screen->logicalDotsPerInchY()};
}

QRect pixel_geometry(const ControlDesign& design, const Density& density) {
  return QRect(pixels_from_twips(design.left, density.horizontal),
               pixels_from_twips(design.top, density.vertical),
               pixels_from_twips(design.width, density.horizontal),
               pixels_from_twips(design.height, density.vertical));
}

// Sets the two colours a widget paints with. The colours are resolved against
// the desktop palette for the widget's class, not the window's, so that a
// control's standard colours are the desktop's and never the window's own.
void set_colours(QWidget& widget, const Colour& background, const Colour& text,
                 QPalette::ColorRole background_role, QPalette::ColorRole text_role) {
  const QPalette desktop = QApplication::palette(&widget);
  const QColor background_colour = resolve(background, desktop, background_role);
  const QColor text_colour = qcolor_of(text_colour_to_paint(
      text, rgb_of(resolve(text, desktop, text_role)), background, rgb_of(background_colour)));
  QPalette palette = widget.palette();
  palette.setColor(background_role, background_colour);
  palette.setColor(text_role, text_colour);
  widget.setPalette(palette);
}

// A caption to be fitted: the text, and where and how its control lays it out.
struct CaptionPlace {
  QString text;
  QRect area;
  int flags;
};

bool fits(const QFontMetrics& metrics, const CaptionPlace& place) {
  // The laid-out text, wider than the area wherever a word does not fit.
  if (!place.area.contains(metrics.boundingRect(place.area, place.flags, place.text))) return false;
  // The ink of a word may reach past its advance.
  const QStringList words = place.text.split(u' ', Qt::SkipEmptyParts);
  return std::all_of(words.begin(), words.end(), [&](const QString& word) {
    return metrics.boundingRect(word).width() <= place.area.width();
  });
}

// Makes one control of the window from its design, and notes its caption
// for the font that all captions must fit.
template <typename Control>
Control* make_control(QWidget& window, const ControlDesign& design, const Density& density,
                      std::vector<CaptionPlace>& captions) {
  auto* control = new Control(&window);
  control->setObjectName(from_utf8(design.name));
  control->setGeometry(pixel_geometry(design, density));
  control->set_caption(design.caption);
  set_colours(*control, design.background, design.text, Control::background_role,
              Control::text_role);
  captions.push_back(
      {control->text(), Control::caption_area(control->size()), Control::caption_flags});
  return control;
}

bool all_fit(const QFontMetrics& metrics, const std::vector<CaptionPlace>& places) {
  return std::all_of(places.begin(), places.end(),
                     [&](const CaptionPlace& place) { return fits(metrics, place); });
}

// The share of the measured size above which some caption cannot fit: one of
// its words would be wider than its area, or one line taller. Text grows in
// step with the pixel size, give or take a pixel of rounding, so the measured
// size times this share is the largest size that may fit.
double largest_share(const QFontMetrics& metrics, const std::vector<CaptionPlace>& places) {
  double share = 1;
  for (const CaptionPlace& place : places) {
    share = std::min(share, static_cast<double>(place.area.height()) / metrics.height());
    for (const QString& word : place.text.split(u' ', Qt::SkipEmptyParts)) {
      const int width =
          std::max(metrics.boundingRect(word).width(), metrics.horizontalAdvance(word));
      if (width > 0) share = std::min(share, static_cast<double>(place.area.width()) / width);
    }
  }
  return share;
}

// The smallest readable caption in the window's own pixels, which the
// screen's scale turns into its pixels: 6 at a scale of 1, 3 at 2, 60 at 0.1.
// A scale that is not a positive number shows nothing at all, and
// run_program refuses it; here it counts as 1, as it does on a platform
// without a screen, such as linuxfb without a framebuffer.
int smallest_readable_size(const QWidget& window) {
  const QScreen* screen = window.screen();
  const double scale = screen == nullptr ? 1 : screen->devicePixelRatio();
  if (!(std::isfinite(scale) && scale > 0)) return start::smallest_readable_pixel_size;
  return static_cast<int>(
      std::min(std::ceil(start::smallest_readable_pixel_size / scale), double{QWIDGETSIZE_MAX}));
}

struct CaptionFont {
  QFont font;
  bool fits;
};

CaptionFont caption_font(const QFont& base, const std::vector<CaptionPlace>& places,
                         const QWidget& window) {
  // Every property counts as set on the window, so the captions keep the font
  // they were fitted in when the application's font changes later.
  QFont font = base;
  font.setResolveMask(QFont::AllPropertiesResolved);
  const int smallest = smallest_readable_size(window);
  const int base_size = QFontInfo(base).pixelSize();
  // A font too small to read is raised to the smallest that reads, as with a
  // desktop font of 2 points, under 3 pixels. Nothing is measured at a
  // size taller than a caption's area, such as the 60000 pixels of a scale
  // of 0.0001: that caption cannot fit.
  const bool too_tall = std::any_of(places.begin(), places.end(), [&](const CaptionPlace& place) {
    return !place.text.isEmpty() && place.area.height() < smallest;
  });
  if (too_tall) return {font, false};
  if (base_size < smallest) {
    font.setPixelSize(smallest);
    return {font, all_fit(QFontMetrics(font, &window), places)};
  }
  const QFontMetrics base_metrics(font, &window);
  if (all_fit(base_metrics, places)) return {font, true};
  // Each size measured costs a font of its own, so the size is worked out from
  // the one measurement rather than found by trying each size down from the
  // application's. Where the size worked out does not fit after all, as when
  // a caption wraps into more lines than its area holds, the sizes below it
  // are tried in turn. Captions that do not fit even at the smallest readable
  // size are shown at it rather than vanish into a smaller one.
  const int estimate =
      static_cast<int>(std::floor(base_size * largest_share(base_metrics, places)));
  for (int size = std::min(estimate, base_size - 1); size > smallest; --size) {
    font.setPixelSize(size);
    if (all_fit(QFontMetrics(font, &window), places)) return {font, true};
  }
  font.setPixelSize(smallest);
  return {font, all_fit(QFontMetrics(font, &window), places)};
}

bool draws(const QFontMetrics& metrics, const QString& text) {
  const QList<uint> characters = text.toUcs4();
  return std::all_of(characters.begin(), characters.end(), [&](uint character) {
    return QChar::isSpace(character) || metrics.inFontUcs4(character);
  });
}

// Qt's own accessible widget for a plain QWidget is a "filler", a part of
// some window; Qt gives the role of a window only to its main windows and
// dialogs.
QAccessibleInterface* form_accessible(const QString&, QObject* object) {
  if (auto* form = dynamic_cast<Form*>(object))
    return new QAccessibleWidget(form, QAccessible::Window);
  return nullptr;
}

}  // namespace

Form::Form(const WindowDesign& design, const EventDelivery& events) : events_(events) {
  const QString caption = from_utf8(design.caption);
  static const bool accessible_as_window = (QAccessible::installFactory(form_accessible), true);
  static_cast<void>(accessible_as_window);
  setObjectName(from_utf8(design.name));
  setWindowTitle(caption);
  setAccessibleName(caption);
  const Density density = logical_density(*this);
  resize(pixels_from_twips(design.client_width, density.horizontal),
         pixels_from_twips(design.client_height, density.vertical));
  set_colours(*this, design.background, design.text, QPalette::Window, QPalette::WindowText);
  setAutoFillBackground(true);

  std::vector<CaptionPlace> captions;
  std::vector<std::pair<int, QWidget*>> tab_order;
  for (const ControlDesign& control : design.controls) {
    // A second control of the same name could never be reached by it.
    if (controls_.contains(control.name)) raise_error(ErrorKind::call_failed, control.name);
    switch (control.kind) {
      case ControlKind::label:
        controls_.emplace(std::string(control.name),
                          make_control<Label>(*this, control, density, captions));
        break;
      case ControlKind::button: {
        Button* button = make_control<Button>(*this, control, density, captions);
        controls_.emplace(std::string(control.name), button);
        tab_order.emplace_back(control.tab_index, button);
        break;
      }
    }
  }

  const CaptionFont fitted = caption_font(QApplication::font(this), captions, *this);
  setFont(fitted.font);
  captions_fit_ = fitted.fits;
  const QFontMetrics metrics(font(), this);
  can_draw_its_texts_ = draws(metrics, caption) &&
                        std::all_of(captions.begin(), captions.end(),
                                    [&](const auto& place) { return draws(metrics, place.text); });

  std::stable_sort(tab_order.begin(), tab_order.end(),
                   [](const auto& left, const auto& right) { return left.first < right.first; });
  for (std::size_t i = 1; i < tab_order.size(); ++i)
    setTabOrder(tab_order[i - 1].second, tab_order[i].second);
  // Given before the window is shown, the focus goes to this control as the
  // window becomes active.
  if (!tab_order.empty()) tab_order.front().second->setFocus();
}

template <typename Widget>
Widget& Form::control(std::string_view name) {
  const auto found = controls_.find(name);
  if (found != controls_.end()) {
    if (Widget* const* widget = std::get_if<Widget*>(&found->second)) return **widget;
  }
  raise_error(ErrorKind::call_failed, name);
}

bool Form::can_draw_its_texts() const {
  return can_draw_its_texts_;
}

bool Form::captions_fit() const {
  return captions_fit_;
}

Label& Form::label(std::string_view name) {
  return control<Label>(name);
}

Button& Form::button(std::string_view name) {
  return control<Button>(name);
}

void Form::set_label_caption(std::string_view label_name, std::string_view caption) {
  label(label_name).set_caption(caption);
}

void Form::on_click(std::string_view button_name, std::function<void()> handler) {
  connect(&button(button_name), &QAbstractButton::clicked, this,
          [this, handler = std::move(handler)] { events_.deliver(handler); });
}

}  // namespace runtime::forms::qt
