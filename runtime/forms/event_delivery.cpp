#include "runtime/forms/event_delivery.h"

#include <QApplication>
#include <QMessageBox>
#include <utility>

#include "runtime/core/fp_flags.h"
#include "runtime/forms/exit_codes.h"
#include "runtime/forms/qt_text.h"

namespace runtime::forms {

ErrorReporter message_box_reporter(const QString& program_title) {
  return [program_title](const RuntimeError& error) {
    const QString text = QStringLiteral("Ошибка выполнения %1:\n\n%2")
                             .arg(error.number())
                             .arg(from_utf8(error.description()));
    QMessageBox box(QMessageBox::Critical, program_title, text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    // The button is named here rather than taken from Qt's translations, so the
    // report speaks the interface's language whatever the user's locale.
    box.addButton(QStringLiteral("ОК"), QMessageBox::AcceptRole);
    box.exec();
  };
}

EventDelivery::EventDelivery(ErrorReporter reporter) : reporter_(std::move(reporter)) {
}

void EventDelivery::deliver(const std::function<void()>& handler) const noexcept {
  clear_floating_point_flags();
  try {
    handler();
  } catch (const RuntimeError& error) {
    reporter_(error);
    QCoreApplication::exit(error_exit_code);
  }
}

}  // namespace runtime::forms
