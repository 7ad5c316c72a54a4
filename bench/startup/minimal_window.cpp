// The least a Qt Widgets program can do to show what Form1 shows: a window of
// the same size and title with two labels and a button of the same texts,
// places and sizes, and nothing more: no colours of its own, no icon, no font
// fitted to the captions, no check of the display first. The start-up
// benchmark runs it beside the program to see what the program's own work
// costs on top of Qt's.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Form1"));
  window.resize(312, 117);

  QLabel heading(QStringLiteral("Сумма бесконечного ряда"), &window);
  heading.setWordWrap(true);
  heading.setGeometry(8, 40, 81, 41);
  QLabel result(&window);
  result.setWordWrap(true);
  result.setGeometry(96, 40, 97, 41);
  QPushButton button(QStringLiteral("Вычислить"), &window);
  button.setGeometry(224, 32, 65, 49);

  window.show();
  return QApplication::exec();
}
