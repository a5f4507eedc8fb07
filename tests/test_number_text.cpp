/*
 * Checks conversions between numbers and text against fixed tables, independent reference results
 * and round trips. The general format is compared with ReferenceGeneral, which rounds the exact
 * decimal digits that ExactExpansion collects from printf; the four-decimal format is compared
 * with printf's own output, and the shortest float text with the digit count of std::to_chars. The
 * parsing tests run each text through both the function that returns an optional and the one that
 * takes a default. Random inputs come from fixed seeds, so a failure can be repeated. Many
 * expected values rest on a long double with a 64-bit mantissa and the 80-bit format's exponent
 * range. The last test switches the process locale, which printf depends on, so its fixture has to
 * put "C" back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/NumberText.h"

namespace zs {
namespace {

// ---------------------------------------------------------------------------
// Reference for the general format, built on printf's exact decimal expansion
// (glibc prints every digit exactly once the precision covers them all).

struct ExactDecimal {
  std::string digits;  // all significant digits, no leading zero
  // 360 is held as "36" with exponent 3, and 0.0001 as "1" with exponent -3.
  int exponent = 0;    // value = 0.digits * 10^exponent
};

// Needs a finite magnitude: the digit scan below stops at the 'e' of the exponent, which the texts
// for infinity and NaN do not have. Zero is dealt with by ReferenceGeneral before it calls this.
ExactDecimal ExactExpansion(long double magnitude) {
  int binaryExponent = 0;
  // frexp writes the magnitude as m * 2^binaryExponent with m in [0.5, 1), so the mantissa's last
  // bit lies (digits - binaryExponent) places behind the binary point. A number with k fraction
  // bits needs at most k decimals, which bounds the length of the expansion.
  std::frexp(magnitude, &binaryExponent);
  // Significant digits: at most the fraction bits plus the integer digits.
  const int fractionBits = std::numeric_limits<long double>::digits - binaryExponent;
  // 31/100 is slightly more than log10(2) = 0.30103, so the estimate never falls short: for values
  // below 1024 the exponent is at most 10, giving 10 * 31 / 100 + 1 = 4 digits.
  const int integerDigits = binaryExponent > 0 ? binaryExponent * 31 / 100 + 1 : 0;
  const int precision = (fractionBits > 0 ? fractionBits : 0) + integerDigits + 30;
  std::vector<char> buffer(static_cast<std::size_t>(precision) + 64);
  // With this precision printf has nothing left to round, so the digits are the stored value
  // itself. The 64 spare bytes of the buffer hold the leading digit, the point, the exponent and
  // the terminator.
  std::snprintf(buffer.data(), buffer.size(), "%.*Le", precision, magnitude);
  ExactDecimal result;
  const char* p = buffer.data();
  for (; *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') result.digits += *p;
  }
  // printf puts one digit before the point, while ExactDecimal has none there, hence the + 1: 2.5
  // prints as 2.5...e+00 and becomes "25" with exponent 1.
  result.exponent = std::atoi(p + 1) + 1;
  while (result.digits.size() > 1 && result.digits.back() == '0') result.digits.pop_back();
  return result;
}

// Expected text for FormatGeneral: cut the exact digits to the requested count, round half away
// from zero, drop trailing zeros, then choose fixed or exponent notation. The notation is chosen
// after rounding because a carry can change the exponent. Expects digits of at least 1; unlike
// FormatGeneral it does no clamping.
std::string ReferenceGeneral(long double value, int digits) {
  // Also catches negative zero, which compares equal to 0, so no sign is printed.
  if (value == 0) return "0";
  ExactDecimal x = ExactExpansion(std::fabs(value));
  std::string d = x.digits.substr(0, static_cast<std::size_t>(digits));
  // Pads short values, such as "5" to "500" for three digits, so that the carry loop can index
  // every kept position.
  d.resize(static_cast<std::size_t>(digits), '0');
  // Since the digits are exact, the first dropped digit decides alone: 5 or more means at least
  // half. A value with no dropped digits is already exact and stays as it is.
  const bool roundUp = x.digits.size() > static_cast<std::size_t>(digits) && x.digits[digits] >= '5';
  int e = x.exponent;
  if (roundUp) {
    int i = digits - 1;
    while (i >= 0 && d[i] == '9') d[i--] = '0';
    // A digit other than 9 was found and absorbs the carry.
    if (i >= 0) {
      ++d[i];
    } else {
      // All kept digits were 9 and are now 0, so the value has reached the next power of ten.
      // 9.999 at three digits goes from "999" with e = 1 to "100" with e = 2, which prints as
      // "10".
      d = "1" + d.substr(0, d.size() - 1);
      ++e;
    }
  }
  while (d.size() > 1 && d.back() == '0') d.pop_back();
  std::string text = value < 0 ? "-" : "";
  const int n = static_cast<int>(d.size());
  // Fixed notation covers 0.0001 (e = -3) up to numbers with as many integer digits as were
  // requested. 0.00001 has e = -4 and gives "1E-5"; 360 at two digits has e = 3 and gives "3.6E2".
  if (e >= -3 && e <= digits) {
    if (e >= 1) {
      text += d.substr(0, static_cast<std::size_t>(std::min(n, e)));
      // Restores integer zeros that were trimmed with the trailing ones: "36" with e = 3 becomes
      // "360".
      if (n < e) text += std::string(static_cast<std::size_t>(e - n), '0');
      if (n > e) text += "." + d.substr(static_cast<std::size_t>(e));
    } else {
      text += "0." + std::string(static_cast<std::size_t>(-e), '0') + d;
    }
  } else {
    text += d.substr(0, 1);
    if (n > 1) text += "." + d.substr(1);
    // The mantissa is printed with one digit before the point, so the exponent is one lower than
    // in the 0.digits form.
    text += "E" + std::to_string(e - 1);
  }
  return text;
}

// The widening to double is exact, so printf rounds the float's own value. The decimal point
// follows the process locale, so callers need a locale that uses a dot.
std::string PrintfFixed4(float value) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%0.4f", static_cast<double>(value));
  return buffer;
}

// ---------------------------------------------------------------------------
// General format

struct GeneralCase {
  // The literal's type matters: 0.1L is the nearest long double and prints as "0.1" at 18 digits,
  // whereas the double 0.1 widened to long double prints as "0.100000000000000006".
  long double value;
  int digits;
  const char* text;
};

TEST(FormatGeneral, Tables) {
  const GeneralCase cases[] = {
      // 15 digits, the default conversion
      {1, 15, "1"},
      {360, 15, "360"},
      {2.5L, 15, "2.5"},
      {0.0001L, 15, "0.0001"},
      {0.00001L, 15, "1E-5"},
      {static_cast<double>(0.1f), 15, "0.100000001490116"},
      {-static_cast<double>(0.1f), 15, "-0.100000001490116"},
      {123456789012345.0L, 15, "123456789012345"},
      {1234567890123456.0L, 15, "1.23456789012346E15"},
      {1e15L, 15, "1E15"},
      {999999999999999.0L, 15, "999999999999999"},
      {100000000000000.5L, 15, "100000000000001"},
      {1e100L, 15, "1E100"},
      {static_cast<double>(3.4e38f), 15, "3.39999995214436E38"},
      // 4 digits, the status bar thickness
      {1.23456L, 4, "1.235"},
      {2.5L, 4, "2.5"},
      {12, 4, "12"},
      {0, 4, "0"},
      {12345.6L, 4, "1.235E4"},
      {9999, 4, "9999"},
      {9999.5L, 4, "1E4"},
      {0.00001234L, 4, "1.234E-5"},
      {0.000123L, 4, "0.000123"},
      {-0.000123L, 4, "-0.000123"},
      // 3 digits, the scale fill
      {1000, 3, "1E3"},
      {0.00001L, 3, "1E-5"},
      {1500, 3, "1.5E3"},
      {-2.98E-7L, 3, "-2.98E-7"},
      {9.999L, 3, "10"},
      {999.5L, 3, "1E3"},
      {999.4L, 3, "999"},
      {0.0001L, 3, "0.0001"},
      {0.00009999L, 3, "0.0001"},  // rounds up into fixed notation,
      {0.000099949L, 3, "9.99E-5"},
      {5, 3, "5"},
      // 2 digits, the coordinate labels
      {0.25f, 2, "0.25"},
      {0.125f, 2, "0.13"},
      {1, 2, "1"},
      {12.5f, 2, "13"},
      {20, 2, "20"},
      {99.4f, 2, "99"},
      {99.5f, 2, "1E2"},
      {360, 2, "3.6E2"},
      {0.05f, 2, "0.05"},
      {0.00012f, 2, "0.00012"},
      {0.000012f, 2, "1.2E-5"},
      {-0.25f, 2, "-0.25"},
      {-4.37113883e-08f, 2, "-4.4E-8"},
      {-8.74227766e-08f, 2, "-8.7E-8"},
      {1.19248806e-08f, 2, "1.2E-8"},
      {-0.382683456f, 2, "-0.38"},
      {0.923879504f, 2, "0.92"},
      {0.707106769f, 2, "0.71"},
      // 1 and 18 digits, the ends of the range
      {2.5L, 1, "3"},
      {0.95L, 1, "0.9"},  // 0.95 is stored a little below 0.95
      {9.5L, 1, "1E1"},
      {0.1L, 18, "0.1"},
      {static_cast<double>(0.1), 18, "0.100000000000000006"},
  };
  for (const GeneralCase& c : cases) {
    EXPECT_EQ(FormatGeneral(c.value, c.digits), c.text)
        << "value " << static_cast<double>(c.value) << ", " << c.digits << " digits";
  }
}

// The general format drops the sign of negative zero, unlike FormatFixed4, which keeps it.
TEST(FormatGeneral, ZeroOfEitherSign) {
  for (int digits = 1; digits <= 18; ++digits) {
    EXPECT_EQ(FormatGeneral(0.0L, digits), "0");
    EXPECT_EQ(FormatGeneral(-0.0L, digits), "0");
  }
}

// FloatToStr has to give the same text as FormatGeneral with 15 digits.
TEST(FormatGeneral, DefaultConversionIsFifteenDigits) {
  EXPECT_EQ(FloatToStr(static_cast<double>(0.1f)), "0.100000001490116");
  EXPECT_EQ(FloatToStr(1), "1");
  EXPECT_EQ(FloatToStr(0.00001L), "1E-5");
}

// The step is rounded to float before it is multiplied, so the entries are slightly off: 10/15 is
// stored as about 0.66666669 and entry 15 comes to about 10.0000003. Three digits have to hide
// that error and give "10".
TEST(FormatGeneral, LinearFillFromZeroToTen) {
  const float a = 0;
  const float b = 10;
  const float step =
      static_cast<float>((static_cast<long double>(b) - a) * static_cast<long double>(1.0 / 15));
  const char* expected[16] = {"0",    "0.667", "1.33", "2",    "2.67", "3.33", "4",    "4.67",
                              "5.33", "6",     "6.67", "7.33", "8",    "8.67", "9.33", "10"};
  for (int i = 0; i < 16; ++i) {
    const long double value = static_cast<long double>(i) * step + a;
    EXPECT_EQ(FormatGeneral(value, 3), expected[i]) << "entry " << i;
  }
}

TEST(FormatGeneral, RoundsHalfAwayFromZeroOnTheExactValue) {
  // Exact ties round away from zero; the neighbours below a tie round down.
  EXPECT_EQ(FormatGeneral(0.125L, 2), "0.13");
  EXPECT_EQ(FormatGeneral(-0.125L, 2), "-0.13");
  // The value lies about 7E-21 below the tie. Rounding first to 18 digits and then to two would
  // turn it into 0.125 and then 0.13, so this catches a conversion that rounds twice.
  EXPECT_EQ(FormatGeneral(std::nextafter(0.125L, 0.0L), 2), "0.12");
  EXPECT_EQ(FormatGeneral(std::nextafter(0.125L, 1.0L), 2), "0.13");
  EXPECT_EQ(FormatGeneral(0.5L, 1), "0.5");
  // The carry result 30 has two integer digits but only one was requested, so exponent notation is
  // used.
  EXPECT_EQ(FormatGeneral(25, 1), "3E1");
  EXPECT_EQ(FormatGeneral(std::nextafter(25.0L, 0.0L), 1), "2E1");
  EXPECT_EQ(FormatGeneral(std::nextafter(100000000000000.5L, 0.0L), 15), "100000000000000");
  // (double)0.15 lies below 0.15, (double)0.45 above it.
  EXPECT_EQ(FormatGeneral(static_cast<double>(0.15), 1), "0.1");
  EXPECT_EQ(FormatGeneral(static_cast<double>(0.45), 1), "0.5");
}

// A carry into a new power of ten can also switch the notation. 99.96 at three digits becomes 100,
// which still fits and stays fixed; 99.5 at two digits becomes 100 as well, but needs a third
// integer digit and prints as "1E2".
TEST(FormatGeneral, RoundingAcrossAPowerOfTen) {
  EXPECT_EQ(FormatGeneral(9.999L, 3), "10");
  EXPECT_EQ(FormatGeneral(999.5L, 3), "1E3");
  EXPECT_EQ(FormatGeneral(0.0009996L, 3), "0.001");
  EXPECT_EQ(FormatGeneral(0.00009996L, 3), "0.0001");
  EXPECT_EQ(FormatGeneral(9999.6L, 4), "1E4");
  EXPECT_EQ(FormatGeneral(99.96L, 3), "100");
  EXPECT_EQ(FormatGeneral(9.96L, 2), "10");
  EXPECT_EQ(FormatGeneral(99.5L, 2), "1E2");
  EXPECT_EQ(FormatGeneral(-99.5L, 2), "-1E2");
  EXPECT_EQ(FormatGeneral(999999999999999.5L, 15), "1E15");
  EXPECT_EQ(FormatGeneral(99999.5L, 5), "1E5");
  EXPECT_EQ(FormatGeneral(99999.4L, 5), "99999");
}

// Exponents such as -4000 and 4932 exist only in long double, so a detour through double would
// lose these values. The exponent is printed without a plus sign or padding zeros.
TEST(FormatGeneral, ExtremeMagnitudes) {
  EXPECT_EQ(FormatGeneral(1e-30L, 15), "1E-30");
  EXPECT_EQ(FormatGeneral(1e300L, 3), "1E300");
  EXPECT_EQ(FormatGeneral(-1.5e-4000L, 2), "-1.5E-4000");
  EXPECT_EQ(FormatGeneral(std::numeric_limits<long double>::max(), 4), "1.19E4932");
  EXPECT_EQ(FormatGeneral(std::numeric_limits<long double>::denorm_min(), 3), "3.65E-4951");
  EXPECT_EQ(FormatGeneral(static_cast<double>(FLT_MAX), 15), "3.40282346638529E38");
  EXPECT_EQ(FormatGeneral(static_cast<double>(std::numeric_limits<float>::denorm_min()), 15),
            "1.40129846432482E-45");
}

// The limit of the round trip: a text that rounds up past the largest long double
// (1.18973149535723176...E4932) does not parse back, as ParseFloat refuses a value
// out of range. The program formats only doubles, far inside that range, where
// every text parses back.
TEST(FormatGeneral, TextsRoundedPastTheLargestLongDoubleDoNotParseBack) {
  const long double max = std::numeric_limits<long double>::max();
  const struct {
    int digits;
    const char* text;
    // Whether the rounded text is still within range. At five digits the maximum rounds down to
    // 1.1897E4932 and parses; at two digits it rounds up to 1.2E4932, above the maximum.
    bool parses;
  } cases[] = {
      {1, "1E4932", true},
      {2, "1.2E4932", false},
      {5, "1.1897E4932", true},
      {15, "1.18973149535723E4932", true},
      {18, "1.18973149535723177E4932", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatGeneral(max, c.digits), c.text);
    EXPECT_EQ(ParseFloat(c.text).has_value(), c.parses) << c.text;
  }
  // At 15 digits DBL_MAX rounds up to 1.79769313486232E308, which is more than a double holds but
  // still well within long double, the type ParseFloat returns.
  for (const double value : {DBL_MAX, -DBL_MAX, DBL_MIN, std::numeric_limits<double>::denorm_min()})
    EXPECT_TRUE(ParseFloat(FloatToStr(value)).has_value()) << value;
}

// Counts below 1 act as 1 and counts above 18 act as 18.
TEST(FormatGeneral, DigitsOutsideTheRangeAreClamped) {
  EXPECT_EQ(FormatGeneral(1.25L, 0), "1");
  EXPECT_EQ(FormatGeneral(1.25L, -5), "1");
  EXPECT_EQ(FormatGeneral(static_cast<double>(0.1), 40), "0.100000000000000006");
}

TEST(FormatGeneral, MatchesTheExactExpansionForRandomValues) {
  std::mt19937_64 random(20240601);
  std::uniform_int_distribution<int> commonExponent(-120, 140);
  std::uniform_int_distribution<int> anyExponent(-16440, 16380);
  std::uniform_int_distribution<int> digitCount(1, 18);
  for (int i = 0; i < 20000; ++i) {
    // Setting the top bit gives a full 64-bit mantissa, which long double holds exactly, and rules
    // out zero. After ldexp the value lies between 2^(exponent-1) and 2^exponent.
    const std::uint64_t mantissa = random() | (std::uint64_t{1} << 63);
    // One value in ten draws from nearly the whole long double range, down into the denormals; the
    // others stay at moderate exponents, where the expansion is far shorter.
    const int exponent = i % 10 == 0 ? anyExponent(random) : commonExponent(random);
    long double value = std::ldexp(static_cast<long double>(mantissa), exponent - 64);
    if (i % 2 == 1) value = -value;
    const int digits = i % 3 == 0 ? 2 : digitCount(random);
    ASSERT_EQ(FormatGeneral(value, digits), ReferenceGeneral(value, digits))
        << "mantissa " << mantissa << ", exponent " << exponent << ", " << digits << " digits";
  }
}

TEST(FormatGeneral, MatchesTheExactExpansionForFloats) {
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    // The generator's result type may be wider than 32 bits, and bit_cast needs equal sizes, hence
    // the cast to uint32_t first.
    const float value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    // Infinity and NaN have no decimal expansion, so ExactExpansion cannot serve as a reference
    // for them.
    if (!std::isfinite(value)) continue;
    for (const int digits : {2, 3, 4, 15}) {
      ASSERT_EQ(FormatGeneral(value, digits), ReferenceGeneral(value, digits)) << value << ", " << digits;
    }
  }
}

TEST(FormatGeneral, TiesOfShortBinaryFractions) {
  // Values with few bits hit exact ties of the digit after the last one kept.
  for (int numerator = 1; numerator < 4000; ++numerator) {
    // 5/2^3 = 0.625 at two digits is an exact tie and has to give "0.63".
    for (const int shift : {1, 3, 5, 8, 12}) {
      const long double value = std::ldexp(static_cast<long double>(numerator), -shift);
      for (int digits = 1; digits <= 6; ++digits) {
        ASSERT_EQ(FormatGeneral(value, digits), ReferenceGeneral(value, digits))
            << numerator << "/2^" << shift;
      }
    }
  }
}

// Nine significant digits are enough to tell any two floats apart, so 15 leave a margin. The text
// is parsed to long double and only then narrowed to float.
TEST(FormatGeneral, FloatsSurviveTheDefaultConversion) {
  const float specials[] = {0.1f,        0.2f,    0.3f,   1.0f / 3,
                            2.5f,        360,     -1,     1e-5f,
                            3.4e38f,     FLT_MIN, 1e-45f, std::numeric_limits<float>::denorm_min(),
                            16777217.0f, 0.00012f};
  for (const float v : specials) {
    const auto parsed = ParseFloat(FormatGeneral(static_cast<double>(v), 15));
    ASSERT_TRUE(parsed.has_value()) << v;
    EXPECT_EQ(static_cast<float>(*parsed), v) << FormatGeneral(static_cast<double>(v), 15);
  }
  std::mt19937 random(99);
  for (int i = 0; i < 5000; ++i) {
    const float v = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    if (!std::isfinite(v)) continue;
    const std::string text = FormatGeneral(static_cast<double>(v), 15);
    const auto parsed = ParseFloat(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(static_cast<float>(*parsed)), std::bit_cast<std::uint32_t>(v))
        << text;
  }
}

// The shortest text of a float: it reads back as the same float, and one digit
// fewer would not (std::to_chars' shortest form, an independent rule, has as many
// significant digits).
TEST(ShortestFloatText, ReadsBackWithTheFewestDigits) {
  const struct {
    float value;
    const char* text;
  } cases[] = {{4.3933053f, "4.3933053"},
               {0.1f, "0.1"},
               {1234.5f, "1234.5"},
               {-2.0f, "-2"},
               {1e-5f, "1E-5"},
               {3.4028235e38f, "3.4028235E38"},
               {0.0f, "0"},
               {16777216.0f, "16777216"}};
  for (const auto& c : cases) EXPECT_EQ(ShortestFloatText(c.value), c.text) << c.value;
  // Counts significant digits whatever the notation: the exponent is cut off and zeros at both
  // ends are dropped, so "360" and "3.6e+02" both count 2.
  auto significantDigits = [](const std::string& text) {
    std::string digits;
    for (const char ch : text.substr(0, text.find_first_of("eE"))) {
      if (ch >= '0' && ch <= '9') digits.push_back(ch);
    }
    // For a text of zeros only, find_first_not_of returns npos and everything is erased; in the
    // next line npos + 1 wraps to 0, which is valid on an empty string. The final max then reports
    // one digit for zero.
    digits.erase(0, digits.find_first_not_of('0'));
    digits.erase(digits.find_last_not_of('0') + 1);
    return std::max<std::size_t>(digits.size(), 1);
  };
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    const float v = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    if (!std::isfinite(v)) continue;
    const std::string text = ShortestFloatText(v);
    const auto parsed = ParseFloat(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(static_cast<float>(*parsed)), std::bit_cast<std::uint32_t>(v))
        << text;
    char shortest[64];
    // to_chars writes no terminator, so the string is built from the range up to the returned end
    // pointer.
    const std::string reference(
        shortest, std::to_chars(shortest, shortest + sizeof shortest, v, std::chars_format::scientific).ptr);
    // Only the digit counts are compared, as the notations differ: "1E-5" here against "1e-05"
    // from to_chars.
    ASSERT_EQ(significantDigits(text), significantDigits(reference)) << text << " " << reference;
  }
}

// ---------------------------------------------------------------------------
// Four decimals

void ExpectFixed4LikePrintf(float value) {
  char buffer[kFixed4MaxLength];
  const std::size_t length = FormatFixed4(value, buffer);
  ASSERT_EQ(std::string(buffer, length), PrintfFixed4(value))
      << "bits 0x" << std::hex << std::bit_cast<std::uint32_t>(value);
}

// The sign survives even when all printed digits are zero. Ties go to the even digit, unlike the
// general format: 0.03125 drops to 0.0312, while 0.09375 rises to 0.0938.
TEST(FormatFixed4, Examples) {
  EXPECT_EQ(FormatFixed4(1.25f), "1.2500");
  EXPECT_EQ(FormatFixed4(0.75f), "0.7500");
  EXPECT_EQ(FormatFixed4(0), "0.0000");
  EXPECT_EQ(FormatFixed4(-0.0f), "-0.0000");
  EXPECT_EQ(FormatFixed4(-0.00001f), "-0.0000");
  EXPECT_EQ(FormatFixed4(-2.5f), "-2.5000");
  EXPECT_EQ(FormatFixed4(0.03125f), "0.0312");  // a tie, to even
  EXPECT_EQ(FormatFixed4(0.09375f), "0.0938");
  EXPECT_EQ(FormatFixed4(123456.0f), "123456.0000");
  EXPECT_EQ(FormatFixed4(1e20f), "100000002004087734272.0000");
}

// Infinities and NaNs of both signs are included, and their text has to match printf's as well.
TEST(FormatFixed4, SpecialValuesLikePrintf) {
  const float values[] = {0.00005f,
                          1.00005f,
                          2.5e-5f,
                          0.00015f,
                          -0.00005f,
                          -1.00005f,
                          -2.5e-5f,
                          0.5f,
                          9999.99995f,
                          1e14f,
                          9.9999e13f,
                          -1e14f,
                          1e18f,
                          1e30f,
                          FLT_MAX,
                          -FLT_MAX,
                          FLT_MIN,
                          -FLT_MIN,
                          std::numeric_limits<float>::denorm_min(),
                          -std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN(),
                          -std::numeric_limits<float>::quiet_NaN(),
                          16777216.0f,
                          16777215.5f};
  for (const float v : values) ExpectFixed4LikePrintf(v);
}

TEST(FormatFixed4, AllFloatsInSeveralRangesLikePrintf) {
  // Contiguous runs of bit patterns around the places where the conversion could slip:
  // denormals, the last digit's half step, ties, 1, 10000, 2^24 and the 1e14 switch.
  const float centres[] = {0.0f, 0.00005f, 0.00015f, 0.03125f, 1.0f, 1.00005f, 10000.0f, 16777216.0f, 1e14f};
  // 2^17 = 131072 bit patterns on each side of a centre. For positive floats, neighbouring
  // patterns are neighbouring values, so a run leaves no float out.
  constexpr std::uint32_t kHalfRun = 1u << 17;
  for (const float centre : centres) {
    const std::uint32_t middle = std::bit_cast<std::uint32_t>(centre);
    // Avoids unsigned wraparound for the centre 0.0: 0 - 131072 would become a huge start value
    // and the loop would not run at all.
    const std::uint32_t first = middle > kHalfRun ? middle - kHalfRun : 0;
    for (std::uint32_t bits = first; bits < middle + kHalfRun; ++bits) {
      const float v = std::bit_cast<float>(bits);
      ExpectFixed4LikePrintf(v);
      // The patterns cover positive floats only, so the negative half is checked by negation.
      ExpectFixed4LikePrintf(-v);
    }
  }
}

TEST(FormatFixed4, TiesOfShortBinaryFractions) {
  // An odd k over 32 has exactly five decimals, the last being 5, so each value is a tie at the
  // fourth: 1/32 = 0.03125, 3/32 = 0.09375. An even k would reduce to sixteenths, which need only
  // four decimals. k stays below 2^24, so the floats are exact.
  for (int k = 1; k < 200000; k += 2) ExpectFixed4LikePrintf(static_cast<float>(k) / 32);
}

// No filter for finite values is needed here, since printf supplies the reference for infinity and
// NaN too.
TEST(FormatFixed4, RandomBitPatternsLikePrintf) {
  std::mt19937 random(12345);
  for (int i = 0; i < 1000000; ++i)
    ExpectFixed4LikePrintf(std::bit_cast<float>(static_cast<std::uint32_t>(random())));
}

// Uniform bit patterns spread evenly over the exponents, so only about one in twenty has a size
// between 0.01 and 50. This test fills that everyday range.
TEST(FormatFixed4, RandomThicknessesLikePrintf) {
  std::mt19937 random(4);
  std::uniform_real_distribution<float> thickness(-50.0f, 50.0f);
  for (int i = 0; i < 200000; ++i) ExpectFixed4LikePrintf(thickness(random));
}

TEST(FormatFixed4, TerminatesTheBuffer) {
  char buffer[kFixed4MaxLength];
  // The longest finite case: a sign, 39 integer digits, the point and four decimals make 45
  // characters. The length has to stay below the buffer size to leave room for the terminator.
  const std::size_t length = FormatFixed4(-FLT_MAX, buffer);
  EXPECT_EQ(buffer[length], '\0');
  EXPECT_LT(length, kFixed4MaxLength);
}

// ---------------------------------------------------------------------------
// Integers

TEST(ParseInteger, Accepted) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  // Spaces and tabs around the number are skipped, and leading zeros do not mean octal.
  // Hexadecimal is read as a 32-bit pattern, so 0xFFFFFFFF is -1, while a decimal has to fit the
  // signed range.
  const Case cases[] = {
      {"0", 0},
      {"12", 12},
      {"-12", -12},
      {"+12", 12},
      {"007", 7},
      {"  42\t", 42},
      {"\t-3 ", -3},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"000000000000000000000015", 15},
      {"0xFF", 255},
      {"0XfF", 255},
      {"0x0", 0},
      {"0xFFFFFF", 16777215},
      {"0xFFFFFFFF", -1},
      {"0x80000000", std::numeric_limits<std::int32_t>::min()},
      {"0x7FFFFFFF", 2147483647},
      {" 0x10 ", 16},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseInteger(c.text);
    ASSERT_TRUE(parsed.has_value()) << '"' << c.text << '"';
    EXPECT_EQ(*parsed, c.value) << '"' << c.text << '"';
    // The default 99 is not the value of any case, so falling back to it would show up.
    EXPECT_EQ(StrToIntDef(c.text, 99), c.value);
  }
}

TEST(ParseInteger, Rejected) {
  // Hexadecimal takes no sign and at most eight digits, so 0x000000001 is refused although its
  // value is 1. Line breaks are not skipped as spaces and tabs are.
  const char* texts[] = {"",
                         " ",
                         "\t",
                         "-",
                         "+",
                         "abc",
                         "12abc",
                         "1.5",
                         "1e3",
                         "1 2",
                         "--1",
                         "+-1",
                         "0x",
                         "0xG",
                         "0x1FFFFFFFF",
                         "0x000000001",
                         "2147483648",
                         "-2147483649",
                         "99999999999999999999",
                         "-0x10",
                         "0x-10",
                         "x10",
                         "$FF",
                         "1,5",
                         "\n5",
                         "5\r"};
  for (const char* text : texts) {
    EXPECT_FALSE(ParseInteger(text).has_value()) << '"' << text << '"';
    EXPECT_EQ(StrToIntDef(text, -77), -77) << '"' << text << '"';
  }
}

// ---------------------------------------------------------------------------
// Floats

TEST(ParseFloat, Accepted) {
  struct Case {
    const char* text;
    long double value;
  };
  // Digits may be missing on one side of the point, but not on both. A number too small for long
  // double is accepted as 0, whereas one too large is refused.
  const Case cases[] = {
      {"0", 0},
      {"2.5", 2.5L},
      {" 2.5 ", 2.5L},
      {"\t-2.5\t", -2.5L},
      {"+2.5", 2.5L},
      {"1e3", 1000},
      {"1E3", 1000},
      {"1e+3", 1000},
      {"1e-3", 0.001L},
      {".5", 0.5L},
      {"5.", 5},
      {"-.5", -0.5L},
      {"0.000", 0},
      {"0.1", 0.1L},
      {"0.100000001490116", 0.100000001490116L},
      {"1E-5", 1e-5L},
      {"3.6E2", 360},
      {"1.18973149535723176502e4932", std::numeric_limits<long double>::max()},
      {"1e-99999", 0},
      {"00012.50", 12.5L},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseFloat(c.text);
    ASSERT_TRUE(parsed.has_value()) << '"' << c.text << '"';
    EXPECT_EQ(*parsed, c.value) << '"' << c.text << '"';
    EXPECT_EQ(StrToFloatDef(c.text, 99), c.value);
  }
  const auto negativeZero = ParseFloat("-0");
  ASSERT_TRUE(negativeZero.has_value());
  EXPECT_EQ(*negativeZero, 0);
  // -0 compares equal to 0, so only signbit shows that the sign was kept.
  EXPECT_TRUE(std::signbit(*negativeZero));
}

TEST(ParseFloat, CorrectlyRoundedToExtendedPrecision) {
  // 0.1 in extended precision is not the widened double 0.1.
  EXPECT_NE(*ParseFloat("0.1"), static_cast<long double>(0.1));
  EXPECT_EQ(*ParseFloat("0.1"), 0.1L);
  EXPECT_EQ(*ParseFloat("3.14159265358979323846264338327950288"), 3.14159265358979323846264338327950288L);
  EXPECT_EQ(*ParseFloat("3.6451995318824746025e-4951"), std::numeric_limits<long double>::denorm_min());
  // 303 characters whose last digit is far below long double precision: the text has to be
  // accepted at that length and round to exactly 1.
  std::string longText = "1." + std::string(300, '0') + "1";
  EXPECT_EQ(*ParseFloat(longText), 1);
}

TEST(ParseFloat, Rejected) {
  // Stricter than strtold, which would take inf, nan and hexadecimal floats and would stop quietly
  // at trailing characters. Overflow counts as a failure and does not yield infinity.
  const char* texts[] = {"",        " ",        "abc",      "0,5",   "1,5e3", "1.5.2", "1e",   "1e+",
                         "e5",      ".",        "-",        "+",     "-.",    ".e1",   "inf",  "-inf",
                         "nan",     "infinity", "0x10",     "0x1p3", "12abc", "1 2",   "1e5x", "--1",
                         "1e99999", "-1e99999", "1.2e4932", "\n1",   "1\r",   "1e3.5"};
  for (const char* text : texts) {
    EXPECT_FALSE(ParseFloat(text).has_value()) << '"' << text << '"';
    EXPECT_EQ(StrToFloatDef(text, -7.5L), -7.5L) << '"' << text << '"';
  }
}

// ---------------------------------------------------------------------------
// The process locale changes nothing.

class CommaLocale : public ::testing::Test {
 protected:
  // Takes the first installed locale whose decimal point really is a comma. setlocale returns null
  // for a missing one and leaves the current locale as it was.
  void SetUp() override {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8",
                             "nl_NL.UTF-8", "es_ES.UTF-8", "it_IT.UTF-8"}) {
      if (std::setlocale(LC_ALL, name) != nullptr && std::string(std::localeconv()->decimal_point) == ",") {
        return;
      }
    }
    // The loop may have switched to a locale that turned out to have no decimal comma, so "C" is
    // restored before skipping.
    std::setlocale(LC_ALL, "C");
    GTEST_SKIP() << "no locale with a decimal comma is installed";
  }
  // The locale belongs to the whole process. If it stayed set, PrintfFixed4 would write "1,2500"
  // and the four-decimal tests run afterwards would fail.
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(CommaLocale, ChangesNothing) {
  char check[32];
  std::snprintf(check, sizeof check, "%.1f", 2.5);
  ASSERT_STREQ(check, "2,5");  // the locale is really in effect for printf

  EXPECT_EQ(FormatGeneral(2.5L, 15), "2.5");
  EXPECT_EQ(FormatGeneral(static_cast<double>(0.1f), 15), "0.100000001490116");
  EXPECT_EQ(FormatGeneral(1e-30L, 15), "1E-30");
  EXPECT_EQ(FormatGeneral(-1.5e-4000L, 2), "-1.5E-4000");
  EXPECT_EQ(FormatGeneral(1.25e300L, 3), "1.25E300");
  EXPECT_EQ(FormatFixed4(1.25f), "1.2500");
  EXPECT_EQ(FormatFixed4(1e20f), "100000002004087734272.0000");
  EXPECT_EQ(FormatFixed4(-0.0f), "-0.0000");
  // A parser that followed the locale would stop at the dot and return the default 0.
  EXPECT_EQ(StrToFloatDef("2.5", 0), 2.5L);
  EXPECT_EQ(StrToFloatDef(" 1e3 ", 0), 1000);
  EXPECT_EQ(StrToFloatDef("0.1", 0), 0.1L);
  // The comma stays refused even where the locale makes it the decimal point.
  EXPECT_FALSE(ParseFloat("0,5").has_value());
  EXPECT_FALSE(ParseFloat("2,5").has_value());
  EXPECT_EQ(StrToIntDef("12", 0), 12);
}

}  // namespace
}  // namespace zs
