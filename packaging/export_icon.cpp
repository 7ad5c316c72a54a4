// Writes the program's icon pictures in the forms a desktop reads them: a PNG
// of one size for an icon theme, a scalable SVG, or a Windows icon file
// holding several sizes for the executable's resource. Larger sizes are
// scaled from a picture pixel by pixel, never smoothed, so the icon stays as
// crisp as it was drawn; the SVG draws each pixel as a square of its own.
//
// Usage: export_icon OUTPUT.png SIZE:INPUT.xpm
//        export_icon OUTPUT.svg SIZE:INPUT.xpm
//        export_icon OUTPUT.ico SIZE:INPUT.xpm [SIZE:INPUT.xpm...]

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDataStream>
#include <QImage>
#include <QSaveFile>
#include <QString>
#include <algorithm>
#include <array>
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

std::optional<QByteArray> png_data(const QImage& image) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return std::nullopt;
  return data;
}

// Every pixel a square of its own colour; transparent ones are left out.
// crispEdges keeps a renderer from smoothing the squares' edges together.
QByteArray svg_data(const QImage& image) {
  QByteArray svg = QStringLiteral(
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                       "viewBox=\"0 0 %1 %2\" shape-rendering=\"crispEdges\">\n")
                       .arg(image.width())
                       .arg(image.height())
                       .toUtf8();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (qAlpha(pixel) == 0) continue;
      svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"1\" height=\"1\" fill=\"%3\"/>\n")
                 .arg(x)
                 .arg(y)
                 .arg(QColor(pixel).name())
                 .toUtf8();
    }
  return svg + "</svg>\n";
}

// The standard 16-colour palette, in the order Windows gives it.
constexpr std::array<QRgb, 16> standard_palette{
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// A Windows icon image with 16 colours: a bitmap header whose height counts
// the colour bitmap and the transparency mask together, the palette, the
// colour bitmap at 4 bits a pixel and the mask at 1 bit a pixel, each bottom
// row first and each row padded to 4 bytes. A set mask bit marks a
// transparent pixel, whose colour is black so that Windows draws nothing
// there. Empty if a visible pixel is not a colour of the palette, or one is
// half transparent.
std::optional<QByteArray> sixteen_colour_image(const QImage& image) {
  const int width = image.width();
  const int height = image.height();
  const int colour_row_bytes = (width * 4 + 31) / 32 * 4;
  const int mask_row_bytes = (width + 31) / 32 * 4;
  QByteArray colours(colour_row_bytes * height, '\0');
  QByteArray mask(mask_row_bytes * height, '\0');
  for (int y = 0; y < height; ++y) {
    const int row = height - 1 - y;
    for (int x = 0; x < width; ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (qAlpha(pixel) == 0) {
        mask[row * mask_row_bytes + x / 8] |= static_cast<char>(0x80 >> (x % 8));
        continue;
      }
      const auto* const found =
          std::find(standard_palette.begin(), standard_palette.end(), pixel & 0xFFFFFF);
      if (qAlpha(pixel) != 255 || found == standard_palette.end()) return std::nullopt;
      const auto index = static_cast<char>(found - standard_palette.begin());
      colours[row * colour_row_bytes + x / 2] |= static_cast<char>(x % 2 == 0 ? index << 4 : index);
    }
  }

  QByteArray data;
  QDataStream out(&data, QIODevice::WriteOnly);
  out.setByteOrder(QDataStream::LittleEndian);
  constexpr quint32 header_size = 40;
  constexpr quint16 planes = 1;
  constexpr quint16 bits_per_pixel = 4;
  constexpr quint32 uncompressed = 0;
  constexpr qint32 no_resolution = 0;
  constexpr quint32 all_colours = 0;
  out << header_size << static_cast<qint32>(width) << static_cast<qint32>(2 * height) << planes
      << bits_per_pixel << uncompressed << static_cast<quint32>(colours.size() + mask.size())
      << no_resolution << no_resolution << all_colours << all_colours;
  for (const QRgb colour : standard_palette)
    out << static_cast<quint8>(qBlue(colour)) << static_cast<quint8>(qGreen(colour))
        << static_cast<quint8>(qRed(colour)) << static_cast<quint8>(0);
  out.writeRawData(colours.constData(), static_cast<int>(colours.size()));
  out.writeRawData(mask.constData(), static_cast<int>(mask.size()));
  return data;
}

// A Windows icon file: a header, a directory entry for each image, then the
// images, each a 16-colour bitmap with its transparency mask.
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
    constexpr quint8 palette_colours = 16;
    constexpr quint8 reserved_byte = 0;
    constexpr quint16 planes = 1;
    constexpr quint16 bits_per_pixel = 4;
    out << dimension(images[i].width()) << dimension(images[i].height()) << palette_colours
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
  const bool to_svg = output.endsWith(QStringLiteral(".svg"));
  if (!(to_icon_file && argc >= 3) && !((to_png || to_svg) && argc == 3)) {
    std::fprintf(stderr,
                 "usage: %s OUTPUT.png SIZE:INPUT.xpm\n"
                 "       %s OUTPUT.svg SIZE:INPUT.xpm\n"
                 "       %s OUTPUT.ico SIZE:INPUT.xpm [SIZE:INPUT.xpm...]\n",
                 argv[0], argv[0], argv[0]);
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
  for (std::size_t i = 0; i < images.size(); ++i) {
    const std::optional<QByteArray> data = to_icon_file ? sixteen_colour_image(images[i])
                                           : to_svg     ? svg_data(images[i])
                                                        : png_data(images[i]);
    if (!data) {
      std::fprintf(
          stderr, "%s: %s cannot be written as %s\n", argv[0], argv[i + 2],
          to_icon_file ? "a 16-colour icon: it has colours outside the standard 16" : "a PNG");
      return 1;
    }
    encoded.push_back(*data);
  }
  const QByteArray data = to_icon_file ? icon_file(images, encoded) : encoded.front();

  // Written whole or not at all, so a failed build leaves no truncated icon
  // that a later build would take as up to date.
  QSaveFile file(output);
  if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
