#include "decode/PngDecode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "decode/PictureDecode.h"
#include "decode/PngChunks.h"
#include "decode/PngInflate.h"
#include "decode/PngRows.h"
#include "decode/RowBands.h"

// Why this file exists beside Qt's reader: Qt (through libpng) and the other
// packaged PNG libraries inflate the picture data through zlib's streaming
// interface, which on a typical colour map takes longer than everything else the
// command line does. On the large benchmark picture (4000 x 3000 RGBA, one
// thread, bench/bench_png_decode): Qt's path 0.17 s, libpng 0.17 s, libspng
// 0.15-0.19 s, zlib's inflation alone 0.09 s; libdeflate inflates all of it in one
// call in 0.004 s. Since no library offers unfiltering on its own, the rows are
// unfiltered here, by hand, and converted to the 24-bit buffer in the same pass
// while they are in the cache: 0.035 s for the whole reading.
//
// Pixels must be exactly those of LoadPicture's Qt path, so this reader only takes
// files whose reading by Qt it reproduces in full; for anything unusual that Qt
// tolerates in its own way (an ancillary chunk with a wrong checksum, a misplaced
// transparency chunk, ...) it hands the file back to Qt. What Qt refuses, this
// reader refuses too, and it is stricter on damage that Qt may pass over (data
// after the end of the compressed stream, a file that ends before its end chunk).
//
// The reader's parts: PngChunks (the file's bytes and chunks), PngInflate (the
// picture data inflated), PngRows (unfiltering and conversion); here, the whole
// picture at once or a band of rows at a time.

