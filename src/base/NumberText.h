#pragma once
// Conversions between numbers and text in the program's own formats. They never
// depend on the C or Qt locale: the decimal separator is always a point.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zs {

// General format with `digits` significant digits (1..18): the exact decimal value
// rounded half away from zero, trailing zeros dropped, fixed notation when the
// decimal exponent e of 0.d1d2... x 10^e lies in -3..digits, else scientific as
// "1.5E3" / "1E-5" (no plus sign, no leading zeros in the exponent). Zero is "0".
std::string FormatGeneral(long double value, int digits);

// The default float-to-text conversion (15 significant digits).
inline std::string FloatToStr(long double value) { return FormatGeneral(value, 15); }

// The shortest FormatGeneral text (fewest significant digits) that reads back as
// the same single-precision value: 4.3933053, not 4.39330530166626; 0.1, not
// 0.100000001490116.
std::string ShortestFloatText(float value);

// printf("%0.4f", value) of a single-precision value widened to double, byte for
// byte the same, without going through printf on the common range.
// `out` must hold at least kFixed4MaxLength bytes; returns the length written.
inline constexpr std::size_t kFixed4MaxLength = 64;
std::size_t FormatFixed4(float value, char* out);
std::string FormatFixed4(float value);

// Decimal integer with optional sign, or hexadecimal with a 0x / 0X prefix, as a
// 32-bit signed value. Surrounding blanks are allowed. nullopt when it does not parse.
std::optional<std::int32_t> ParseInteger(std::string_view text);
std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback);

// Decimal number with a point: [sign] digits [. digits] [E [sign] digits], surrounding
// blanks allowed; no comma, no "inf"/"nan", no hex. Converted to extended precision.
std::optional<long double> ParseFloat(std::string_view text);
long double StrToFloatDef(std::string_view text, long double fallback);

}  // namespace zs
