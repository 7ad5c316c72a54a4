#include "runtime/forms/label.h"

namespace runtime::forms {

Label::Label(QWidget* parent) : QLabel(parent) {
  // QLabel adds the wrapping flag itself when word wrap is on.
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setWordWrap(true);
  setTextFormat(Qt::PlainText);
  setAutoFillBackground(true);
}

void Label::set_caption(std::string_view caption) {
  const QString text = QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
  setText(text);
  setAccessibleName(text);
}

QRect Label::caption_area(const QSize& size) {
  return QRect(QPoint(0, 0), size);
}

}  // namespace runtime::forms
