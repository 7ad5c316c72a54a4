#include "runtime/forms/qt/button.h"

#include <qdrawutil.h>

#include <QPainter>

#include "runtime/forms/qt/qt_text.h"

namespace runtime::forms::qt {
namespace {

// The bevel is two pixels deep on every side. The focus frame runs along the
// first pixels of the face, and the caption keeps one pixel clear of it: the
// caption area is as wide as a narrow button allows.
constexpr int focus_frame_inset = 2;
constexpr int caption_inset = 3;

}  // namespace

Button::Button(QWidget* parent) : QPushButton(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // An auto-default button answers Enter and Return as well as Space.
  setAutoDefault(true);
}

void Button::set_caption(std::string_view caption) {
  const QString text = from_utf8(caption);
  setText(text);
  setAccessibleName(text);
}

QRect Button::caption_area(const QSize& size) {
  return QRect(QPoint(0, 0), size)
      .adjusted(caption_inset, caption_inset, -caption_inset, -caption_inset);
}

void Button::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QBrush face = palette().brush(QPalette::Button);
  // Raised while up, sunken while held down by the mouse or the Space key.
  qDrawWinButton(&painter, rect(), palette(), isDown(), &face);

  painter.setPen(palette().color(QPalette::ButtonText));
  painter.drawText(caption_area(size()), caption_flags, text());

  if (hasFocus()) {
    // Dotted, in the text colour, as the classic focus rectangle is: it shows
    // on any face colour the caption itself is readable on.
    painter.setPen(QPen(palette().color(QPalette::ButtonText), 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(focus_frame_inset, focus_frame_inset, -focus_frame_inset - 1,
                                     -focus_frame_inset - 1));
  }
}

}  // namespace runtime::forms::qt
