#include "decode/PngDecode.h"

#include <fcntl.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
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

// A 16-bit sample's nearest 8-bit value: v * 255 / 65535 rounded.
inline std::uint8_t Nearest8(unsigned v) { return static_cast<std::uint8_t>((v + 128u) / 257u); }

// How a decoded row becomes blue, green, red.
enum class Form {
  Indexed,    // palette or grey of 1 to 8 bits, through a table of finished colours
  Rgb,        // 8-bit red, green, blue
  GreyAlpha,  // 8-bit grey and alpha
  Rgba,       // 8-bit red, green, blue, alpha
  Rgb16,      // 16-bit red, green, blue with a transparent colour (Qt shifts their channels)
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
  // Rgb: the one transparent colour, when there is one; Rgb16: its 16-bit samples,
  // as the file stores them (big-endian).
  bool keyed = false;
  std::uint8_t key[3] = {};
  std::uint8_t key16[6] = {};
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

// The Paeth predictor of a (left), b (above) and c (above left), each 0..255 in its
// 16-bit lane: the one nearest to a + b - c, a before b before c on a tie.
inline __m128i PaethPredictor(__m128i a, __m128i b, __m128i c) {
  const __m128i bMinusC = _mm_sub_epi16(b, c);
  const __m128i aMinusC = _mm_sub_epi16(a, c);
  const __m128i pa = Abs16(bMinusC);
  const __m128i pb = Abs16(aMinusC);
  const __m128i pc = Abs16(_mm_add_epi16(bMinusC, aMinusC));
  const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
  const __m128i useA = _mm_cmpeq_epi16(pa, smallest);
  const __m128i useB = _mm_cmpeq_epi16(pb, smallest);
  const __m128i pred = _mm_or_si128(_mm_and_si128(useB, b), _mm_andnot_si128(useB, c));
  return _mm_or_si128(_mm_and_si128(useA, a), _mm_andnot_si128(useA, pred));
}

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
      x = _mm_add_epi16(x, PaethPredictor(a, b, c));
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
    x = _mm_add_epi8(x, PaethPredictor(a, b, c));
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
    case Form::Rgb16:
      // The transparent colour matches in all 16 bits and becomes white; every
      // other sample its nearest 8-bit value, as Qt gives for 16-bit pictures it
      // reads right.
      for (int x = 0; x < width; ++x, in += 6, out += 3) {
        if (std::memcmp(in, layout.key16, 6) == 0) {
          out[0] = out[1] = out[2] = 255;
          continue;
        }
        out[0] = Nearest8(Be16(in + 4));
        out[1] = Nearest8(Be16(in + 2));
        out[2] = Nearest8(Be16(in));
      }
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

// Unfilters and converts rows [first, last), which lie one after the other from
// `raw` (each a filter byte and its bytes); `prev` is the unfiltered row above
// `first` (zeros above the first row, and at a row whose filter does not look up).
void DecodeRows(const Layout& layout, std::uint8_t* raw, const std::uint8_t* prev, int first, int last,
                PictureBuffer& picture) {
  const std::size_t stride = layout.rowBytes + 1;
  for (int y = first; y < last; ++y) {
    std::uint8_t* line = raw + static_cast<std::size_t>(y - first) * stride;
    if (y != first) prev = line - stride + 1;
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

// Refuses a row with a filter type that does not exist.
void CheckFilters(const QString& fileName, const std::uint8_t* raw, std::size_t stride, int first, int last) {
  for (int y = first; y < last; ++y) {
    const int filter = raw[static_cast<std::size_t>(y - first) * stride];
    if (filter > 4)
      Damaged(fileName, "unknown filter type " + std::to_string(filter) + " in row " + std::to_string(y));
  }
}

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// ---- The file's bytes ------------------------------------------------------------

[[noreturn]] void Changed(const QString& fileName) {
  Refuse(fileName, QStringLiteral("the file changed while it was read"));
}

// Where the bytes come from: memory (the caller's, or a file read whole), or an
// open file, read piece by piece, for a file too large to hold beside its picture.
// The file is read, never mapped: a mapping of a file that shrinks meanwhile
// faults (SIGBUS) where a read only comes up short.
class ByteSource {
 public:
  ByteSource(const std::uint8_t* data, std::size_t size, QString name)
      : data_(data), size_(size), name_(std::move(name)) {}
  ByteSource(int fd, std::uint64_t size, QString name) : fd_(fd), size_(size), name_(std::move(name)) {}

  std::uint64_t Size() const { return size_; }
  const QString& Name() const { return name_; }
  const std::uint8_t* Memory() const { return data_; }

  // The bytes [offset, offset + n), n at most the size less the offset: in place
  // when in memory, else read into `scratch`.
  const std::uint8_t* Get(std::uint64_t offset, std::size_t n, std::vector<std::uint8_t>& scratch) const {
    if (data_ != nullptr) return data_ + offset;
    scratch.resize(n);
    Read(offset, n, scratch.data());
    return scratch.data();
  }

  void Read(std::uint64_t offset, std::size_t n, std::uint8_t* out) const {
    if (data_ != nullptr) {
      std::memcpy(out, data_ + offset, n);
      return;
    }
    while (n > 0) {
      const ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) Changed(name_);  // shorter than when it was opened, or unreadable now
      out += got;
      offset += static_cast<std::uint64_t>(got);
      n -= static_cast<std::size_t>(got);
    }
  }

 private:
  const std::uint8_t* data_ = nullptr;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  QString name_;
};

// ---- The chunks ----------------------------------------------------------------

struct Piece {
  std::uint64_t offset;
  std::uint32_t length;
};

// What the chunks before the end chunk say, in the order the file gives them.
struct PngChunks {
  Layout layout;
  int colourType = -1;
  bool haveHeader = false;
  std::uint32_t idatLimit = 0;
  std::array<std::uint8_t, 256 * 3> palette{};
  int paletteSize = -1;  // no palette yet
  std::array<std::uint8_t, 256> paletteAlpha = [] {
    std::array<std::uint8_t, 256> opaque;
    opaque.fill(255);
    return opaque;
  }();
  bool haveTransparency = false;
  int greyKey = -1;
  // A 16-bit RGB picture with a transparent colour, which Qt reads wrong: taken
  // here. Every other 16-bit picture goes to Qt, which reads it right.
  bool keyedSixteen = false;
  enum class Stage { BeforeData, InData, AfterData } stage = Stage::BeforeData;
  std::vector<Piece> pieces;  // the picture data
  std::uint64_t compressedSize = 0;
};

// The header chunk; false to hand the file to Qt.
bool ReadHeader(const QString& fileName, const std::uint8_t* body, std::uint32_t length, PngChunks& c) {
  if (c.haveHeader) Damaged(fileName, "the header chunk appears twice");
  if (length != 13) Damaged(fileName, "the header chunk has a wrong length");
  const std::uint32_t width = Be32(body);
  const std::uint32_t height = Be32(body + 4);
  const int depth = body[8];
  c.colourType = body[9];
  if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu)
    Damaged(fileName, "the picture size in the header is invalid");
  bool valid = false;
  int channels = 1;
  switch (c.colourType) {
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
      channels = c.colourType == 2 ? 3 : c.colourType == 4 ? 2 : 4;
      break;
    default:
      break;
  }
  if (!valid)
    Damaged(fileName, "colour type " + std::to_string(c.colourType) + " with bit depth " +
                          std::to_string(depth) + " is not a PNG form");
  if (body[10] != 0) Damaged(fileName, "unknown compression method");
  if (body[11] != 0) Damaged(fileName, "unknown filter method");
  if (body[12] > 1) Damaged(fileName, "unknown interlace method");
  if (width > static_cast<std::uint32_t>(PictureBuffer::kMaxSide) ||
      height > static_cast<std::uint32_t>(PictureBuffer::kMaxSide))
    TooLarge(fileName, width, height);
  if (depth == 16 && !c.keyedSixteen) return false;  // Qt's 16-bit reading
  if (depth == 16 && body[12] != 0)
    Refuse(fileName, QStringLiteral("an interlaced 16-bit RGB picture with a transparent colour is not "
                                    "supported (its colours would be read wrong)"));
  if (body[12] != 0) return false;  // Qt's interlaced reading

  Layout& layout = c.layout;
  layout.width = static_cast<int>(width);
  layout.height = static_cast<int>(height);
  layout.bitDepth = depth;
  layout.form = depth == 16         ? Form::Rgb16
                : c.colourType == 2 ? Form::Rgb
                : c.colourType == 4 ? Form::GreyAlpha
                : c.colourType == 6 ? Form::Rgba
                                    : Form::Indexed;
  layout.bytesPerPixel = std::max(1, channels * depth / 8);
  layout.rowBytes = (static_cast<std::size_t>(width) * static_cast<std::size_t>(channels * depth) + 7) / 8;
  // libpng's limit on one picture data chunk: Qt refuses a larger one.
  std::uint64_t rowFactor =
      std::uint64_t{width} * static_cast<std::uint64_t>(channels * (depth / 16 + 1)) + 1;
  std::uint64_t limit = std::uint64_t{height} * rowFactor;
  rowFactor = std::min<std::uint64_t>(rowFactor, 32566);
  limit += 6 + 5 * (limit / rowFactor + 1);
  c.idatLimit = static_cast<std::uint32_t>(
      std::max<std::uint64_t>(std::min<std::uint64_t>(limit, 0x7FFFFFFFu), kMaxOtherChunk));
  c.haveHeader = true;
  return true;
}

// The palette; false to hand the file to Qt.
bool ReadPalette(const QString& fileName, const std::uint8_t* body, std::uint32_t length, PngChunks& c) {
  if (c.paletteSize >= 0) Damaged(fileName, "the palette appears twice");
  if (c.stage != PngChunks::Stage::BeforeData) {
    if (c.colourType == 3) Damaged(fileName, "the palette comes after the picture data");
    return false;
  }
  if (c.colourType == 0 || c.colourType == 4) return false;  // Qt ignores it with a warning
  if (length == 0 || length % 3 != 0 || length > 256 * 3) {
    if (c.colourType == 3) Damaged(fileName, "the palette has a wrong length");
    return false;
  }
  c.paletteSize = static_cast<int>(length / 3);
  if (c.colourType == 3 && c.paletteSize > (1 << c.layout.bitDepth)) return false;
  std::memcpy(c.palette.data(), body, length);
  return true;
}

// The transparency; false for any that Qt would ignore or read in its own way.
bool ReadTransparency(const std::uint8_t* body, std::uint32_t length, PngChunks& c) {
  if (c.stage != PngChunks::Stage::BeforeData || c.haveTransparency) return false;
  c.haveTransparency = true;
  if (c.colourType == 3) {
    if (c.paletteSize < 0 || length == 0 || length > static_cast<std::uint32_t>(c.paletteSize)) return false;
    std::memcpy(c.paletteAlpha.data(), body, length);
  } else if (c.colourType == 0) {
    if (length != 2 || Be16(body) >= (1u << c.layout.bitDepth)) return false;
    c.greyKey = static_cast<int>(Be16(body));
  } else if (c.colourType == 2 && c.layout.form == Form::Rgb16) {
    if (length != 6) return false;
    c.layout.keyed = true;
    std::memcpy(c.layout.key16, body, 6);
  } else if (c.colourType == 2) {
    if (length != 6 || Be16(body) > 255 || Be16(body + 2) > 255 || Be16(body + 4) > 255) return false;
    c.layout.keyed = true;
    for (int k = 0; k < 3; ++k) c.layout.key[k] = static_cast<std::uint8_t>(Be16(body + 2 * k));
  } else {
    return false;
  }
  return true;
}

// The checksum of a chunk's type and body. In memory at once; from a file, read
// in pieces (the picture data is read again when it is inflated).
std::uint32_t ChunkCrc(const ByteSource& source, std::uint64_t typeOffset, std::uint32_t length,
                       std::vector<std::uint8_t>& scratch) {
  if (source.Memory() != nullptr)
    return libdeflate_crc32(0, source.Memory() + typeOffset, std::size_t{length} + 4);
  constexpr std::size_t kStep = std::size_t{1} << 20;
  std::uint32_t crc = 0;
  for (std::uint64_t done = 0, total = std::uint64_t{length} + 4; done < total;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kStep, total - done));
    crc = libdeflate_crc32(crc, source.Get(typeOffset + done, n, scratch), n);
    done += n;
  }
  return crc;
}

