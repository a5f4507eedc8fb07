// Fuzzes the fast PNG reader against Qt's reading of the same bytes (LoadPicture
// with the fast reader off). Allowed outcomes: the fast reader hands the file to
// Qt; both refuse; both give the same pixels; the fast reader refuses as damaged
// or truncated a file that Qt reads (it is stricter about damage). Anything else
// aborts: other pixels, or pixels where Qt refuses.
//
// Mutations rarely keep a chunk's checksum or a compressed stream valid, so each
// input is tried three ways: a PNG input as it is and with every chunk checksum
// set right, and any other input as the parts of a PNG that the fuzzer puts
// together itself (header fields, palette, transparency, raw rows that it
// compresses), which reaches the unfiltering and conversion of every form.
//
// Seeds in fuzz/corpus/fuzz_png_decode, chunk names in fuzz/fuzz_png_decode.dict.
// Built with the other targets (fuzz/CMakeLists.txt); run alone for ten minutes:
//   scripts/fuzz.sh 600 fuzz_png_decode
#include <libdeflate.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "decode/PictureDecode.h"
#include "decode/PngDecode.h"

namespace {

QString gPath;

void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

[[noreturn]] void Difference(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fast PNG reader differs from Qt: %s\n%s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qInstallMessageHandler(Quiet);  // libpng's warnings through Qt would dominate the run
  zs::AllowLargePictures();
  gPath = QDir::tempPath() + QStringLiteral("/fuzz_png_decode_%1.png").arg(getpid());
  return 0;
}

namespace {

std::vector<std::uint8_t> WithChecksums(const std::uint8_t* data, std::size_t size);

// For a 16-bit RGB picture with a transparent colour, which Qt reads with shifted
// channels: the file with its tRNS chunk renamed to an unknown ancillary one (and
// the checksums set right), which Qt reads right. Empty for every other file.
std::vector<std::uint8_t> WithoutTransparency(const std::uint8_t* data, std::size_t size) {
  if (size < 33 || data[24] != 16 || data[25] != 2) return {};
  for (std::size_t at = 8; at + 12 <= size;) {
    const std::uint32_t length = std::uint32_t{data[at]} << 24 | std::uint32_t{data[at + 1]} << 16 |
                                 std::uint32_t{data[at + 2]} << 8 | data[at + 3];
    if (std::memcmp(data + at + 4, "IDAT", 4) == 0 || length > size - at - 12) return {};
    if (std::memcmp(data + at + 4, "tRNS", 4) == 0) {
      std::vector<std::uint8_t> renamed(data, data + size);
      renamed[at + 7] = 's';
      return WithChecksums(renamed.data(), renamed.size());
    }
    at += 12 + std::size_t{length};
  }
  return {};
}

void Compare(const std::uint8_t* data, std::size_t size) {
  std::optional<zs::PictureBuffer> fast;
  std::string fastError;
  try {
    fast = zs::TryDecodePngFast(data, size, gPath, 4);
    if (!fast) return;  // handed to Qt: nothing to compare
  } catch (const zs::PictureLoadError& e) {
    fastError = e.what();
  }

  // Such a picture is compared with Qt's reading without the transparent colour:
  // the same pixels, but where the fast reader puts white.
  const std::vector<std::uint8_t> opaque = WithoutTransparency(data, size);
  if (!opaque.empty()) {
    data = opaque.data();
    size = opaque.size();
  }
  QFile file(gPath);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) != static_cast<qint64>(size))
    std::abort();
  file.close();
  std::optional<zs::PictureBuffer> qt;
  std::string qtError;
  zs::SetPngFastPathEnabled(false);
  try {
    qt = zs::LoadPicture(gPath, 1);
  } catch (const zs::PictureLoadError& e) {
    qtError = e.what();
  }
  zs::SetPngFastPathEnabled(true);

