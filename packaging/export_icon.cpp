// Writes one of the program's icon pictures as a PNG of a given size, for the
// desktop's icon theme. Larger sizes are scaled from the picture pixel by
// pixel, never smoothed, so the icon stays as crisp as it was drawn.
//
// Usage: export_icon INPUT.xpm SIZE OUTPUT.png

#include <QImage>
#include <QString>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s INPUT.xpm SIZE OUTPUT.png\n", argv[0]);
    return 2;
  }
  const QImage picture(QString::fromLocal8Bit(argv[1]));
  const int size = QString::fromLatin1(argv[2]).toInt();
  if (picture.isNull() || size <= 0) {
    std::fprintf(stderr, "%s: cannot read %s or bad size %s\n", argv[0], argv[1], argv[2]);
    return 1;
  }
  const QImage scaled = picture.convertToFormat(QImage::Format_ARGB32)
                            .scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  if (!scaled.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[3]);
    return 1;
  }
  return 0;
}