// Whether a transparency chunk comes after the header that ends at `at` and before
// the picture data; only the chunks' lengths and types are looked at.
bool TransparencyBeforeData(const ByteSource& source, std::uint64_t at) {
  for (;;) {
    if (source.Size() - at < 8) return false;
    std::uint8_t head[8];
    source.Read(at, 8, head);
    const std::uint32_t tag = Be32(head + 4);
    if (tag == Tag("tRNS")) return true;
    if (tag == Tag("IDAT") || tag == Tag("IEND") || Be32(head) > 0x7FFFFFFFu) return false;
    at += std::uint64_t{Be32(head)} + 12;
    if (at > source.Size()) return false;
  }
}

// Walks the chunks up to the end chunk. False hands the file to Qt.
bool ReadChunks(const ByteSource& source, PngChunks& c) {
  const QString& fileName = source.Name();
  std::vector<std::uint8_t> scratch;
  std::uint64_t at = sizeof kSignature;
  const std::uint64_t end = source.Size();
  for (;;) {
    if (end - at < 8) Truncated(fileName);
    std::uint8_t head[8];
    source.Read(at, 8, head);
    const std::uint32_t length = Be32(head);
    const std::uint8_t* type = head + 4;
    if (length > 0x7FFFFFFFu) Damaged(fileName, "a chunk length is out of range");
    if (!IsLetter(type[0]) || !IsLetter(type[1]) || !IsLetter(type[2]) || !IsLetter(type[3]))
      Damaged(fileName, "a chunk has an invalid type");
    if (end - at < std::uint64_t{length} + 12) Truncated(fileName);
    const bool critical = (type[0] & 0x20) == 0;
    const std::uint32_t tag = Be32(type);
    const bool tooLong = tag == Tag("IDAT") ? length > c.idatLimit : length > kMaxOtherChunk;
    std::uint8_t crcBytes[4];
    source.Read(at + 8 + length, 4, crcBytes);
    if (ChunkCrc(source, at + 4, length, scratch) != Be32(crcBytes)) {
      if (!critical) return false;  // Qt drops such a chunk with a warning
      Damaged(fileName, "the checksum of the " + ChunkName(type) + " chunk is wrong");
    }
    const std::uint64_t bodyOffset = at + 8;
    at = bodyOffset + length + 4;
    if (!c.haveHeader && tag != Tag("IHDR"))
      Damaged(fileName, "the file does not begin with its header chunk");
    if (tooLong) return false;
    if (c.stage == PngChunks::Stage::InData && tag != Tag("IDAT")) c.stage = PngChunks::Stage::AfterData;
    const bool small = tag != Tag("IDAT");  // read here; the picture data is read when inflated
    const std::uint8_t* body = small ? source.Get(bodyOffset, length, scratch) : nullptr;

    if (tag == Tag("IHDR")) {
      c.keyedSixteen = length == 13 && body[8] == 16 && body[9] == 2 && TransparencyBeforeData(source, at);
      if (!ReadHeader(fileName, body, length, c)) return false;
    } else if (tag == Tag("PLTE")) {
      if (!ReadPalette(fileName, body, length, c)) return false;
    } else if (tag == Tag("tRNS")) {
      if (!ReadTransparency(body, length, c)) return false;
    } else if (tag == Tag("IDAT")) {
      if (c.stage == PngChunks::Stage::AfterData)
        Damaged(fileName, "the picture data is split by other chunks");
      if (c.colourType == 3 && c.paletteSize < 0) Damaged(fileName, "the palette is missing");
      c.stage = PngChunks::Stage::InData;
      if (length != 0) c.pieces.push_back({bodyOffset, length});
      c.compressedSize += length;
    } else if (tag == Tag("IEND")) {
      if (length != 0) Damaged(fileName, "the end chunk is not empty");
      if (c.stage == PngChunks::Stage::BeforeData) Damaged(fileName, "the picture data is missing");
      return true;
    } else if (critical) {
      Damaged(fileName, "unknown critical chunk " + ChunkName(type));
    }
    // Every other chunk (colour space, gamma, text, resolution, time, ...) leaves
    // the pixels as they are, in Qt's reading too.
  }
}

