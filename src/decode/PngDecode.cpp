#include "decode/PngDecode.h"

#include <libdeflate.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "decode/PictureDecode.h"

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

namespace zs {

namespace {

std::atomic<bool> gEnabled{true};

constexpr std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// The largest chunk other than picture data that libpng accepts by default: a
// file with a larger one goes to Qt, which refuses it.
constexpr std::uint32_t kMaxOtherChunk = 8000000;

[[noreturn]] void Refuse(const QString& fileName, const QString& reason) {
  // The message form of LoadPicture's Qt path.
  throw PictureLoadError(
      QStringLiteral("Cannot load picture \"%1\": %2").arg(fileName, reason).toStdString());
}

[[noreturn]] void Damaged(const QString& fileName, const std::string& why) {
  Refuse(fileName, QString::fromStdString(DamagedReason(why)));
}

[[noreturn]] void Truncated(const QString& fileName) {
  Refuse(fileName, QString::fromStdString(TruncatedReason()));
}

// The size reason of LoadPicture's Qt path, word for word.
[[noreturn]] void TooLarge(const QString& fileName, std::uint32_t width, std::uint32_t height) {
  Refuse(fileName, QStringLiteral("the picture is %1 x %2 pixels; at most %3 x %3 are allowed")
                       .arg(width)
                       .arg(height)
                       .arg(PictureBuffer::kMaxSide));
}

std::uint32_t Be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

unsigned Be16(const std::uint8_t* p) { return static_cast<unsigned>(p[0]) << 8 | p[1]; }

constexpr std::uint32_t Tag(const char (&s)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[3]));
}

bool IsLetter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string ChunkName(const std::uint8_t* type) {
  return std::string(reinterpret_cast<const char*>(type), 4);
}

// A colour composed over white, rounded to the nearest value, as LoadPicture does.
inline std::uint8_t Over(unsigned c, unsigned a) {
  return static_cast<std::uint8_t>((c * a + 255u * (255u - a) + 127u) / 255u);
}

// How a decoded row becomes blue, green, red.
enum class Form {
  Indexed,    // palette or grey of 1 to 8 bits, through a table of finished colours
  Rgb,        // 8-bit red, green, blue
  GreyAlpha,  // 8-bit grey and alpha
  Rgba,       // 8-bit red, green, blue, alpha
};

struct Layout {
  int width = 0;
  int height = 0;
  int bitDepth = 0;
  Form form = Form::Indexed;
  int bytesPerPixel = 1;  // for the filters: at least one
  std::size_t rowBytes = 0;
  // Indexed: the blue, green, red of every index, transparency already composed.
  std::array<std::uint8_t, 256 * 3> table{};
  // Rgb: the one transparent colour, when there is one.
  bool keyed = false;
  std::uint8_t key[3] = {};
};

// ---- Unfiltering --------------------------------------------------------------

inline std::uint8_t Paeth(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Any pixel size, a byte at a time.
void UnfilterBytes(int filter, std::uint8_t* row, const std::uint8_t* prev, std::size_t n, std::size_t bpp) {
  switch (filter) {
    case 1:
      for (std::size_t i = bpp; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - bpp]);
      break;
    case 2:
      for (std::size_t i = 0; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prev[i]);
      break;
    case 3:
      for (std::size_t i = 0; i < bpp && i < n; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + (prev[i] >> 1));
      for (std::size_t i = bpp; i < n; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + ((row[i - bpp] + prev[i]) >> 1));
      break;
    case 4:
      for (std::size_t i = 0; i < bpp && i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prev[i]);
      for (std::size_t i = bpp; i < n; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + Paeth(row[i - bpp], prev[i], prev[i - bpp]));
      break;
    default:
      break;
  }
}

#ifdef __SSE2__
// 3- and 4-byte pixels, one pixel at a time in 16-bit lanes: Sub, Average and
// Paeth depend on the pixel to the left, so they cannot go wider, but the lanes
// take a pixel's bytes together and Paeth's choice without branches.
template <int Bpp>
inline __m128i LoadPixel(const std::uint8_t* p) {
  std::uint32_t v = 0;
  std::memcpy(&v, p, Bpp);
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), _mm_setzero_si128());
}

