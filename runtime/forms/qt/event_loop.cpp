#include "runtime/forms/qt/event_loop.h"

#include <QApplication>
#include <QMessageBox>
#include <utility>

#include "runtime/forms/qt/qt_text.h"

namespace runtime::forms::qt {

ErrorReporter message_box_reporter(std::string program_title) {
  return [title = std::move(program_title)](const RuntimeError& error) {
    QMessageBox box(QMessageBox::Critical, from_utf8(title), from_utf8(error_report_text(error)),
                    QMessageBox::NoButton, QApplication::activeWindow());
    // The button is named here rather than taken from Qt's translations, so the
    // report speaks the interface's language whatever the user's locale.
    box.addButton(QStringLiteral("ОК"), QMessageBox::AcceptRole);
    box.exec();
  };
}

void exit_event_loop(int exit_code) {
  QCoreApplication::exit(exit_code);
}

}  // namespace runtime::forms::qt
