/*
 * Turns a picture file into the packed blue-green-red working copy, with transparency flattened
 * onto white. LoadPicture checks the file, its kind and its declared size before decoding, then
 * brings the image to a 32-bit form and copies it row by row. Refusals found on the way are thrown
 * as PictureLoadError with the file name and a reason. AllowLargePictures changes a process-wide
 * Qt limit, so it has to run before the first large picture is loaded.
 */
#include "base/PictureDecode.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>

namespace zs {

namespace {

// Both texts go into one arg call, so a "%2" inside a file name is not taken for a placeholder.
std::string Describe(const QString& fileName, const QString& reason) {
  return QStringLiteral("Cannot load picture \"%1\": %2").arg(fileName, reason).toStdString();
}

}  // namespace

void AllowLargePictures() {
  // The largest picture, 10000 x 10000 with 16-bit channels, needs 800 MB while decoding.
  QImageReader::setAllocationLimit(1024);
}

PictureBuffer LoadPicture(const QString& fileName) {
  if (!QFileInfo(fileName).isFile()) throw PictureLoadError(Describe(fileName, QStringLiteral("no such file")));

  QImageReader reader(fileName);
  // Any orientation stored in the file is ignored, so x and y count pixels as they are stored.
  reader.setAutoTransform(false);
  if (!reader.canRead()) {
    const QString why = reader.error() == QImageReader::UnsupportedFormatError
                            ? QStringLiteral("not a picture of a known kind")
                            : reader.errorString();
    throw PictureLoadError(Describe(fileName, why));
  }
  const QSize declared = reader.size();
  // Refuses an oversized picture before its pixels are decoded. Some formats give no size in
  // advance, hence the same test on the decoded image below.
  if (declared.isValid() &&
      (declared.width() > PictureBuffer::kMaxSide || declared.height() > PictureBuffer::kMaxSide)) {
    throw PictureLoadError(Describe(fileName, QStringLiteral("the picture is %1 x %2 pixels; at most %3 x %3 are allowed")
                                                  .arg(declared.width())
                                                  .arg(declared.height())
                                                  .arg(PictureBuffer::kMaxSide)));
  }

  QImage image;
  if (!reader.read(&image) || image.isNull())
    throw PictureLoadError(Describe(fileName, reader.errorString()));
  if (image.width() > PictureBuffer::kMaxSide || image.height() > PictureBuffer::kMaxSide) {
    throw PictureLoadError(Describe(fileName, QStringLiteral("the picture is %1 x %2 pixels; at most %3 x %3 are allowed")
                                                  .arg(image.width())
                                                  .arg(image.height())
                                                  .arg(PictureBuffer::kMaxSide)));
  }

  // Pixels as stored: the colour space is left as it is, never converted. Grey,
  // indexed and 16-bit pictures become 8-bit ARGB first; the common 32-bit forms
  // are read as they come, without an intermediate copy.
  if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
    image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  // A failed conversion leaves a null image of size 0 x 0, which would otherwise be returned as an
  // empty picture.
  if (image.isNull()) throw PictureLoadError(Describe(fileName, QStringLiteral("out of memory")));
  const bool opaque = image.format() == QImage::Format_RGB32;

  PictureBuffer picture(image.width(), image.height());
  const int width = image.width();
  for (int y = 0; y < image.height(); ++y) {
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
      // Compose over white, rounded to the nearest 8-bit value.
      auto over = [a](int c) {
        // Adding 127 before the division rounds to nearest: c = 10, a = 100 gives (1000 + 39525 +
        // 127) / 255 = 159, where the exact value is 158.9. The largest sum, 65025 + 127, still
        // gives 255, so the byte cannot overflow.
        return static_cast<std::uint8_t>((static_cast<unsigned>(c) * a + 255u * (255u - a) + 127u) / 255u);
      };
      out[0] = over(qBlue(p));
      out[1] = over(qGreen(p));
      out[2] = over(qRed(p));
    }
  }
  return picture;
}

}  // namespace zs