template <int Bpp>
inline void StorePixel(std::uint8_t* p, __m128i v) {
  const auto w = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
  std::memcpy(p, &w, Bpp);
}

inline __m128i Abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

template <int Bpp, int Filter>
void UnfilterPixels(std::uint8_t* row, const std::uint8_t* prev, std::size_t n) {
  const __m128i low = _mm_set1_epi16(0xFF);
  __m128i a = _mm_setzero_si128();  // left
  __m128i c = _mm_setzero_si128();  // upper left
  for (std::size_t i = 0; i + Bpp <= n; i += Bpp) {
    __m128i x = LoadPixel<Bpp>(row + i);
    if constexpr (Filter == 1) {
      x = _mm_add_epi16(x, a);
    } else if constexpr (Filter == 3) {
      const __m128i b = LoadPixel<Bpp>(prev + i);
      x = _mm_add_epi16(x, _mm_srli_epi16(_mm_add_epi16(a, b), 1));
    } else {
      const __m128i b = LoadPixel<Bpp>(prev + i);
      const __m128i pbMinusC = _mm_sub_epi16(b, c);
      const __m128i aMinusC = _mm_sub_epi16(a, c);
      const __m128i pa = Abs16(pbMinusC);
      const __m128i pb = Abs16(aMinusC);
      const __m128i pc = Abs16(_mm_add_epi16(pbMinusC, aMinusC));
      const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
      const __m128i useA = _mm_cmpeq_epi16(pa, smallest);
      const __m128i useB = _mm_cmpeq_epi16(pb, smallest);
      __m128i pred = _mm_or_si128(_mm_and_si128(useB, b), _mm_andnot_si128(useB, c));
      pred = _mm_or_si128(_mm_and_si128(useA, a), _mm_andnot_si128(useA, pred));
      x = _mm_add_epi16(x, pred);
      c = b;
    }
    x = _mm_and_si128(x, low);
    StorePixel<Bpp>(row + i, x);
    a = x;
  }
}

// One pixel of a row, filter `Filter`: x the filtered bytes, a the unfiltered
// pixel to the left, b above, c above left.
// Every value is 0..255 in its 16-bit lane, so that the final byte-wise addition
// wraps at 256 without spilling into the lane's upper byte.
template <int Filter>
inline __m128i UnfilterPixel(__m128i x, __m128i a, __m128i b, __m128i c) {
  if constexpr (Filter == 1) {
    x = _mm_add_epi8(x, a);
  } else if constexpr (Filter == 2) {
    x = _mm_add_epi8(x, b);
  } else if constexpr (Filter == 3) {
    x = _mm_add_epi8(x, _mm_srli_epi16(_mm_add_epi16(a, b), 1));
  } else if constexpr (Filter == 4) {
    const __m128i bMinusC = _mm_sub_epi16(b, c);
    const __m128i aMinusC = _mm_sub_epi16(a, c);
    const __m128i pa = Abs16(bMinusC);
    const __m128i pb = Abs16(aMinusC);
    const __m128i pc = Abs16(_mm_add_epi16(bMinusC, aMinusC));
    const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
    const __m128i useA = _mm_cmpeq_epi16(pa, smallest);
    const __m128i useB = _mm_cmpeq_epi16(pb, smallest);
    __m128i pred = _mm_or_si128(_mm_and_si128(useB, b), _mm_andnot_si128(useB, c));
    pred = _mm_or_si128(_mm_and_si128(useA, a), _mm_andnot_si128(useA, pred));
    x = _mm_add_epi8(x, pred);
  }
  return x;
}

