#include "base/NumberText.h"

#include <locale.h>

#include <array>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace zs {
namespace {

__extension__ typedef unsigned __int128 U128;

constexpr int kMaxDigits = 18;

// base^0 .. base^maxExp, each exact in 64 bits.
template <int maxExp>
constexpr std::array<std::uint64_t, maxExp + 1> Powers(std::uint64_t base) {
  std::array<std::uint64_t, maxExp + 1> p{};
  p[0] = 1;
  for (int i = 1; i <= maxExp; ++i) p[i] = p[i - 1] * base;
  return p;
}

constexpr int kMaxPow5 = 27;
constexpr auto kPow5 = Powers<kMaxPow5>(5);
constexpr int kMaxPow10 = 19;
constexpr auto kPow10 = Powers<kMaxPow10>(10);
static_assert(kPow5[kMaxPow5] == 7450580596923828125ULL);
static_assert(kPow10[kMaxPow10] == 10000000000000000000ULL);

// floor(k * log10(2)) for |k| <= 1000.
constexpr int FloorLog10Pow2(int k) { return (k * 78913) >> 18; }

constexpr int BitLength(U128 v) {
  const auto high = static_cast<std::uint64_t>(v >> 64);
  if (high != 0) return 128 - __builtin_clzll(high);
  const auto low = static_cast<std::uint64_t>(v);
  return low == 0 ? 0 : 64 - __builtin_clzll(low);
}

// floor(m * 2^q * 10^s) exactly, when it can be had in 128-bit arithmetic.
bool ScaledFloor(std::uint64_t m, int q, int s, U128& out) {
  if (s >= 0) {
    if (s > kMaxPow5) return false;
    const U128 num = static_cast<U128>(m) * kPow5[s];  // m * 5^s < 2^127
    const int shift = q + s;                           // times 2^s, times 2^q
    if (shift >= 0) {
      if (BitLength(num) + shift > 127) return false;
      out = num << shift;
    } else {
      if (-shift >= 128) return false;
      out = num >> -shift;
    }
    return true;
  }
  const int t = -s;
  if (t > kMaxPow10) return false;
  // floor(floor(m * 2^q) / 10^t) == floor(m * 2^q / 10^t).
  if (q >= 0) {
    if (64 + q > 127) return false;
    const U128 whole = static_cast<U128>(m) << q;
    out = whole / kPow10[t];
  } else {
    if (-q >= 64) return false;
    out = (m >> -q) / kPow10[t];
  }
  return true;
}

// The first `count` significant digits of x > 0, exactly truncated, as the integer n
// (10^(count-1) <= n < 10^count) with x = 0.d1d2... * 10^e. Fast path in integer
// arithmetic; false when x lies outside its range.
bool TruncatedDigitsFast(long double x, int count, std::uint64_t& n, int& e) {
  if constexpr (std::numeric_limits<long double>::digits > 64) {
    return false;
  } else {
    int ex = 0;
    const long double f = std::frexp(x, &ex);  // x = f * 2^ex, 0.5 <= f < 1
    if (ex < -900 || ex > 900) return false;
    const auto m = static_cast<std::uint64_t>(std::ldexp(f, 64));  // exact
    const int q = ex - 64;
    // 2^(ex-1) <= x < 2^ex, so the decimal exponent is eLow or eLow + 1.
    int eLow = FloorLog10Pow2(ex - 1) + 1;
    U128 v = 0;
    if (!ScaledFloor(m, q, count - eLow, v)) return false;
    if (v >= kPow10[count]) {
      v /= 10;
      ++eLow;
    }
    if (v < kPow10[count - 1]) return false;  // never expected; keeps the result exact
    n = static_cast<std::uint64_t>(v);
    e = eLow;
    return true;
  }
}

// The same by printf, which rounds by the current rounding mode: toward zero it
// gives the exactly truncated digits of any value.
void TruncatedDigitsSlow(long double x, int count, std::uint64_t& n, int& e) {
  char buffer[64];
  const int savedMode = std::fegetround();
  std::fesetround(FE_TOWARDZERO);
  std::snprintf(buffer, sizeof buffer, "%.*Le", count - 1, x);
  std::fesetround(savedMode);
  n = 0;
  const char* p = buffer;
  for (; *p != 'e'; ++p) {  // the separator is the locale's, so skip any non-digit
    if (*p >= '0' && *p <= '9') n = n * 10 + static_cast<std::uint64_t>(*p - '0');
  }
  e = std::atoi(p + 1) + 1;
}

}  // namespace

std::string FormatGeneral(long double value, int digits) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  if (digits < 1) digits = 1;
  if (digits > kMaxDigits) digits = kMaxDigits;

  const bool negative = value < 0;
  const long double magnitude = negative ? -value : value;
  std::uint64_t n = 0;
  int e = 0;
  if (!TruncatedDigitsFast(magnitude, digits + 1, n, e)) {
    TruncatedDigitsSlow(magnitude, digits + 1, n, e);
  }

  // Half away from zero on the exact value: the truncated next digit decides.
  const unsigned next = static_cast<unsigned>(n % 10);
  n /= 10;
  if (next >= 5) {
    ++n;
    if (n == kPow10[digits]) {
      n = kPow10[digits - 1];
      ++e;
    }
  }
  while (n % 10 == 0) n /= 10;

  char digitText[24];
  const int count =
      static_cast<int>(std::to_chars(digitText, digitText + sizeof digitText, n).ptr - digitText);

  char text[64];
  char* p = text;
  if (negative) *p++ = '-';
  if (e >= -3 && e <= digits) {
    if (e >= 1) {
      if (count <= e) {
        std::memcpy(p, digitText, static_cast<std::size_t>(count));
        p += count;
        for (int i = count; i < e; ++i) *p++ = '0';
      } else {
        std::memcpy(p, digitText, static_cast<std::size_t>(e));
        p += e;
        *p++ = '.';
        std::memcpy(p, digitText + e, static_cast<std::size_t>(count - e));
        p += count - e;
      }
    } else {
      *p++ = '0';
      *p++ = '.';
      for (int i = 0; i < -e; ++i) *p++ = '0';
      std::memcpy(p, digitText, static_cast<std::size_t>(count));
      p += count;
    }
  } else {
    *p++ = digitText[0];
    if (count > 1) {
      *p++ = '.';
      std::memcpy(p, digitText + 1, static_cast<std::size_t>(count - 1));
      p += count - 1;
    }
    *p++ = 'E';
    p = std::to_chars(p, text + sizeof text, e - 1).ptr;
  }
  return std::string(text, p);
}

