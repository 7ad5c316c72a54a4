#pragma once

#include <QPalette>
#include <QPushButton>
#include <QRect>
#include <string_view>

namespace runtime::forms::qt {

// A push button in the graphical style: it paints its own face, bevel and
// focus frame instead of leaving them to the Qt style, so the face shows
// exactly its background colour (QPalette::Button) whatever the style, where
// Fusion, for one, would shade it into a gradient. Space and Enter press it
// while it has the focus.
class Button final : public QPushButton {
 public:
  explicit Button(QWidget* parent);

  // caption is UTF-8.
  void set_caption(std::string_view caption);

  // Where the caption is laid out, and how, for a button of the given size:
  // inside the two-pixel bevel and clear of the focus frame along its inner edge.
  static QRect caption_area(const QSize& size);
  static constexpr int caption_flags = Qt::AlignCenter | Qt::TextWordWrap;
  // The palette roles it paints its background and its text with.
  static constexpr QPalette::ColorRole background_role = QPalette::Button;
  static constexpr QPalette::ColorRole text_role = QPalette::ButtonText;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace runtime::forms::qt
