// Loading pictures that lie: cut, damaged, or larger than their reader reports;
// paths that are no picture file. Every refusal names the file and the cause.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "decode/PictureDecode.h"

namespace {

const QString kDamaged = QStringLiteral(ZS_TEST_DATA_DIR "/damaged/");

// The message of the refusal, or "" when the picture loaded.
std::string Refusal(const QString& path) {
  try {
    zs::LoadPicture(path);
  } catch (const zs::PictureLoadError& e) {
    return e.what();
  }
  return "";
}

// Runs `action` with standard error sent to a file; returns what it printed.
template <class F>
std::string Stderr(F action) {
  std::fflush(stderr);
  char name[] = "/tmp/zs-stderr-XXXXXX";
  const int fd = ::mkstemp(name);
  const int saved = ::dup(2);
  ::dup2(fd, 2);
  action();
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  std::string text(4096, '\0');
  const ssize_t n = ::pread(fd, text.data(), text.size(), 0);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  ::close(fd);
  ::unlink(name);
  return text;
}

QImage Gradient(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 7, y * 5, (x * y) & 255));
  return image;
}

class PictureDecodeTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    zs::AllowLargePictures();
  }

  QString Write(const QString& name, const QByteArray& data) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    return path;
  }

  QTemporaryDir dir_;
};

const std::string kTruncated = zs::TruncatedReason();
const std::string kDamagedPrefix = zs::DamagedReason("");

// The committed regression files (tests/data/damaged/make_damaged.py), each with
// the cause its message must give.
TEST_F(PictureDecodeTest, RegressionFilesAreRefusedWithTheirCause) {
  struct Case {
    const char* file;
    std::string cause;
  };
  const std::string large16000 = "the picture is 16000 x 16000 pixels; at most 10000 x 10000 are allowed";
  const Case cases[] = {
      {"truncated-half.bmp", kTruncated},
      {"bmp-claims-10000.bmp", kTruncated},
      {"truncated-rle.bmp", kTruncated},
      {"bmp-topdown-16000.bmp", large16000},
      {"bmp-width-60000.bmp", "the picture is 60000 x 1 pixels"},
      {"truncated.gif", kTruncated},
      {"gif-header-only.gif", kTruncated},
      {"gif-short-frame.gif", kTruncated},
      {"gif-canvas-16000.gif", large16000},
      {"gif-canvas-65535.gif", "the picture is 65535 x 65535 pixels"},
      {"ico-png-16000.ico", large16000},
      {"jpeg-header-only.jpg", kTruncated},
      {"truncated-scan.jpg", kTruncated},
      {"jpeg-600-scans.jpg", kDamagedPrefix + "600 scans, more than the 500 a JPEG may have"},
      {"webp-canvas-16m.webp", "the picture is 16777216 x 16777216 pixels"},
      {"truncated.ppm", kTruncated},
      {"truncated-strip.tiff", kDamagedPrefix + "TIFFFillStrip: Read error"},
      {"truncated-text.pgm", kDamagedPrefix},
  };
  for (const Case& c : cases) {
    const QString path = kDamaged + c.file;
    ASSERT_TRUE(QFile::exists(path)) << c.file;
    const std::string message = Refusal(path);
    EXPECT_EQ(message.rfind("Cannot load picture \"" + path.toStdString() + "\": ", 0), 0u) << message;
    EXPECT_NE(message.find(c.cause), std::string::npos) << c.file << ": " << message;
  }
}

// Whole files of the layouts the header checks follow load: an RLE bitmap whose
// rows all end without an end-of-bitmap code, and a GIF whose codes grow to 12
// bits and pass a table clear; that GIF cut anywhere in its frame is refused.
TEST_F(PictureDecodeTest, WholeFilesLoadAndCutsAreRefused) {
  EXPECT_EQ(Refusal(kDamaged + "rle-without-end.bmp"), "");
  QFile file(kDamaged + "gif-whole-72.gif");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray whole = file.readAll();
  const zs::PictureBuffer picture = zs::LoadPicture(file.fileName());
  EXPECT_EQ(picture.Width(), 72);
  EXPECT_EQ(picture.Height(), 72);
  for (int size = 800; size < whole.size(); size += 997) {
    const std::string message = Refusal(Write("cut.gif", whole.left(size)));
    EXPECT_NE(message.find(kTruncated), std::string::npos) << size << ": " << message;
  }
}

