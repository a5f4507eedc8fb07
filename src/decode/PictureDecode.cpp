#include "decode/PictureDecode.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "decode/HeaderPromise.h"
#include "decode/PngDecode.h"
#include "decode/RowBands.h"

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

QString TooLarge(qint64 width, qint64 height) {
  return QStringLiteral("the picture is %1 x %2 pixels; at most %3 x %3 are allowed")
      .arg(width)
      .arg(height)
      .arg(PictureBuffer::kMaxSide);
}

bool IsTooLarge(qint64 width, qint64 height) {
  return width > PictureBuffer::kMaxSide || height > PictureBuffer::kMaxSide;
}

// The largest allowed picture at the widest pixel format Qt's readers decode to
// (16-bit RGBA, 8 bytes a pixel), in the whole MiB that Qt's allocation limit counts.
constexpr int kAllocationLimitMiB = static_cast<int>(
    (std::int64_t{PictureBuffer::kMaxSide} * PictureBuffer::kMaxSide * 8 + (1 << 20) - 1) >> 20);

// ---------------------------------------------------------------------------
// What the decoders say while they decode.
//
// Qt's readers report damage through Qt's logging (the JPEG reader passes on
// libjpeg's "Corrupt JPEG data" warnings that way, and reads the picture anyway),
// while libpng and libtiff, under Qt's PNG and TIFF readers, print to standard
// error themselves. Both are taken while a picture decodes: Qt's messages by a
// handler that keeps those of a decoding thread and passes every other on to the
// handler it replaced, restored when no decode is under way; standard error, for
// the decoders that print, by pointing descriptor 2 at a memory file for the
// duration (one such decode at a time: descriptor 2 belongs to the whole process).

struct LoggedMessage {
  QtMsgType type;
  QByteArray category;
  QString text;
};

struct DecoderMessages {
  QList<LoggedMessage> logged;  // through Qt's logging
  QString printed;              // on standard error
};

thread_local DecoderMessages* t_messages = nullptr;
std::atomic<QtMessageHandler> g_previousHandler{nullptr};

void KeepDecoderMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (t_messages != nullptr && type != QtFatalMsg) {
    t_messages->logged << LoggedMessage{type, QByteArray(context.category ? context.category : ""), message};
    return;
  }
  if (const QtMessageHandler previous = g_previousHandler.load(); previous != nullptr)
    previous(type, context, message);
}

// A sanitizer's report of a fault inside a decoder still reaches the real
// standard error (weak: absent in a build without sanitizers).
extern "C" void __sanitizer_set_report_fd(void* fd) __attribute__((weak));

class CaptureDecoderMessages {
 public:
  // `printing`: the file is for a decoder that prints (PNG, TIFF, ICO or ICNS
  // holding PNG); only those decodes wait for each other, for standard error.
  CaptureDecoderMessages(DecoderMessages& messages, bool printing) : messages_(messages) {
    t_messages = &messages_;
    {
      // The handler is installed by the first decode under way and restored by the last.
      const std::lock_guard<std::mutex> lock(HandlerMutex());
      if (ActiveCaptures()++ == 0) g_previousHandler = qInstallMessageHandler(KeepDecoderMessage);
    }
    if (!printing) return;
    stderrLock_ = std::unique_lock<std::mutex>(StderrMutex());
    std::fflush(stderr);
    memory_ = ::memfd_create("zendrasolt-decoder-stderr", MFD_CLOEXEC);
    saved_ = memory_ < 0 ? -1 : ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved_ >= 0 && ::dup2(memory_, STDERR_FILENO) < 0) {
      ::close(saved_);
      saved_ = -1;
    }
    if (saved_ >= 0 && __sanitizer_set_report_fd != nullptr)
      __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(saved_)));
  }

  ~CaptureDecoderMessages() {
    {
      const std::lock_guard<std::mutex> lock(HandlerMutex());
      if (--ActiveCaptures() == 0) qInstallMessageHandler(g_previousHandler.load());
    }
    t_messages = nullptr;
    if (saved_ >= 0) {
      std::fflush(stderr);
      ::dup2(saved_, STDERR_FILENO);
      if (__sanitizer_set_report_fd != nullptr)
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(STDERR_FILENO)));
      ::close(saved_);
      // What was printed, up to a bound: a decoder's lines, not a log.
      char text[4096];
      const ssize_t n = ::pread(memory_, text, sizeof text, 0);
      if (n > 0) messages_.printed = QString::fromLocal8Bit(text, n);
    }
    if (memory_ >= 0) ::close(memory_);
  }

  // Passes what the decoders said about a picture that loaded on, as when nothing
  // is taken: their messages to the handler, their lines to standard error.
  static void PassOn(const DecoderMessages& messages) {
    for (const LoggedMessage& m : messages.logged) {
      const QMessageLogContext context(nullptr, 0, nullptr, m.category.constData());
      if (const QtMessageHandler previous = g_previousHandler.load(); previous != nullptr)
        previous(m.type, context, m.text);
    }
    if (messages.printed.isEmpty()) return;
    const QByteArray text = messages.printed.toLocal8Bit();
    // Not while another decode has descriptor 2: the lines would become its reason.
    const std::lock_guard<std::mutex> lock(StderrMutex());
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stderr);
    std::fflush(stderr);
  }

  CaptureDecoderMessages(const CaptureDecoderMessages&) = delete;
  CaptureDecoderMessages& operator=(const CaptureDecoderMessages&) = delete;

 private:
  static std::mutex& StderrMutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::mutex& HandlerMutex() {
    static std::mutex mutex;
    return mutex;
  }
  static int& ActiveCaptures() {
    static int count = 0;
    return count;
  }

  std::unique_lock<std::mutex> stderrLock_;
  DecoderMessages& messages_;
  int memory_ = -1;
  int saved_ = -1;
};