namespace zs {

namespace {

using namespace png;

std::atomic<bool> gEnabled{true};

// Above this much inflated picture data, the picture is inflated a band of rows at
// a time (a streaming interface, slower than the one call), so that no more than
// the picture itself and a few MB are held.
std::atomic<std::size_t> gOneCallLimit{std::size_t{64} << 20};

// The picture data in one call, then unfiltered on up to `threads` threads, split
// at rows whose filter does not look at the row above.
PictureBuffer DecodeWhole(const ByteSource& source, const PngChunks& c, int threads) {
  const Layout& layout = c.layout;
  const std::size_t stride = layout.rowBytes + 1;
  std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>> raw(
      stride * static_cast<std::size_t>(layout.height));
  InflateWhole(source, c, raw.data(), raw.size());
  CheckFilters(source.Name(), raw.data(), stride, 0, layout.height);

  // Nothing can fail from here on. A row whose filter is None or Sub does not
  // look at the row above, so the picture splits there into parts that threads
  // decode on their own.
  PictureBuffer picture(layout.width, layout.height, PictureBuffer::Uninitialised{});
  const std::vector<std::uint8_t> zeros(layout.rowBytes, 0);
  const std::vector<int> bounds = RowBandBounds(
      layout.height, threads, [&](int y) { return raw[static_cast<std::size_t>(y) * stride] <= 1; });
  RunRowBands(bounds, [&](int first, int last) {
    DecodeRows(layout, raw.data() + static_cast<std::size_t>(first) * stride, zeros.data(), first, last,
               picture);
  });
  return picture;
}

// Adam7's passes: the first column and row of each, and its steps across and down.
constexpr int kAdam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                              {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// The layout of pass p's rows (its width and height 0 when it has no pixel).
Layout PassLayout(const Layout& layout, int p) {
  Layout pass = layout;
  auto count = [](int size, int first, int step) {
    return size > first ? (size - first + step - 1) / step : 0;
  };
  pass.width = count(layout.width, kAdam7[p][0], kAdam7[p][2]);
  pass.height = count(layout.height, kAdam7[p][1], kAdam7[p][3]);
  if (pass.width == 0) pass.height = 0;
  pass.rowBytes = static_cast<std::size_t>(pass.width) * static_cast<std::size_t>(layout.bytesPerPixel);
  return pass;
}

// The inflated size of an interlaced picture: each pass's rows, each a filter
// byte and its bytes.
std::size_t InterlacedSize(const Layout& layout) {
  std::size_t size = 0;
  for (int p = 0; p < 7; ++p) {
    const Layout pass = PassLayout(layout, p);
    size += (pass.rowBytes + 1) * static_cast<std::size_t>(pass.height);
  }
  return size;
}

// An interlaced picture (only 16-bit RGB with a transparent colour, which Qt reads
// wrong): inflated in one call, each pass decoded as a small picture of its own and
// its pixels put in their places.
PictureBuffer DecodeInterlaced(const ByteSource& source, const PngChunks& c) {
  std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>> raw(InterlacedSize(c.layout));
  InflateWhole(source, c, raw.data(), raw.size());
  PictureBuffer picture(c.layout.width, c.layout.height, PictureBuffer::Uninitialised{});
  std::uint8_t* at = raw.data();
  for (int p = 0; p < 7; ++p) {
    const Layout pass = PassLayout(c.layout, p);
    if (pass.height == 0) continue;
    const std::size_t stride = pass.rowBytes + 1;
    CheckFilters(source.Name(), at, stride, 0, pass.height);
    const std::vector<std::uint8_t> zeros(pass.rowBytes, 0);
    PictureBuffer small(pass.width, pass.height, PictureBuffer::Uninitialised{});
    DecodeRows(pass, at, zeros.data(), 0, pass.height, small);
    at += stride * static_cast<std::size_t>(pass.height);
    for (int j = 0; j < pass.height; ++j) {
      std::uint8_t* out = picture.Row(kAdam7[p][1] + j * kAdam7[p][3]) + 3 * kAdam7[p][0];
      const std::uint8_t* in = small.Row(j);
      for (int i = 0; i < pass.width; ++i, in += 3, out += 3 * kAdam7[p][2]) std::memcpy(out, in, 3);
    }
  }
  return picture;
}

constexpr std::size_t kMaxSideRows = PictureBuffer::kMaxSide;

// The picture data inflated a band of rows at a time and each band decoded at
// once, the row above a band kept before it.
PictureBuffer DecodeInBands(const ByteSource& source, const PngChunks& c) {
  const Layout& layout = c.layout;
  const std::size_t stride = layout.rowBytes + 1;
  // A band of up to 4 MiB (no more than the one-call limit, which tests set small).
  const std::size_t bandBytes = std::min(std::size_t{4} << 20, gOneCallLimit.load(std::memory_order_relaxed));
  const int bandRows = static_cast<int>(std::clamp<std::size_t>(bandBytes / stride, 1, kMaxSideRows));
  std::vector<std::uint8_t> band((static_cast<std::size_t>(bandRows) + 1) * stride, 0);
  const std::vector<std::uint8_t> zeros(layout.rowBytes, 0);
  PieceInflater inflater(source, c.pieces);
  PictureBuffer picture(layout.width, layout.height, PictureBuffer::Uninitialised{});
  for (int first = 0; first < layout.height; first += bandRows) {
    const int last = std::min(layout.height, first + bandRows);
    std::uint8_t* rows = band.data() + stride;
    if (!inflater.Fill(rows, static_cast<std::size_t>(last - first) * stride))
      Damaged(source.Name(), "the picture data is shorter than the picture");
    CheckFilters(source.Name(), rows, stride, first, last);
    DecodeRows(layout, rows, first == 0 ? zeros.data() : band.data() + 1, first, last, picture);
    // The band's last row is the row above the next band.
    std::memcpy(band.data(), rows + static_cast<std::size_t>(last - first - 1) * stride, stride);
  }
  inflater.Finish();
  return picture;
}

std::optional<PictureBuffer> DecodePng(const ByteSource& source, int threads) {
  if (source.Size() < sizeof kSignature) return std::nullopt;
  std::uint8_t signature[sizeof kSignature];
  source.Read(0, sizeof signature, signature);
  if (std::memcmp(signature, kSignature, sizeof kSignature) != 0) return std::nullopt;
  PngChunks chunks;
  if (!ReadChunks(source, chunks)) return std::nullopt;
  if (chunks.layout.form == Form::Indexed) FillIndexTable(chunks, chunks.layout);
  // Refused before allocating: deflate yields at most 1032 bytes per byte of input.
  const std::size_t rawSize = chunks.layout.interlaced ? InterlacedSize(chunks.layout)
                                                       : (chunks.layout.rowBytes + 1) *
                                                             static_cast<std::size_t>(chunks.layout.height);
  if (chunks.compressedSize * 1032 + 64 < rawSize)
    Damaged(source.Name(), "the picture data is shorter than the picture");
  if (chunks.layout.interlaced) return DecodeInterlaced(source, chunks);
  if (rawSize <= gOneCallLimit.load(std::memory_order_relaxed)) return DecodeWhole(source, chunks, threads);
  return DecodeInBands(source, chunks);
}

// A file up to this size is read whole and decoded from memory; a larger one is
// read a piece at a time.
constexpr std::uint64_t kReadWholeLimit = std::uint64_t{32} << 20;

}  // namespace

void SetPngFastPathEnabled(bool enabled) { gEnabled.store(enabled, std::memory_order_relaxed); }

void SetPngOneCallLimit(std::size_t bytes) { gOneCallLimit.store(bytes, std::memory_order_relaxed); }

std::optional<PictureBuffer> TryDecodePngFast(const std::uint8_t* data, std::size_t size,
                                              const QString& fileName, int threads) {
  return DecodePng(ByteSource(data, size, fileName), threads);
}

std::optional<PictureBuffer> TryLoadPngFast(const QString& fileName, int threads, const QString& shownName) {
  const QString& name = shownName.isEmpty() ? fileName : shownName;
  if (!gEnabled.load(std::memory_order_relaxed)) return std::nullopt;
  const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;  // Qt's path tells why
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(sizeof kSignature))
    return std::nullopt;
  std::uint8_t signature[sizeof kSignature];
  if (::pread(fd, signature, sizeof signature, 0) != static_cast<ssize_t>(sizeof signature) ||
      std::memcmp(signature, kSignature, sizeof signature) != 0)
    return std::nullopt;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > kReadWholeLimit) return DecodePng(ByteSource(fd, size, name), threads);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  ByteSource(fd, size, name).Read(0, bytes.size(), bytes.data());
  return DecodePng(ByteSource(bytes.data(), bytes.size(), name), threads);
}

}  // namespace zs