// Every format Qt writes here: the whole file loads, and the same file cut in
// half, or with its second half zeroed where the format lets a decoder notice, is
// refused without a decoder's line reaching standard error.
TEST_F(PictureDecodeTest, CutPicturesOfEveryFormatAreRefusedQuietly) {
  const QImage image = Gradient(32, 32);
  for (const char* format : {"png", "jpg", "bmp", "tiff", "webp", "ico", "ppm", "pgm", "pbm", "xpm"}) {
    QByteArray whole;
    QBuffer buffer(&whole);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(QImageWriter(&buffer, format).write(image)) << format;
    const QString full = Write(QStringLiteral("full.") + format, whole);
    EXPECT_EQ(Refusal(full), "") << format;
    const zs::PictureBuffer loaded = zs::LoadPicture(full);
    EXPECT_EQ(loaded.Width(), 32);
    EXPECT_EQ(loaded.Height(), 32);

    const QString cut = Write(QStringLiteral("cut.") + format, whole.left(whole.size() / 2));
    std::string message;
    const std::string printed = Stderr([&] { message = Refusal(cut); });
    EXPECT_EQ(printed, "") << format;
    const bool named =
        message.find(kTruncated) != std::string::npos || message.find(kDamagedPrefix) != std::string::npos;
    EXPECT_TRUE(named) << format << ": " << message;
  }
}

// A JPEG whose scan is damaged but complete in its length and markers.
QByteArray SmearedJpeg() {
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, "jpg").write(Gradient(64, 64));
  const int scan = jpeg.indexOf("\xff\xda");
  for (int i = scan + 20; i < jpeg.size() - 40; ++i) jpeg[i] = static_cast<char>(0x55);
  return jpeg;
}

// libjpeg warns about such a scan and reads on; the warning is the reason.
TEST_F(PictureDecodeTest, AJpegThatOnlyWarnsIsRefusedWithTheWarning) {
  std::string message;
  const std::string printed = Stderr([&] { message = Refusal(Write("smeared.jpg", SmearedJpeg())); });
  EXPECT_NE(message.find(kDamagedPrefix + "Corrupt JPEG data"), std::string::npos) << message;
  EXPECT_EQ(printed, "");
}

// A warning that leaves the pixels whole (stray bytes before the scan's marker)
// lets the picture load, and goes on to the message handler as before.
TEST_F(PictureDecodeTest, WarningsOfAPictureThatLoadsArePassedOn) {
  static QStringList seen;
  const QtMessageHandler before =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { seen << m; });
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(QImageWriter(&buffer, "jpg").write(Gradient(16, 16)));
  jpeg.insert(jpeg.indexOf("\xff\xda"), "abc");
  EXPECT_EQ(Refusal(Write("padded.jpg", jpeg)), "");
  qInstallMessageHandler(before);
  ASSERT_EQ(seen.size(), 1);
  EXPECT_TRUE(seen[0].contains("extraneous bytes")) << seen[0].toStdString();
}

TEST_F(PictureDecodeTest, PathsThatAreNoReadableFileNameTheCause) {
  EXPECT_NE(Refusal(dir_.filePath("missing.png")).find(": no such file"), std::string::npos);
  EXPECT_NE(Refusal(dir_.path()).find(": is a directory"), std::string::npos);
  EXPECT_NE(Refusal(QStringLiteral("/dev/null")).find(": not a regular file"), std::string::npos);
  EXPECT_NE(Refusal(Write("empty.png", {})).find(": not a picture of a known kind"), std::string::npos);
}

TEST_F(PictureDecodeTest, AFileThatMayNotBeReadIsPermissionDenied) {
  const QString locked = dir_.filePath("locked.png");
  ASSERT_TRUE(Gradient(4, 4).save(locked));
  ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
  const int fd = ::open(QFile::encodeName(locked).constData(), O_RDONLY);
  if (fd >= 0) {
    ::close(fd);
    GTEST_SKIP() << "root reads a file of mode 000";
  }
  EXPECT_NE(Refusal(locked).find(": permission denied"), std::string::npos) << Refusal(locked);
}

// The limit lets the largest picture's widest decoding through (10000 x 10000 at
// 8 bytes a pixel) and nothing larger; the sides' limit holds at its edge.
TEST_F(PictureDecodeTest, AllocationLimitAndTheLargestSide) {
  EXPECT_EQ(QImageReader::allocationLimit(), zs::PictureAllocationLimitMiB());
  EXPECT_EQ(zs::PictureAllocationLimitMiB(), 763);  // 800,000,000 bytes, rounded up to whole MiB

  const QString edge = dir_.filePath("edge.png");
  ASSERT_TRUE(QImage(10000, 1, QImage::Format_Grayscale8).save(edge));
  EXPECT_EQ(Refusal(edge), "");
  const QString over = dir_.filePath("over.png");
  ASSERT_TRUE(QImage(1, 10001, QImage::Format_Grayscale8).save(over));
  EXPECT_NE(Refusal(over).find("the picture is 1 x 10001 pixels"), std::string::npos);
}