// The first line of what a decoder said, as a reason. Qt's TIFF reader names every
// file "foo" to libtiff; that name is dropped.
QString FirstLine(const QString& text) {
  const QString line =
      text.section(QLatin1Char('\n'), 0, 0).trimmed().replace(QLatin1String(": foo: "), QLatin1String(": "));
  return line.endsWith(QLatin1Char('.')) ? line.chopped(1) : line;
}

QString Damaged(const QString& why) { return QString::fromStdString(DamagedReason(why.toStdString())); }

// Why a picture that Qt's reader could not read was refused.
QString ReadFailure(const DecoderMessages& messages, const QString& readerError) {
  for (const LoggedMessage& message : messages.logged) {
    if (message.text.contains(QLatin1String("exceeds the current allocation limit")))
      return QStringLiteral("decoding it needs more than %1 MB, more than a picture of %2 x %2 pixels")
          .arg(kAllocationLimitMiB)
          .arg(PictureBuffer::kMaxSide);
  }
  if (!messages.printed.trimmed().isEmpty()) {
    // libtiff warns before it fails: the failure is the reason.
    for (const QString& line : messages.printed.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      if (!line.contains(QLatin1String("Warning"))) return Damaged(FirstLine(line));
    }
    return Damaged(FirstLine(messages.printed));
  }
  if (!messages.logged.isEmpty()) return Damaged(FirstLine(messages.logged.front().text));
  return Damaged(readerError.toLower());
}

// A warning of libjpeg, which reads on over damage, that means pixels are missing
// or wrong; an empty text when there is none. Its other warnings (an unknown
// JFIF revision, bytes between markers, a bad ICC marker) leave the pixels whole.
QString DamageWarning(const DecoderMessages& messages) {
  for (const LoggedMessage& m : messages.logged) {
    if (m.category != "qt.gui.imageio.jpeg") continue;
    const bool damaged =
        (m.text.startsWith(QLatin1String("Corrupt JPEG data")) &&
         !m.text.contains(QLatin1String("extraneous bytes")) && !m.text.contains(QLatin1String("ICC"))) ||
        m.text.startsWith(QLatin1String("Premature end of JPEG file")) ||
        m.text.startsWith(QLatin1String("Inconsistent progression sequence"));
    if (damaged) return FirstLine(m.text);
  }
  return {};
}