// Two rows at once, the second one pixel behind the first: each row's pixels hang
// on the pixel to their left, a chain of a dozen instructions, and the two chains
// overlap in the processor, so that the pair takes about as long as one row.
// `upper` is unfiltered from `prev`, `lower` from `upper`.
template <int Bpp, int FilterUpper, int FilterLower>
void UnfilterPair(std::uint8_t* upper, std::uint8_t* lower, const std::uint8_t* prev, std::size_t n) {
  __m128i a1 = _mm_setzero_si128(), c1 = a1, a2 = a1, c2 = a1;
  for (std::size_t i = 0; i + Bpp <= n; i += Bpp) {
    const __m128i b1 = LoadPixel<Bpp>(prev + i);
    const __m128i x1 = UnfilterPixel<FilterUpper>(LoadPixel<Bpp>(upper + i), a1, b1, c1);
    StorePixel<Bpp>(upper + i, x1);
    const __m128i x2 = UnfilterPixel<FilterLower>(LoadPixel<Bpp>(lower + i), a2, x1, c2);
    StorePixel<Bpp>(lower + i, x2);
    a1 = x1;
    c1 = b1;
    a2 = x2;
    c2 = x1;
  }
}

using PairFunction = void (*)(std::uint8_t*, std::uint8_t*, const std::uint8_t*, std::size_t);

template <int Bpp, int Upper, int... Lower>
constexpr std::array<PairFunction, 5> PairRow(std::integer_sequence<int, Lower...>) {
  return {&UnfilterPair<Bpp, Upper, Lower>...};
}

template <int Bpp, int... Upper>
constexpr std::array<std::array<PairFunction, 5>, 5> PairTable(std::integer_sequence<int, Upper...>) {
  return {PairRow<Bpp, Upper>(std::make_integer_sequence<int, 5>{})...};
}

template <int Bpp>
constexpr auto kPairs = PairTable<Bpp>(std::make_integer_sequence<int, 5>{});

// Up has no chain along the row: 16 bytes at a time.
void UnfilterUp(std::uint8_t* row, const std::uint8_t* prev, std::size_t n) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_add_epi8(x, b));
  }
  for (; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prev[i]);
}

template <int Bpp>
void UnfilterWide(int filter, std::uint8_t* row, const std::uint8_t* prev, std::size_t n) {
  switch (filter) {
    case 1:
      UnfilterPixels<Bpp, 1>(row, prev, n);
      break;
    case 3:
      UnfilterPixels<Bpp, 3>(row, prev, n);
      break;
    case 4:
      UnfilterPixels<Bpp, 4>(row, prev, n);
      break;
    default:
      UnfilterBytes(filter, row, prev, n, Bpp);
      break;
  }
}
#endif

// Reverses the filter of one row in place; `prev` is the previous row, already
// unfiltered (zeros above the first row).
void Unfilter(int filter, std::uint8_t* row, const std::uint8_t* prev, std::size_t n, int bpp) {
  if (filter == 0) return;
#ifdef __SSE2__
  if (filter == 2) return UnfilterUp(row, prev, n);
  if (bpp == 4) return UnfilterWide<4>(filter, row, prev, n);
  if (bpp == 3) return UnfilterWide<3>(filter, row, prev, n);
#endif
  UnfilterBytes(filter, row, prev, n, static_cast<std::size_t>(bpp));
}

// ---- Conversion to blue, green, red --------------------------------------------