// The decoder's messages are kept per thread: loads on several threads at once
// each get their own result, and Qt's messages outside a load go on to the handler
// that was installed before.
TEST_F(PictureDecodeTest, ConcurrentLoadsKeepTheirOwnMessages) {
  static std::atomic<int> passedOn{0};
  static std::atomic<int> decoders{0};
  zs::LoadPicture(kDamaged + "../cli-map.png");  // a load before the handler changes nothing
  const QtMessageHandler before =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        if (m == QLatin1String("outside a load")) ++passedOn;
        if (m.contains(QLatin1String("JPEG"))) ++decoders;
      });
  const QString good = dir_.filePath("good.jpg");
  ASSERT_TRUE(Gradient(64, 64).save(good));
  const QString bad = Write("smeared.jpg", SmearedJpeg());
  const QString smeared = kDamaged + "truncated-strip.tiff";
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        if (Refusal(good) != "") ++wrong;
        if (Refusal(t % 2 ? bad : smeared).find(kDamagedPrefix) == std::string::npos) ++wrong;
      }
    });
  }
  qWarning("outside a load");
  for (std::thread& thread : threads) thread.join();
  qWarning("outside a load");
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(passedOn, 2);
  EXPECT_EQ(decoders, 0);
  qInstallMessageHandler(before);
}

}  // namespace

namespace {

const QString kUndefined = QStringLiteral(ZS_TEST_DATA_DIR "/undefined/");

// Fills freed heap blocks of many sizes with `byte`, so that memory that a decoder
// takes and does not write holds it.
void DirtyHeap(unsigned char byte) {
  std::vector<void*> blocks;
  for (std::size_t size = 16; size <= (std::size_t{1} << 20); size *= 2)
    for (int k = 0; k < 8; ++k) {
      void* block = std::malloc(size + static_cast<std::size_t>(k) * 8);
      std::memset(block, byte, size + static_cast<std::size_t>(k) * 8);
      blocks.push_back(block);
    }
  for (void* block : blocks) std::free(block);
}

std::string Pixels(const QString& path) {
  try {
    const zs::PictureBuffer picture = zs::LoadPicture(path);
    std::string text;
    char cell[16];
    for (int y = 0; y < picture.Height(); ++y) {
      for (int x = 0; x < picture.Width(); ++x) {
        std::snprintf(cell, sizeof cell, "%06x ", static_cast<unsigned>(picture.ReadPixel(x, y)));
        text += cell;
      }
      text += "\n";
    }
    return text;
  } catch (const zs::PictureLoadError& e) {
    return e.what();
  }
}

}  // namespace

// The same file gives the same pixels whatever the memory held before: white where
// the file defines none, the palette's first colour for an index past the palette.
TEST(UndefinedPixels, AreWhiteInAnyProcessAndOrder) {
  const struct {
    const char* name;
    std::vector<std::pair<int, int>> white;  // pixels the file does not define
  } cases[] = {
      // Rows 3 to 7 never reached, a delta's skip and the rest of a short row.
      {"rle8-delta-early-end.bmp", {{0, 0}, {15, 4}, {4, 6}, {9, 5}, {14, 5}}},
      {"rle4-delta.bmp", {{6, 3}, {0, 2}, {15, 1}}},
      {"palette-short.bmp", {}},
      {"os2.bmp", {}},
      {"png16-rgb-trns.png", {}},
      {"png16-grey-trns.png", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = kUndefined + QString::fromLatin1(c.name);
    DirtyHeap(0x00);
    const std::string first = Pixels(path);
    DirtyHeap(0xA5);
    EXPECT_EQ(Pixels(path), first);
    const zs::PictureBuffer picture = zs::LoadPicture(path);
    for (const auto& [x, y] : c.white) EXPECT_EQ(picture.ReadPixel(x, y), 0xFFFFFFu) << x << ", " << y;
  }
  // Indices 3 to 5 past a palette of 3 read as entry 0, as in Qt's PNG reading.
  const zs::PictureBuffer palette = zs::LoadPicture(kUndefined + QStringLiteral("palette-short.bmp"));
  EXPECT_EQ(palette.ReadPixel(3, 3), palette.ReadPixel(0, 3));  // row 0 of the file: indices 0 1 2 3 4 5 0 1
  EXPECT_EQ(palette.ReadPixel(5, 3), palette.ReadPixel(0, 3));
  EXPECT_NE(palette.ReadPixel(1, 3), palette.ReadPixel(0, 3));
}
