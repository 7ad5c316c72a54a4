// Writes the program's icon pictures in the forms a desktop reads them: a PNG
// of one size for an icon theme, or a Windows icon file holding several sizes
// for the executable's resource. Larger sizes are scaled from a picture pixel
// by pixel, never smoothed, so the icon stays as crisp as it was drawn.
//
// Usage: export_icon OUTPUT.png SIZE:INPUT.xpm
//        export_icon OUTPUT.ico SIZE:INPUT.xpm [SIZE:INPUT.xpm...]

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QImage>
#include <QSaveFile>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

// One image to write: a picture scaled to a square of the given size.
std::optional<QImage> read_picture(const QString& argument) {
  // The size comes first, so a path that has a colon of its own (a Windows
  // drive letter) stays whole.
  const qsizetype colon = argument.indexOf(u':');
  if (colon <= 0) return std::nullopt;
  bool is_number = false;
  const int size = argument.first(colon).toInt(&is_number);
  // 256 is the largest size an icon file can record.
  if (!is_number || size <= 0 || size > 256) return std::nullopt;
  const QImage picture(argument.sliced(colon + 1));
  if (picture.isNull()) return std::nullopt;
  return picture.convertToFormat(QImage::Format_ARGB32)
      .scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QByteArray png_data(const QImage& image) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return data;
}

// A Windows icon file: a header, a directory entry for each image, then the
// images. Each image is stored as a PNG, which Windows has read inside icon
// files since Vista, so transparency is kept exactly as drawn and no bitmap
// encoding with its separate transparency mask is needed.
QByteArray icon_file(const std::vector<QImage>& images, const std::vector<QByteArray>& encoded) {
  QByteArray file;
  QDataStream out(&file, QIODevice::WriteOnly);
  out.setByteOrder(QDataStream::LittleEndian);
  constexpr quint16 reserved = 0;
  constexpr quint16 icon_type = 1;
  out << reserved << icon_type << static_cast<quint16>(images.size());
  constexpr quint32 header_size = 6;
  constexpr quint32 entry_size = 16;
  quint32 offset = header_size + entry_size * static_cast<quint32>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    // A width or height of 256 is recorded as 0.
    const auto dimension = [](int pixels) {
      return static_cast<quint8>(pixels == 256 ? 0 : pixels);
    };
    const auto size = static_cast<quint32>(encoded[i].size());
    constexpr quint8 no_palette = 0;
    constexpr quint8 reserved_byte = 0;
    constexpr quint16 planes = 1;
    constexpr quint16 bits_per_pixel = 32;
    out << dimension(images[i].width()) << dimension(images[i].height()) << no_palette
        << reserved_byte << planes << bits_per_pixel << size << offset;
    offset += size;
  }
  for (const QByteArray& data : encoded)
    out.writeRawData(data.constData(), static_cast<int>(data.size()));
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  const bool to_icon_file = output.endsWith(QStringLiteral(".ico"));
  const bool to_png = output.endsWith(QStringLiteral(".png"));
  if (!(to_icon_file && argc >= 3) && !(to_png && argc == 3)) {
    std::fprintf(stderr,
                 "usage: %s OUTPUT.png SIZE:INPUT.xpm\n"
                 "       %s OUTPUT.ico SIZE:INPUT.xpm [SIZE:INPUT.xpm...]\n",
                 argv[0], argv[0]);
    return 2;
  }

  std::vector<QImage> images;
  for (int i = 2; i < argc; ++i) {
    const std::optional<QImage> image = read_picture(QString::fromLocal8Bit(argv[i]));
    if (!image) {
      std::fprintf(stderr,
                   "%s: %s is not SIZE:PICTURE with a size up to 256 and a readable picture\n",
                   argv[0], argv[i]);
      return 1;
    }
    images.push_back(*image);
  }

  std::vector<QByteArray> encoded;
  for (const QImage& image : images)
    encoded.push_back(png_data(image));
  const bool all_encoded = std::none_of(encoded.begin(), encoded.end(),
                                        [](const QByteArray& data) { return data.isEmpty(); });
  const QByteArray data = to_icon_file ? icon_file(images, encoded) : encoded.front();

  // Written whole or not at all, so a failed build leaves no truncated icon
  // that a later build would take as up to date.
  QSaveFile file(output);
  if (!all_encoded || !file.open(QIODevice::WriteOnly) || file.write(data) != data.size() ||
      !file.commit()) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