// Why the path names no file that can be read, or an empty text. Checked before
// Qt's reader, which tells "File not found" for a file it may not open.
QString FileProblem(const QString& fileName) {
  const QByteArray path = QFile::encodeName(fileName);
  struct stat st {};
  if (::stat(path.constData(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? QStringLiteral("no such file")
                                               : QString::fromLocal8Bit(std::strerror(errno)).toLower();
  if (S_ISDIR(st.st_mode)) return QStringLiteral("is a directory");
  if (!S_ISREG(st.st_mode)) return QStringLiteral("not a regular file");
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return errno == EACCES ? QStringLiteral("permission denied")
                           : QString::fromLocal8Bit(std::strerror(errno)).toLower();
  ::close(fd);
  return {};
}

// Encoders write a few scans, a few dozen at most; each is a pass over every
// coefficient of the picture, so that thousands make a decode of minutes (6000
// scans of 10000 x 10000: 47 s and 970 MB). Such a file is refused before it is
// decoded, as decoders with a scan limit do.
constexpr std::int64_t kMaxJpegScans = 500;

// A larger file is not looked at (nor is any picture that large allowed: 10000 x
// 10000 at 8 bytes a pixel, with room for the container).
constexpr std::size_t kLookLimit = std::size_t{1} << 30;

// ---------------------------------------------------------------------------
// Pixels the file does not define.
//
// Qt's readers leave such pixels (those an RLE bitmap skips or never reaches, the
// tail of rows a reader writes short) as the memory held, so that the same file
// gave other pixels after other pictures. Qt's readers write into an image handed
// to them when it has the size and format they would make: it is made here, white.
// An indexed image has no white to fill with; it is read twice, into zeros and
// into ones, and a pixel that differs is one that the file does not define.

bool IsIndexed(QImage::Format format) {
  return format == QImage::Format_Indexed8 || format == QImage::Format_Mono ||
         format == QImage::Format_MonoLSB;
}

QImage BlankImage(const QImageReader& reader, int fill) {
  const QSize size = reader.size();
  if (!size.isValid() || IsTooLarge(size.width(), size.height()) ||
      reader.imageFormat() == QImage::Format_Invalid)
    return {};
  QImage image(size, reader.imageFormat());
  if (image.isNull()) return {};
  if (IsIndexed(image.format()))
    std::memset(image.bits(), fill, static_cast<std::size_t>(image.sizeInBytes()));
  else
    image.fill(Qt::white);
  return image;
}

// Reads the picture into `image`; for an indexed one, `undefined` marks the pixels
// the file does not define (empty when there are none).
bool ReadDefinedPixels(QImageReader& reader, const QString& fileName, QImage& image,
                       std::vector<std::uint8_t>& undefined) {
  image = BlankImage(reader, 0x00);
  if (!reader.read(&image)) return false;
  if (!IsIndexed(image.format()) || image.isNull()) return true;
  QImageReader again(fileName);
  again.setAutoTransform(false);
  QImage ones = BlankImage(again, 0xFF);
  if (!again.read(&ones) || ones.size() != image.size() || ones.format() != image.format()) return true;
  const int width = image.width();
  for (int y = 0; y < image.height(); ++y) {
    if (std::memcmp(image.constScanLine(y), ones.constScanLine(y),
                    static_cast<std::size_t>(image.bytesPerLine())) == 0)
      continue;
    if (undefined.empty()) undefined.assign(static_cast<std::size_t>(width) * image.height(), 0);
    for (int x = 0; x < width; ++x)
      undefined[static_cast<std::size_t>(y) * width + x] = image.pixelIndex(x, y) != ones.pixelIndex(x, y);
  }
  return true;
}

// An index past the palette reads as the palette's first colour (Qt's conversion
// would give transparent black, then white over white, or black).
void PadColourTable(QImage& image) {
  if (image.format() != QImage::Format_Indexed8) return;
  QList<QRgb> table = image.colorTable();
  if (table.isEmpty() || table.size() >= 256) return;
  const QRgb first = table.front();
  table.resize(256, first);
  image.setColorTable(table);
}

// After the conversion to 32 bits: the pixels the file does not define are white.
void WhitenUndefined(QImage& image, const std::vector<std::uint8_t>& undefined) {
  if (undefined.empty()) return;
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (undefined[static_cast<std::size_t>(y) * image.width() + x]) row[x] = 0xFFFFFFFFu;
  }
}

// What the file's bytes tell before it decodes.
struct FileLook {
  HeaderPromise promise;
  bool printing = false;  // for a decoder whose library prints to standard error
};

// The file is read, not mapped: a mapping of a file that shrinks meanwhile faults
// (SIGBUS) where a read only comes up short. Read whole, as the walk along the
// blocks of a GIF or JPEG needs, and let go before the decoder allocates.
FileLook LookAtFile(const QString& fileName) {
  FileLook look;
  const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return look;
  struct stat st {};
  std::vector<std::uint8_t> data;
  if (::fstat(fd, &st) == 0 && st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) <= kLookLimit) {
    data.resize(static_cast<std::size_t>(st.st_size));
    // A file that shrinks meanwhile is looked at as far as it goes: its promise then
    // tells that it ends too soon.
    std::size_t got = 0;
    while (got < data.size()) {
      const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    data.resize(got);
  }
  ::close(fd);
  if (data.empty()) return look;
  const std::span<const std::uint8_t> bytes(data.data(), data.size());
  look.promise = ReadHeaderPromise(bytes);
  // libpng (also for a PNG inside an ICO or an Apple icon) and libtiff print their errors.
  auto starts = [&](const char* magic, std::size_t n) {
    return bytes.size() >= n && std::memcmp(bytes.data(), magic, n) == 0;
  };
  look.printing = starts("\x89PNG", 4) || starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) ||
                  starts("MM\0+", 4) || starts("\0\0\1\0", 4) || starts("icns", 4);
  return look;
}

}  // namespace

std::string TruncatedReason() { return "the file ends before its picture data"; }

