#include "decode/PngRows.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace zs::png {

namespace {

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

}  // namespace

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

}  // namespace zs::png