void ConvertRow(const Layout& layout, const std::uint8_t* in, std::uint8_t* out) {
  const int width = layout.width;
  switch (layout.form) {
    case Form::Indexed: {
      const std::uint8_t* table = layout.table.data();
      if (layout.bitDepth == 8) {
        for (int x = 0; x < width; ++x, out += 3) std::memcpy(out, table + 3 * in[x], 3);
        break;
      }
      const int depth = layout.bitDepth;
      const unsigned mask = (1u << depth) - 1u;
      for (int x = 0; x < width; ++x, out += 3) {
        const int bit = x * depth;
        const unsigned index = (in[bit >> 3] >> (8 - depth - (bit & 7))) & mask;
        std::memcpy(out, table + 3 * index, 3);
      }
      break;
    }
    case Form::Rgb:
      for (int x = 0; x < width; ++x, in += 3, out += 3) {
        if (layout.keyed && in[0] == layout.key[0] && in[1] == layout.key[1] && in[2] == layout.key[2]) {
          out[0] = out[1] = out[2] = 255;
          continue;
        }
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
      }
      break;
    case Form::GreyAlpha:
      for (int x = 0; x < width; ++x, in += 2, out += 3) out[0] = out[1] = out[2] = Over(in[0], in[1]);
      break;
    case Form::Rgba: {
      // Most rows are opaque: four bytes in, three out, byte-swapped in a word; a
      // row that turns out to have transparency is done again, composed.
      const std::uint8_t* const start = in;
      std::uint8_t* const first = out;
      std::uint32_t opaque = 0xFF000000u;
      for (int x = 0; x + 1 < width; ++x, in += 4, out += 3) {
        std::uint32_t v;
        std::memcpy(&v, in, 4);
        opaque &= v;
        v = __builtin_bswap32(v) >> 8;  // r g b a -> b g r 0; the 0 is overwritten next
        std::memcpy(out, &v, 4);
      }
      if (opaque == 0xFF000000u && in[3] == 255) {
        out[0] = in[2];  // the last pixel writes exactly its three bytes
        out[1] = in[1];
        out[2] = in[0];
        break;
      }
      in = start;
      out = first;
      for (int x = 0; x < width; ++x, in += 4, out += 3) {
        const unsigned a = in[3];
        if (a == 255u) {
          out[0] = in[2];
          out[1] = in[1];
          out[2] = in[0];
        } else {
          out[0] = Over(in[2], a);
          out[1] = Over(in[1], a);
          out[2] = Over(in[0], a);
        }
      }
      break;
    }
  }
}

// Unfilters and converts rows [first, last); `first` is a row whose filter does
// not look at the row above, or the first row.
void DecodeRows(const Layout& layout, std::uint8_t* raw, const std::uint8_t* zeros, int first, int last,
                PictureBuffer& picture) {
  const std::size_t stride = layout.rowBytes + 1;
  for (int y = first; y < last; ++y) {
    std::uint8_t* line = raw + static_cast<std::size_t>(y) * stride;
    // At `first` the filter is None or Sub, which do not read `prev`; row 0 reads zeros.
    const std::uint8_t* prev = y == first ? zeros : line - stride + 1;
#ifdef __SSE2__
    // A pair of rows where a chain along a row would set the pace.
    const int bpp = layout.bytesPerPixel;
    if (y + 1 < last && (bpp == 3 || bpp == 4)) {
      std::uint8_t* next = line + stride;
      const int upper = line[0];
      const int lower = next[0];
      if (upper == 1 || upper >= 3 || lower == 1 || lower >= 3) {
        const PairFunction pair = bpp == 4 ? kPairs<4>[upper][lower] : kPairs<3>[upper][lower];
        pair(line + 1, next + 1, prev, layout.rowBytes);
        ConvertRow(layout, line + 1, picture.Row(y));
        ConvertRow(layout, next + 1, picture.Row(y + 1));
        ++y;
        continue;
      }
    }
#endif
    Unfilter(line[0], line + 1, prev, layout.rowBytes, layout.bytesPerPixel);
    ConvertRow(layout, line + 1, picture.Row(y));
  }
}

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

void SetPngFastPathEnabled(bool enabled) { gEnabled.store(enabled, std::memory_order_relaxed); }