std::string DamagedReason(const std::string& why) { return "the file is damaged: " + why; }

void AllowLargePictures() {
  // The largest picture, 10000 x 10000 with 16-bit channels, needs 763 MiB while decoding.
  QImageReader::setAllocationLimit(kAllocationLimitMiB);
}

int PictureAllocationLimitMiB() { return kAllocationLimitMiB; }

namespace {

// Opens `fileName`, names `shownName` in every message.
PictureBuffer LoadPictureAs(const QString& fileName, const QString& shownName, int threads) {
  if (auto fast = TryLoadPngFast(fileName, threads, shownName)) return std::move(*fast);
  if (const QString problem = FileProblem(fileName); !problem.isEmpty())
    throw PictureLoadError(Describe(shownName, problem));

  // What the header promises, before any decoder allocates the pixels.
  const FileLook look = LookAtFile(fileName);
  const HeaderPromise& promise = look.promise;
  if (IsTooLarge(promise.width, promise.height))
    throw PictureLoadError(Describe(shownName, TooLarge(promise.width, promise.height)));
  if (promise.truncated)
    throw PictureLoadError(Describe(shownName, QString::fromStdString(TruncatedReason())));
  if (promise.scans > kMaxJpegScans)
    throw PictureLoadError(
        Describe(shownName, Damaged(QStringLiteral("%1 scans, more than the %2 a JPEG may have")
                                        .arg(promise.scans)
                                        .arg(kMaxJpegScans))));

  DecoderMessages messages;
  QImage image;
  std::vector<std::uint8_t> undefined;  // of an indexed picture, per pixel: 1 where the file sets none
  QString failure;
  bool readFailed = false;  // its reason is known only once the decoder's messages are in
  {
    CaptureDecoderMessages capture(messages, look.printing);
    QImageReader reader(fileName);
    reader.setAutoTransform(false);
    if (!reader.canRead()) {
      failure = reader.error() == QImageReader::UnsupportedFormatError
                    ? QStringLiteral("not a picture of a known kind")
                    : reader.errorString();
    } else if (const QSize declared = reader.size();
               declared.isValid() && IsTooLarge(declared.width(), declared.height())) {
      // A size that is not valid (a negative BMP height) is unknown, not small:
      // the header's promise and the allocation limit stand for it.
      failure = TooLarge(declared.width(), declared.height());
    } else if (!ReadDefinedPixels(reader, fileName, image, undefined) || image.isNull()) {
      failure = reader.errorString();
      readFailed = true;
    }
  }
  if (readFailed) failure = ReadFailure(messages, failure);
  if (!failure.isEmpty()) throw PictureLoadError(Describe(shownName, failure));
  if (const QString warning = DamageWarning(messages); !warning.isEmpty())
    throw PictureLoadError(Describe(shownName, Damaged(warning)));
  CaptureDecoderMessages::PassOn(messages);
  if (IsTooLarge(image.width(), image.height()))
    throw PictureLoadError(Describe(shownName, TooLarge(image.width(), image.height())));

  // Pixels as stored: the colour space is left as it is, never converted. Grey,
  // indexed and 16-bit pictures become 8-bit ARGB first; the common 32-bit forms
  // are read as they come, without an intermediate copy.
  PadColourTable(image);
  if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
    image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (image.isNull()) throw PictureLoadError(Describe(shownName, QStringLiteral("out of memory")));
  WhitenUndefined(image, undefined);
  const bool opaque = image.format() == QImage::Format_RGB32;

  PictureBuffer picture(image.width(), image.height(), PictureBuffer::Uninitialised{});
  RunRowBands(RowBandBounds(image.height(), threads),
              [&](int first, int last) { ConvertRows(image, opaque, first, last, picture); });
  return picture;
}

}  // namespace

PictureBuffer LoadPicture(const QString& fileName, int threads) {
  return LoadPictureAs(fileName, fileName, threads);
}

PictureBuffer LoadPicture(const std::string& nativePath, int threads) {
  const QByteArray bytes = QByteArray::fromStdString(nativePath);
  const QString name = QFile::decodeName(bytes);
  if (QFile::encodeName(name) == bytes) return LoadPictureAs(name, name, threads);
  // Qt cannot name this file (its bytes are no text in the locale's encoding): it
  // is opened here and handed to Qt as the descriptor's own path.
  const int fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    throw PictureLoadError(Describe(name, error == ENOENT   ? QStringLiteral("no such file")
                                          : error == EACCES ? QStringLiteral("permission denied")
                                                            : QString::fromLocal8Bit(std::strerror(error))));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  return LoadPictureAs(QStringLiteral("/proc/self/fd/%1").arg(fd), name, threads);
}

}  // namespace zs
