#pragma once

#include <QLabel>
#include <QPalette>
#include <QRect>
#include <string_view>

namespace runtime::forms::qt {

// Static text, left-aligned from the top and wrapped at spaces within the
// label's width. Its accessible name is its caption, kept in step as the
// caption changes, so a screen reader reads what the label shows.
class Label final : public QLabel {
 public:
  explicit Label(QWidget* parent);

  // caption is UTF-8.
  void set_caption(std::string_view caption);

  // Where the caption is laid out, and how, for a label of the given size.
  static QRect caption_area(const QSize& size);
  static constexpr int caption_flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
  // The palette roles it paints its background and its text with.
  static constexpr QPalette::ColorRole background_role = QPalette::Window;
  static constexpr QPalette::ColorRole text_role = QPalette::WindowText;
};

}  // namespace runtime::forms::qt