std::size_t FormatFixed4(float value, char* out) {
  char* p = out;
  if (std::isnan(value) || std::isinf(value)) {  // as glibc's printf writes them
    if (std::signbit(value)) *p++ = '-';
    std::memcpy(p, std::isnan(value) ? "nan" : "inf", 4);
    return static_cast<std::size_t>(p + 3 - out);
  }
  if (std::signbit(value)) *p++ = '-';  // "-0.0000" too, like printf
  // A float has 24 significant bits and 10000 needs 14, so the product is exact in
  // double precision and nearbyint rounds the exact value, ties to even, as printf does.
  const double scaled = static_cast<double>(value) * 10000.0;
  std::uint64_t fraction = 0;
  if (std::fabs(scaled) < 1e18) {
    const auto n = static_cast<std::uint64_t>(std::fabs(std::nearbyint(scaled)));
    p = std::to_chars(p, out + kFixed4MaxLength, n / 10000).ptr;
    fraction = n % 10000;
  } else {
    // At least 1e14, far above 2^24: a whole number below 2^128.
    auto whole = static_cast<U128>(std::fabs(static_cast<double>(value)));
    char digits[40];
    char* d = digits + sizeof digits;
    do {
      *--d = static_cast<char>('0' + static_cast<unsigned>(whole % 10));
      whole /= 10;
    } while (whole != 0);
    const auto length = static_cast<std::size_t>(digits + sizeof digits - d);
    std::memcpy(p, d, length);
    p += length;
  }
  auto f = static_cast<unsigned>(fraction);
  p[0] = '.';
  p[4] = static_cast<char>('0' + f % 10);
  f /= 10;
  p[3] = static_cast<char>('0' + f % 10);
  f /= 10;
  p[2] = static_cast<char>('0' + f % 10);
  p[1] = static_cast<char>('0' + f / 10);
  p[5] = '\0';
  return static_cast<std::size_t>(p + 5 - out);
}

std::string FormatFixed4(float value) {
  char buffer[kFixed4MaxLength];
  return std::string(buffer, FormatFixed4(value, buffer));
}

namespace {

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "C" locale made once, so that the conversion never sees the process locale.
locale_t CLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace

std::optional<std::int32_t> ParseInteger(std::string_view text) {
  text = TrimBlanks(text);
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    const std::string_view hex = text.substr(2);
    if (hex.empty() || hex.size() > 8) return std::nullopt;
    std::uint32_t pattern = 0;
    for (const char c : hex) {
      const int digit = HexValue(c);
      if (digit < 0) return std::nullopt;
      pattern = pattern << 4 | static_cast<std::uint32_t>(digit);
    }
    return static_cast<std::int32_t>(pattern);
  }
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
  std::int64_t magnitude = 0;
  for (const char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > limit) return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback) {
  return ParseInteger(text).value_or(fallback);
}

std::optional<long double> ParseFloat(std::string_view text) {
  text = TrimBlanks(text);
  std::size_t i = 0;
  const std::size_t size = text.size();
  if (i < size && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t mantissaDigits = 0;
  while (i < size && IsDigit(text[i])) ++i, ++mantissaDigits;
  if (i < size && text[i] == '.') {
    ++i;
    while (i < size && IsDigit(text[i])) ++i, ++mantissaDigits;
  }
  if (mantissaDigits == 0) return std::nullopt;
  if (i < size && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < size && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponentDigits = 0;
    while (i < size && IsDigit(text[i])) ++i, ++exponentDigits;
    if (exponentDigits == 0) return std::nullopt;
  }
  if (i != size) return std::nullopt;

  // The syntax is checked; strtold reads the same syntax, correctly rounded, and
  // needs a terminated copy.
  char small[128];
  std::string large;
  const char* terminated = small;
  if (size < sizeof small) {
    std::memcpy(small, text.data(), size);
    small[size] = '\0';
  } else {
    large.assign(text);
    terminated = large.c_str();
  }
  char* end = nullptr;
  const long double value = strtold_l(terminated, &end, CLocale());
  if (end != terminated + size || std::isinf(value)) return std::nullopt;  // overflow
  return value;  // underflow gives the nearest denormal or zero
}

long double StrToFloatDef(std::string_view text, long double fallback) {
  return ParseFloat(text).value_or(fallback);
}

std::string ShortestFloatText(float value) {
  // Nine significant digits always read back as the same float.
  for (int digits = 1; digits < 9; ++digits) {
    std::string text = FormatGeneral(value, digits);
    const std::optional<long double> back = ParseFloat(text);
    if (back && static_cast<float>(*back) == value) return text;
  }
  return FormatGeneral(value, 9);
}

}  // namespace zs
