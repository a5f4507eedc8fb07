// Writes the largest pictures of each kind for bench/memory_peaks.sh: a colour map
// of SIDE x SIDE pixels (default 10000, the largest allowed) as PNG (8-bit RGB and
// RGBA, 16-bit RGB and RGBA, and 8-bit RGBA again in 1 MiB picture data chunks),
// JPEG, TIFF and BMP.
//   make_large_pictures DIR [SIDE]
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// 16 bands of a smooth field over the picture, with a few semi-transparent pixels
// in the RGBA forms so that no reader takes a shortcut for opaque pictures.
QImage ColourMap(int side, QImage::Format format) {
  static const QRgb kColours[16] = {0x000080, 0x0000c8, 0x0000ff, 0x0040ff, 0x0080ff, 0x00c0ff,
                                    0x00ffff, 0x40ffc0, 0x80ff80, 0xc0ff40, 0xffff00, 0xffc000,
                                    0xff8000, 0xff4000, 0xc80000, 0x800000};
  QImage image(side, side, QImage::Format_ARGB32);
  for (int y = 0; y < side; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    const double cy = std::cos(y * 6.0 / side);
    for (int x = 0; x < side; ++x) {
      const double t = 0.5 + 0.5 * std::sin(x * 7.0 / side) * cy;
      const int level = std::min(15, static_cast<int>(t * 16));
      const bool translucent = (x * 7 + y * 13) % 9973 == 0;
      row[x] = (translucent ? 0x80000000u : 0xff000000u) | kColours[level];
    }
  }
  return image.convertToFormat(format);
}

bool Save(const QImage& image, const QString& path, const char* format, int quality = -1) {
  QImageWriter writer(path, format);
  if (quality >= 0) writer.setQuality(quality);
  if (writer.write(image)) return true;
  std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
  return false;
}

std::uint32_t Be32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void Put32(QByteArray& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.append(static_cast<char>((v >> shift) & 0xFF));
}

// The same PNG with its picture data rejoined into chunks of `piece` bytes.
bool Rechunk(const QString& from, const QString& to, int piece) {
  QFile in(from);
  if (!in.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = in.readAll();
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  QByteArray head, data, tail;
  for (qsizetype at = 8; at + 12 <= bytes.size();) {
    const qsizetype length = Be32(p + at);
    const QByteArray chunk = bytes.mid(at, length + 12);
    if (bytes.mid(at + 4, 4) == "IDAT")
      data += bytes.mid(at + 8, length);
    else
      (data.isEmpty() ? head : tail) += chunk;
    at += length + 12;
  }
  QByteArray out = bytes.left(8) + head;
  for (qsizetype at = 0; at < data.size(); at += piece) {
    const QByteArray body = "IDAT" + data.mid(at, piece);
    Put32(out, static_cast<std::uint32_t>(body.size() - 4));
    out += body;
    // The chunk's CRC-32 over type and body, bit by bit: a bench tool needs no table.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : body) {
      crc ^= static_cast<unsigned char>(c);
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    Put32(out, ~crc);
  }
  out += tail;
  QFile file(to);
  return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_large_pictures DIR [SIDE]\n");
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  const int side = argc > 2 ? std::atoi(argv[2]) : 10000;
  bool ok = true;
  const QImage rgb = ColourMap(side, QImage::Format_RGB32);
  ok &= Save(rgb, dir.filePath("png-rgb8.png"), "png");
  ok &= Save(rgb, dir.filePath("jpeg.jpg"), "jpeg", 90);
  ok &= Save(rgb, dir.filePath("tiff.tiff"), "tiff");
  ok &= Save(rgb.convertToFormat(QImage::Format_RGB888), dir.filePath("bmp.bmp"), "bmp");
  ok &= Save(rgb.convertToFormat(QImage::Format_RGBX64), dir.filePath("png-rgb16.png"), "png");
  const QImage rgba = ColourMap(side, QImage::Format_ARGB32);
  ok &= Save(rgba, dir.filePath("png-rgba8.png"), "png");
  ok &= Save(rgba.convertToFormat(QImage::Format_RGBA64), dir.filePath("png-rgba16.png"), "png");
  ok &= Rechunk(dir.filePath("png-rgba8.png"), dir.filePath("png-rgba8-1mib-chunks.png"), 1 << 20);
  ok &= Rechunk(dir.filePath("png-rgb8.png"), dir.filePath("png-rgb8-1mib-chunks.png"), 1 << 20);
  return ok ? 0 : 1;
}
