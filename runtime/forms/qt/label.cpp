#include "runtime/forms/qt/label.h"

#include "runtime/forms/qt/qt_text.h"

namespace runtime::forms::qt {

Label::Label(QWidget* parent) : QLabel(parent) {
  // QLabel adds the wrapping flag itself when word wrap is on.
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setWordWrap(true);
  setTextFormat(Qt::PlainText);
  setAutoFillBackground(true);
}

void Label::set_caption(std::string_view caption) {
  const QString text = from_utf8(caption);
  setText(text);
  setAccessibleName(text);
}

QRect Label::caption_area(const QSize& size) {
  return QRect(QPoint(0, 0), size);
}

}  // namespace runtime::forms::qt