std::optional<PictureBuffer> TryDecodePngFast(const std::uint8_t* data, std::size_t size,
                                              const QString& fileName, int threads) {
  if (size < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0) return std::nullopt;

  Layout layout;
  int colourType = -1;
  bool haveHeader = false;
  std::uint32_t idatLimit = 0;
  std::array<std::uint8_t, 256 * 3> palette{};
  int paletteSize = -1;  // no palette yet
  std::array<std::uint8_t, 256> paletteAlpha;
  paletteAlpha.fill(255);
  bool haveTransparency = false;
  int greyKey = -1;
  enum class Stage { BeforeData, InData, AfterData } stage = Stage::BeforeData;
  std::vector<std::pair<const std::uint8_t*, std::uint32_t>> pieces;
  std::uint64_t compressedSize = 0;

  const std::uint8_t* p = data + sizeof kSignature;
  const std::uint8_t* const end = data + size;
  for (;;) {
    if (end - p < 8) Truncated(fileName);
    const std::uint32_t length = Be32(p);
    const std::uint8_t* type = p + 4;
    if (length > 0x7FFFFFFFu) Damaged(fileName, "a chunk length is out of range");
    if (!IsLetter(type[0]) || !IsLetter(type[1]) || !IsLetter(type[2]) || !IsLetter(type[3]))
      Damaged(fileName, "a chunk has an invalid type");
    if (static_cast<std::uint64_t>(end - p) < std::uint64_t{length} + 12) Truncated(fileName);
    const std::uint8_t* body = p + 8;
    const bool critical = (type[0] & 0x20) == 0;
    if (libdeflate_crc32(0, type, std::size_t{length} + 4) != Be32(body + length)) {
      if (!critical) return std::nullopt;  // Qt drops such a chunk with a warning
      Damaged(fileName, "the checksum of the " + ChunkName(type) + " chunk is wrong");
    }
    p = body + length + 4;
    const std::uint32_t tag = Be32(type);
    if (!haveHeader && tag != Tag("IHDR")) Damaged(fileName, "the file does not begin with its header chunk");
    if (tag == Tag("IDAT") ? length > idatLimit : length > kMaxOtherChunk) return std::nullopt;
    if (stage == Stage::InData && tag != Tag("IDAT")) stage = Stage::AfterData;

    if (tag == Tag("IHDR")) {
      if (haveHeader) Damaged(fileName, "the header chunk appears twice");
      if (length != 13) Damaged(fileName, "the header chunk has a wrong length");
      const std::uint32_t width = Be32(body);
      const std::uint32_t height = Be32(body + 4);
      const int depth = body[8];
      colourType = body[9];
      if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu)
        Damaged(fileName, "the picture size in the header is invalid");
      bool valid = false;
      int channels = 1;
      switch (colourType) {
        case 0:
          valid = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
          break;
        case 3:
          valid = depth == 1 || depth == 2 || depth == 4 || depth == 8;
          break;
        case 2:
        case 4:
        case 6:
          valid = depth == 8 || depth == 16;
          channels = colourType == 2 ? 3 : colourType == 4 ? 2 : 4;
          break;
        default:
          break;
      }
      if (!valid)
        Damaged(fileName, "colour type " + std::to_string(colourType) + " with bit depth " +
                              std::to_string(depth) + " is not a PNG form");
      if (body[10] != 0) Damaged(fileName, "unknown compression method");
      if (body[11] != 0) Damaged(fileName, "unknown filter method");
      if (body[12] > 1) Damaged(fileName, "unknown interlace method");
      if (width > static_cast<std::uint32_t>(PictureBuffer::kMaxSide) ||
          height > static_cast<std::uint32_t>(PictureBuffer::kMaxSide))
        TooLarge(fileName, width, height);
      if (depth == 16 || body[12] != 0) return std::nullopt;  // Qt's 16-bit and interlaced reading

      layout.width = static_cast<int>(width);
      layout.height = static_cast<int>(height);
      layout.bitDepth = depth;
      layout.form = colourType == 2   ? Form::Rgb
                    : colourType == 4 ? Form::GreyAlpha
                    : colourType == 6 ? Form::Rgba
                                      : Form::Indexed;
      layout.bytesPerPixel = std::max(1, channels * depth / 8);
      layout.rowBytes =
          (static_cast<std::size_t>(width) * static_cast<std::size_t>(channels * depth) + 7) / 8;
      // libpng's limit on one picture data chunk: Qt refuses a larger one.
      std::uint64_t rowFactor = std::uint64_t{width} * static_cast<std::uint64_t>(channels) + 1;
      std::uint64_t limit = std::uint64_t{height} * rowFactor;
      rowFactor = std::min<std::uint64_t>(rowFactor, 32566);
      limit += 6 + 5 * (limit / rowFactor + 1);
      idatLimit = static_cast<std::uint32_t>(
          std::max<std::uint64_t>(std::min<std::uint64_t>(limit, 0x7FFFFFFFu), kMaxOtherChunk));
      haveHeader = true;
    } else if (tag == Tag("PLTE")) {
      if (paletteSize >= 0) Damaged(fileName, "the palette appears twice");
      if (stage != Stage::BeforeData) {
        if (colourType == 3) Damaged(fileName, "the palette comes after the picture data");
        return std::nullopt;
      }
      if (colourType == 0 || colourType == 4) return std::nullopt;  // Qt ignores it with a warning
      if (length == 0 || length % 3 != 0 || length > 256 * 3) {
        if (colourType == 3) Damaged(fileName, "the palette has a wrong length");
        return std::nullopt;
      }
      paletteSize = static_cast<int>(length / 3);
      if (colourType == 3 && paletteSize > (1 << layout.bitDepth)) return std::nullopt;
      std::memcpy(palette.data(), body, length);
    } else if (tag == Tag("tRNS")) {
      // Any transparency that Qt would ignore or read in its own way goes to Qt.
      if (stage != Stage::BeforeData || haveTransparency) return std::nullopt;
      haveTransparency = true;
      if (colourType == 3) {
        if (paletteSize < 0 || length == 0 || length > static_cast<std::uint32_t>(paletteSize))
          return std::nullopt;
        std::memcpy(paletteAlpha.data(), body, length);
      } else if (colourType == 0) {
        if (length != 2 || Be16(body) >= (1u << layout.bitDepth)) return std::nullopt;
        greyKey = static_cast<int>(Be16(body));
      } else if (colourType == 2) {
        if (length != 6 || Be16(body) > 255 || Be16(body + 2) > 255 || Be16(body + 4) > 255)
          return std::nullopt;
        layout.keyed = true;
        for (int k = 0; k < 3; ++k) layout.key[k] = static_cast<std::uint8_t>(Be16(body + 2 * k));
      } else {
        return std::nullopt;
      }
    } else if (tag == Tag("IDAT")) {
      if (stage == Stage::AfterData) Damaged(fileName, "the picture data is split by other chunks");
      if (colourType == 3 && paletteSize < 0) Damaged(fileName, "the palette is missing");
      stage = Stage::InData;
      if (length != 0) pieces.emplace_back(body, length);
      compressedSize += length;
    } else if (tag == Tag("IEND")) {
      if (length != 0) Damaged(fileName, "the end chunk is not empty");
      if (stage == Stage::BeforeData) Damaged(fileName, "the picture data is missing");
      break;
    } else if (critical) {
      Damaged(fileName, "unknown critical chunk " + ChunkName(type));
    }
    // Every other chunk (colour space, gamma, text, resolution, time, ...) leaves
    // the pixels as they are, in Qt's reading too.
  }

  // The table of an indexed picture: Qt's colours for palette and grey pictures.
  // An index past the palette reads as Qt reads it: in a 1-bit picture as the
  // transparent entry that pads Qt's two-colour table (white here), in deeper
  // ones as index 0, which Qt puts in its place.
  if (layout.form == Form::Indexed) {
    const bool grey = colourType == 0;
    const int levels = 1 << layout.bitDepth;
    const int count = grey ? levels : paletteSize;
    for (int i = 0; i < count; ++i) {
      std::uint8_t* entry = layout.table.data() + 3 * i;
      unsigned r, g, b, a = 255;
      if (grey) {
        r = g = b = static_cast<unsigned>(i * 255 / (levels - 1));
        if (i == greyKey) a = 0;
      } else {
        r = palette[3 * i];
        g = palette[3 * i + 1];
        b = palette[3 * i + 2];
        a = paletteAlpha[i];
      }
      entry[0] = Over(b, a);
      entry[1] = Over(g, a);
      entry[2] = Over(r, a);
    }
    for (int i = count; i < 256; ++i) {
      std::uint8_t* entry = layout.table.data() + 3 * i;
      if (layout.bitDepth == 1)
        std::memset(entry, 255, 3);
      else
        std::memcpy(entry, layout.table.data(), 3);
    }
  }

  // Refused before allocating: deflate yields at most 1032 bytes per byte of input.
  const std::size_t stride = layout.rowBytes + 1;
  const std::size_t rawSize = stride * static_cast<std::size_t>(layout.height);
  if (compressedSize * 1032 + 64 < rawSize) Damaged(fileName, "the picture data is shorter than the picture");

  // The picture data in one piece, as the one-call inflation wants it.
  std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>> joined;
  const std::uint8_t* compressed = data;  // any address for no data at all
  if (pieces.size() == 1) {
    compressed = pieces.front().first;
  } else if (pieces.size() > 1) {
    joined.resize(static_cast<std::size_t>(compressedSize));
    std::size_t at = 0;
    for (const auto& [start, length] : pieces) {
      std::memcpy(joined.data() + at, start, length);
      at += length;
    }
    compressed = joined.data();
  }

  std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>> raw(rawSize);
  {
    const std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> inflater(
        libdeflate_alloc_decompressor());
    if (!inflater) throw std::bad_alloc();
    std::size_t used = 0;
    std::size_t produced = 0;
    // Checks the zlib header, every block and the adler32 sum of the stream.
    switch (libdeflate_zlib_decompress_ex(inflater.get(), compressed,
                                          static_cast<std::size_t>(compressedSize), raw.data(), rawSize,
                                          &used, &produced)) {
      case LIBDEFLATE_SUCCESS:
        break;
      case LIBDEFLATE_INSUFFICIENT_SPACE:
        Damaged(fileName, "the picture data is longer than the picture");
      default:
        Damaged(fileName, "the picture data cannot be decompressed");
    }
    if (produced != rawSize) Damaged(fileName, "the picture data is shorter than the picture");
    if (used != compressedSize) Damaged(fileName, "data follows the end of the compressed picture data");
  }
  for (int y = 0; y < layout.height; ++y) {
    const int filter = raw[static_cast<std::size_t>(y) * stride];
    if (filter > 4)
      Damaged(fileName, "unknown filter type " + std::to_string(filter) + " in row " + std::to_string(y));
  }

  // Nothing can fail from here on. A row whose filter is None or Sub does not
  // look at the row above, so the picture splits there into parts that threads
  // decode on their own.
  PictureBuffer picture(layout.width, layout.height, PictureBuffer::Uninitialised{});
  const std::vector<std::uint8_t> zeros(layout.rowBytes, 0);
  const int height = layout.height;
  const int parts = std::clamp(std::min(threads, height / 256), 1, 64);
  std::vector<int> bounds{0};
  for (int k = 1; k < parts; ++k) {
    int y = std::max(height * k / parts, bounds.back() + 1);
    while (y < height && raw[static_cast<std::size_t>(y) * stride] > 1) ++y;
    if (y >= height) break;
    bounds.push_back(y);
  }
  bounds.push_back(height);
  std::vector<std::thread> workers;
  for (std::size_t k = 1; k + 1 < bounds.size(); ++k)
    workers.emplace_back(DecodeRows, std::cref(layout), raw.data(), zeros.data(), bounds[k], bounds[k + 1],
                         std::ref(picture));
  DecodeRows(layout, raw.data(), zeros.data(), bounds[0], bounds[1], picture);
  for (std::thread& worker : workers) worker.join();
  return picture;
}

std::optional<PictureBuffer> TryLoadPngFast(const QString& fileName, int threads, const QString& shownName) {
  const QString& name = shownName.isEmpty() ? fileName : shownName;
  if (!gEnabled.load(std::memory_order_relaxed)) return std::nullopt;
  if (!QFileInfo(fileName).isFile()) return std::nullopt;
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;  // Qt's path tells why
  char signature[sizeof kSignature];
  if (file.peek(signature, sizeof signature) != static_cast<qint64>(sizeof signature) ||
      std::memcmp(signature, kSignature, sizeof signature) != 0)
    return std::nullopt;
  const qint64 size = file.size();
  if (const uchar* mapped = file.map(0, size))
    return TryDecodePngFast(mapped, static_cast<std::size_t>(size), name, threads);
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return TryDecodePngFast(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                          static_cast<std::size_t>(bytes.size()), name, threads);
}

}  // namespace zs