  if (fast) {
    if (!qt) Difference("pixels where Qt refuses", qtError);
    if (fast->Width() != qt->Width() || fast->Height() != qt->Height()) Difference("another size", "");
    for (int y = 0; y < qt->Height(); ++y) {
      if (std::memcmp(fast->Row(y), qt->Row(y), qt->RowBytes()) == 0) continue;
      for (int x = 0; !opaque.empty() && x < qt->Width(); ++x)
        if (fast->ReadPixel(x, y) != qt->ReadPixel(x, y) && fast->ReadPixel(x, y) != 0xFFFFFF)
          Difference("other pixels", "row " + std::to_string(y));
      if (opaque.empty()) Difference("other pixels", "row " + std::to_string(y));
    }
    return;
  }
  if (qt) {
    const bool damage = fastError.find(zs::DamagedReason("")) != std::string::npos ||
                        fastError.find(zs::TruncatedReason()) != std::string::npos;
    if (!damage) Difference("refused for another reason than damage a file that Qt reads", fastError);
  }
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void PutChunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* body,
              std::size_t length) {
  Put32(out, static_cast<std::uint32_t>(length));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body, body + length);
  Put32(out, libdeflate_crc32(0, out.data() + start, length + 4));
}

// The input with every chunk's checksum set right, as far as its chunks go.
std::vector<std::uint8_t> WithChecksums(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> out(data, data + size);
  for (std::size_t at = 8; at + 12 <= size;) {
    const std::uint32_t length = std::uint32_t{out[at]} << 24 | std::uint32_t{out[at + 1]} << 16 |
                                 std::uint32_t{out[at + 2]} << 8 | out[at + 3];
    if (length > size - at - 12) break;
    const std::uint32_t crc = libdeflate_crc32(0, out.data() + at + 4, std::size_t{length} + 4);
    for (int k = 0; k < 4; ++k) out[at + 8 + length + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
    at += 12 + std::size_t{length};
  }
  return out;
}

// A PNG put together from the input: 1 byte width, 1 byte height (1..64 each),
// bit depth, colour type, interlace, palette entries and their bytes, transparency
// length and bytes, then the raw rows.
std::vector<std::uint8_t> Composed(const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
  std::uint8_t header[13] = {};
  header[3] = static_cast<std::uint8_t>(1 + next() % 64);
  header[7] = static_cast<std::uint8_t>(1 + next() % 64);
  header[8] = next();
  header[9] = next();
  header[12] = next() % 2;
  std::vector<std::uint8_t> out = {137, 80, 78, 71, 13, 10, 26, 10};
  PutChunk(out, "IHDR", header, sizeof header);
  const std::size_t entries = next();
  if (entries != 0) {
    const std::size_t length = std::min(entries * 3, size - std::min(at, size));
    PutChunk(out, "PLTE", data + at, length);
    at += length;
  }
  const std::size_t transparency = next();
  if (transparency != 0) {
    const std::size_t length = std::min(transparency, size - std::min(at, size));
    PutChunk(out, "tRNS", data + at, length);
    at += length;
  }
  const std::size_t rawSize = size - std::min(at, size);
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
  std::vector<std::uint8_t> stream(libdeflate_zlib_compress_bound(compressor, rawSize));
  stream.resize(
      libdeflate_zlib_compress(compressor, data + std::min(at, size), rawSize, stream.data(), stream.size()));
  libdeflate_free_compressor(compressor);
  PutChunk(out, "IDAT", stream.data(), stream.size());
  PutChunk(out, "IEND", nullptr, 0);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  if (size >= 8 && std::memcmp(data, kSignature, 8) == 0) {
    Compare(data, size);
    const std::vector<std::uint8_t> repaired = WithChecksums(data, size);
    if (std::memcmp(repaired.data(), data, size) != 0) Compare(repaired.data(), repaired.size());
  } else {
    const std::vector<std::uint8_t> composed = Composed(data, size);
    Compare(composed.data(), composed.size());
  }
  return 0;
}
