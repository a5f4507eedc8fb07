// LoadPicture on any bytes, written to a file: it never crashes, and either
// refuses the file or gives a picture within the allowed size.
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdlib>

#include "decode/PictureDecode.h"

namespace {

QString g_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication app(*argc, *argv);  // finds Qt's image plugins
  zs::AllowLargePictures();
  g_path = QDir::temp().filePath(QStringLiteral("zs-fuzz-picture-%1").arg(::getpid()));
  std::atexit([] { QFile::remove(g_path); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    QFile file(g_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  }
  try {
    const zs::PictureBuffer picture = zs::LoadPicture(g_path);
    if (picture.Width() < 1 || picture.Height() < 1 || picture.Width() > zs::PictureBuffer::kMaxSide ||
        picture.Height() > zs::PictureBuffer::kMaxSide)
      std::abort();
  } catch (const zs::PictureLoadError&) {
    // refused
  }
  return 0;
}
