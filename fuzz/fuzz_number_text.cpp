// The number texts against the C library in the C locale: ParseFloat and
// ParseInteger against a grammar of their own and strtold_l / strtoll_l,
// FormatGeneral against printf's exact decimal expansion rounded half away from
// zero, FormatFixed4 against printf("%0.4f").
#include <locale.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "base/NumberText.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The locale is created on the first call and kept for the whole run, so repeated inputs do not
// allocate a new one.
locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  return c;
}

void CheckParsers(const std::string& text) {
  // Digits are needed on at least one side of the point: "5." and ".5" match, "." alone does not.
  static const std::regex floatSyntax(R"([ \t]*[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?[ \t]*)");
  static const std::regex decimalSyntax(R"([ \t]*[+-]?[0-9]+[ \t]*)");
  static const std::regex hexSyntax(R"([ \t]*0[xX][0-9a-fA-F]{1,8}[ \t]*)");
  // The C functions stop at the first NUL while the regexes see the whole string, so the two could
  // not be compared.
  if (text.find('\0') != std::string::npos) return;

  const auto parsed = zs::ParseFloat(text);
  if (std::regex_match(text, floatSyntax)) {
    const long double expected = strtold_l(text.c_str(), nullptr, CLocale());
    if (std::isinf(expected)) {
      Check(!parsed);  // out of range
    } else {
      // An x87 long double holds its value in 10 bytes and the rest is padding; comparing bytes
      // also tells -0 from 0.
      Check(parsed && std::memcmp(&*parsed, &expected, 10) == 0);
    }
  } else {
    Check(!parsed);
  }

  const auto integer = zs::ParseInteger(text);
  if (std::regex_match(text, hexSyntax)) {
    // Hex is compared as a 32-bit pattern, so "0xFFFFFFFF" has to parse as -1.
    const auto pattern = static_cast<std::uint32_t>(strtoull_l(text.c_str(), nullptr, 16, CLocale()));
    Check(integer && static_cast<std::uint32_t>(*integer) == pattern);
  } else if (std::regex_match(text, decimalSyntax)) {
    // strtoll_l sets errno on overflow but never clears it, so an old ERANGE would spoil the test
    // below.
    errno = 0;
    const long long expected = strtoll_l(text.c_str(), nullptr, 10, CLocale());
    const bool fits = errno != ERANGE && expected >= INT32_MIN && expected <= INT32_MAX;
    Check(fits ? integer && *integer == expected : !integer);
  } else {
    Check(!integer);
  }
}

// The general format built from printf's exact expansion of a double.
std::string ReferenceGeneral(double value, int digits) {
  // Takes -0 as well, which therefore has no sign in the text.
  if (value == 0) return "0";
  static char exact[1024];
  std::snprintf(exact, sizeof exact, "%.800e", std::fabs(value));  // every digit of a double, then zeros
  std::string all = std::string(1, exact[0]) + std::string(exact + 2, 800);
  // For 12.5 printf gives 1.25e+01, so e becomes 2: 0.125 x 10^2.
  int e = std::atoi(std::strchr(exact, 'e') + 1) + 1;  // value = 0.all x 10^e
  std::string kept = all.substr(0, static_cast<std::size_t>(digits));
  if (all[static_cast<std::size_t>(digits)] >= '5') {  // half away from zero
    int i = digits - 1;
    while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9') kept[static_cast<std::size_t>(i--)] = '0';
    // Every kept digit was 9: 9.99 at two digits goes "99", "00", "10" while e rises from 1 to 2,
    // giving "10".
    if (i < 0) {
      kept = "1" + kept.substr(0, kept.size() - 1);
      ++e;
    } else {
      ++kept[static_cast<std::size_t>(i)];
    }
  }
  while (kept.size() > 1 && kept.back() == '0') kept.pop_back();
  const int count = static_cast<int>(kept.size());
  std::string out = value < 0 ? "-" : "";
  // With enough digits 0.0001234 has e = -3 and stays plain; 0.00001234 has e = -4 and becomes
  // 1.234E-5.
  if (e >= -3 && e <= digits) {
    if (e <= 0)
      out += "0." + std::string(static_cast<std::size_t>(-e), '0') + kept;
    else if (count <= e)
      out += kept + std::string(static_cast<std::size_t>(e - count), '0');
    else
      out += kept.substr(0, static_cast<std::size_t>(e)) + "." + kept.substr(static_cast<std::size_t>(e));
  } else {
    out += kept.substr(0, 1) + (count > 1 ? "." + kept.substr(1) : "") + "E" + std::to_string(e - 1);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the check; inputs too short for the chosen number check nothing.
  const std::uint8_t mode = data[0] % 3;
  ++data;
  --size;
  if (mode == 0) {
    CheckParsers(std::string(reinterpret_cast<const char*>(data), size));
  } else if (mode == 1 && size >= 9) {
    double value = 0;
    std::memcpy(&value, data, sizeof value);
    if (!std::isfinite(value)) return 0;
    const int digits = 1 + data[8] % 18;
    Check(zs::FormatGeneral(value, digits) == ReferenceGeneral(value, digits));
    // 17 digits tell every double apart.
    const auto back = zs::ParseFloat(zs::FormatGeneral(value, 17));
    Check(back && static_cast<double>(*back) == value);
  } else if (mode == 2 && size >= 4) {
    float value = 0;
    std::memcpy(&value, data, sizeof value);
    char expected[512];
    std::snprintf(expected, sizeof expected, "%0.4f", static_cast<double>(value));
    // Infinities and NaNs are not filtered out here, so their text must match printf's too.
    Check(zs::FormatFixed4(value) == expected);
  }
  return 0;
}
