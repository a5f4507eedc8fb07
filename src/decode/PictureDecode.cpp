#include "decode/PictureDecode.h"

#include "decode/PngDecode.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

namespace zs {

namespace {

std::string Describe(const QString& fileName, const QString& reason) {
  return QStringLiteral("Cannot load picture \"%1\": %2").arg(fileName, reason).toStdString();
}

// 32-bit pixels of rows [first, last) to the 24-bit buffer; transparency composed
// over white, rounded to the nearest 8-bit value.
void ConvertRows(const QImage& image, bool opaque, int first, int last, PictureBuffer& picture) {
  const int width = image.width();
  for (int y = first; y < last; ++y) {
    std::uint8_t* out = picture.Row(y);
    const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < width; ++x, out += 3) {
      const QRgb p = in[x];
      const unsigned a = opaque ? 255u : static_cast<unsigned>(qAlpha(p));
      if (a == 255u) {
        out[0] = static_cast<std::uint8_t>(qBlue(p));
        out[1] = static_cast<std::uint8_t>(qGreen(p));
        out[2] = static_cast<std::uint8_t>(qRed(p));
        continue;
      }
      auto over = [a](int c) {
        return static_cast<std::uint8_t>((static_cast<unsigned>(c) * a + 255u * (255u - a) + 127u) / 255u);
      };
      out[0] = over(qBlue(p));
      out[1] = over(qGreen(p));
      out[2] = over(qRed(p));
    }
  }
}

QString TooLarge(QSize size) {
  return QStringLiteral("the picture is %1 x %2 pixels; at most %3 x %3 are allowed")
      .arg(size.width())
      .arg(size.height())
      .arg(PictureBuffer::kMaxSide);
}

}  // namespace

std::string TruncatedReason() { return "the file ends before its picture data"; }

std::string DamagedReason(const std::string& why) { return "the file is damaged: " + why; }

void AllowLargePictures() {
  // The largest picture, 10000 x 10000 with 16-bit channels, needs 800 MB while decoding.
  QImageReader::setAllocationLimit(1024);
}

PictureBuffer LoadPicture(const QString& fileName, int threads) {
  if (auto fast = TryLoadPngFast(fileName, threads)) return std::move(*fast);
  if (!QFileInfo(fileName).isFile()) throw PictureLoadError(Describe(fileName, QStringLiteral("no such file")));

  QImageReader reader(fileName);
  reader.setAutoTransform(false);
  if (!reader.canRead()) {
    const QString why = reader.error() == QImageReader::UnsupportedFormatError
                            ? QStringLiteral("not a picture of a known kind")
                            : reader.errorString();
    throw PictureLoadError(Describe(fileName, why));
  }
  const QSize declared = reader.size();
  if (declared.isValid() &&
      (declared.width() > PictureBuffer::kMaxSide || declared.height() > PictureBuffer::kMaxSide)) {
    throw PictureLoadError(Describe(fileName, TooLarge(declared)));
  }

  QImage image;
  if (!reader.read(&image) || image.isNull())
    throw PictureLoadError(Describe(fileName, reader.errorString()));
  if (image.width() > PictureBuffer::kMaxSide || image.height() > PictureBuffer::kMaxSide) {
    throw PictureLoadError(Describe(fileName, TooLarge(image.size())));
  }

  // Pixels as stored: the colour space is left as it is, never converted. Grey,
  // indexed and 16-bit pictures become 8-bit ARGB first; the common 32-bit forms
  // are read as they come, without an intermediate copy.
  if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
    image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (image.isNull()) throw PictureLoadError(Describe(fileName, QStringLiteral("out of memory")));
  const bool opaque = image.format() == QImage::Format_RGB32;

  PictureBuffer picture(image.width(), image.height(), PictureBuffer::Uninitialised{});
  const int height = image.height();
  const int parts = std::clamp(std::min(threads, height / 256), 1, 64);
  if (parts == 1) {
    ConvertRows(image, opaque, 0, height, picture);
  } else {
    std::vector<std::thread> workers;
    for (int k = 1; k < parts; ++k)
      workers.emplace_back(ConvertRows, std::cref(image), opaque, height * k / parts, height * (k + 1) / parts,
                           std::ref(picture));
    ConvertRows(image, opaque, 0, height / parts, picture);
    for (std::thread& worker : workers) worker.join();
  }
  return picture;
}

}  // namespace zs