// The table of an indexed picture: Qt's colours for palette and grey pictures.
// An index past the palette reads as Qt reads it: in a 1-bit picture as the
// transparent entry that pads Qt's two-colour table (white here), in deeper
// ones as index 0, which Qt puts in its place.
void FillIndexTable(const PngChunks& c, Layout& layout) {
  const bool grey = c.colourType == 0;
  const int levels = 1 << layout.bitDepth;
  const int count = grey ? levels : c.paletteSize;
  for (int i = 0; i < count; ++i) {
    std::uint8_t* entry = layout.table.data() + 3 * i;
    unsigned r, g, b, a = 255;
    if (grey) {
      r = g = b = static_cast<unsigned>(i * 255 / (levels - 1));
      if (i == c.greyKey) a = 0;
    } else {
      r = c.palette[3 * i];
      g = c.palette[3 * i + 1];
      b = c.palette[3 * i + 2];
      a = c.paletteAlpha[i];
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

// ---- Inflating and decoding ------------------------------------------------------

// Above this much inflated picture data, the picture is inflated a band of rows at
// a time (zlib's streaming interface, slower than libdeflate's one call), so that
// no more than the picture itself and a few MB are held.
std::atomic<std::size_t> gOneCallLimit{std::size_t{64} << 20};

// The picture data in one call (libdeflate), then unfiltered on up to `threads`
// threads, split at rows whose filter does not look at the row above.
PictureBuffer DecodeWhole(const ByteSource& source, const PngChunks& c, int threads) {
  const QString& fileName = source.Name();
  const Layout& layout = c.layout;
  const std::size_t stride = layout.rowBytes + 1;
  const std::size_t rawSize = stride * static_cast<std::size_t>(layout.height);
  // The picture data in one piece, as the one-call inflation wants it.
  std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>> joined;
  const std::uint8_t* compressed = reinterpret_cast<const std::uint8_t*>(&kSignature);  // no data at all
  if (c.pieces.size() == 1 && source.Memory() != nullptr) {
    compressed = source.Memory() + c.pieces.front().offset;
  } else if (!c.pieces.empty()) {
    joined.resize(static_cast<std::size_t>(c.compressedSize));
    std::size_t at = 0;
    for (const Piece& piece : c.pieces) {
      source.Read(piece.offset, piece.length, joined.data() + at);
      at += piece.length;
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
                                          static_cast<std::size_t>(c.compressedSize), raw.data(), rawSize,
                                          &used, &produced)) {
      case LIBDEFLATE_SUCCESS:
        break;
      case LIBDEFLATE_INSUFFICIENT_SPACE:
        Damaged(fileName, "the picture data is longer than the picture");
      default:
        Damaged(fileName, "the picture data cannot be decompressed");
    }
    if (produced != rawSize) Damaged(fileName, "the picture data is shorter than the picture");
    if (used != c.compressedSize) Damaged(fileName, "data follows the end of the compressed picture data");
  }
  joined = {};
  CheckFilters(fileName, raw.data(), stride, 0, layout.height);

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
  auto part = [&](std::size_t k) {
    DecodeRows(layout, raw.data() + static_cast<std::size_t>(bounds[k]) * stride, zeros.data(), bounds[k],
               bounds[k + 1], picture);
  };
  std::vector<std::thread> workers;
  for (std::size_t k = 1; k + 1 < bounds.size(); ++k) workers.emplace_back(part, k);
  part(0);
  for (std::thread& worker : workers) worker.join();
  return picture;
}

// Streaming inflation over the picture data's pieces, read a MB at a time, with
// ISA-L's inflater: on the highly repetitive data of colour maps it is several
// times faster than zlib's (0.2 s against 0.9 s for 400 MB of inflated data), and
// libdeflate, used for the one-call case, has no streaming interface.
class PieceInflater {
 public:
  PieceInflater(const ByteSource& source, const std::vector<Piece>& pieces)
      : source_(source), pieces_(pieces), state_(std::make_unique<inflate_state>()) {
    isal_inflate_init(state_.get());
    state_->crc_flag = ISAL_ZLIB;  // the zlib header and the adler32 sum checked
  }
  PieceInflater(const PieceInflater&) = delete;
  PieceInflater& operator=(const PieceInflater&) = delete;

  // Fills [out, out + n); false when the stream ends first.
  bool Fill(std::uint8_t* out, std::size_t n) {
    inflate_state& s = *state_;
    s.next_out = out;
    s.avail_out = static_cast<std::uint32_t>(n);
    while (s.avail_out > 0) {
      if (s.block_state == ISAL_BLOCK_FINISH) return false;
      if (s.avail_in == 0 && !Refill()) {
        // Input ended: what the inflater still holds, then the stream stops short of its end.
        const std::uint32_t before = s.avail_out;
        if (isal_inflate(&s) != ISAL_DECOMP_OK) Fail();
        if (s.block_state != ISAL_BLOCK_FINISH && s.avail_out == before) Fail();
        continue;
      }
      if (isal_inflate(&s) != ISAL_DECOMP_OK) Fail();
    }
    return true;
  }

  // After the picture's rows: the stream ends there, and nothing follows it.
  void Finish() {
    std::uint8_t extra;
    if (Fill(&extra, 1)) Damaged(source_.Name(), "the picture data is longer than the picture");
    if (state_->avail_in > 0 || next_ < pieces_.size() || offsetInPiece_ > 0)
      Damaged(source_.Name(), "data follows the end of the compressed picture data");
  }

 private:
  [[noreturn]] void Fail() { Damaged(source_.Name(), "the picture data cannot be decompressed"); }

  bool Refill() {
    if (next_ >= pieces_.size()) return false;
    const Piece& piece = pieces_[next_];
    const std::size_t n = std::min<std::size_t>(kStep, piece.length - offsetInPiece_);
    if (source_.Memory() != nullptr) {
      state_->next_in = const_cast<std::uint8_t*>(source_.Memory() + piece.offset + offsetInPiece_);
    } else {
      buffer_.resize(kStep);
      source_.Read(piece.offset + offsetInPiece_, n, buffer_.data());
      state_->next_in = buffer_.data();
    }
    state_->avail_in = static_cast<std::uint32_t>(n);
    offsetInPiece_ += n;
    if (offsetInPiece_ == piece.length) {
      ++next_;
      offsetInPiece_ = 0;
    }
    return true;
  }

  static constexpr std::size_t kStep = std::size_t{1} << 20;
  const ByteSource& source_;
  const std::vector<Piece>& pieces_;
  std::size_t next_ = 0;
  std::size_t offsetInPiece_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::unique_ptr<inflate_state> state_;  // some 40 KB
};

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
  const std::size_t rawSize = (chunks.layout.rowBytes + 1) * static_cast<std::size_t>(chunks.layout.height);
  if (chunks.compressedSize * 1032 + 64 < rawSize)
    Damaged(source.Name(), "the picture data is shorter than the picture");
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
