#include "legend/LegendTexts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>

#include "base/NumberText.h"
#include "legend/LegendValues.h"

namespace zs {

namespace label_text {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

TextForm FormOf(std::string_view text) {
  TextForm f;
  const std::size_t sep = text.find_first_of(".,");
  const std::size_t exp = text.find_first_of("eE^");
  f.exponent = exp != std::string_view::npos;
  if (sep != std::string_view::npos && (exp == std::string_view::npos || sep < exp)) {
    std::size_t i = sep + 1;
    while (i < text.size() && IsDigit(text[i])) ++i, ++f.decimals;
  }
  int power = 0;
  if (f.exponent) {
    std::string_view e = text.substr(exp + 1);
    if (!e.empty() && e.front() == '+') e.remove_prefix(1);
    std::from_chars(e.data(), e.data() + e.size(), power);
  }
  f.unit = std::pow(10.0, power - f.decimals);
  return f;
}

std::optional<SharedForm> SharedFormOf(const std::vector<std::string>& texts,
                                       const std::vector<std::optional<double>>& numbers) {
  std::vector<std::pair<SharedForm, int>> counts;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (!numbers[i]) continue;
    const TextForm f = FormOf(texts[i]);
    const SharedForm form{f.decimals, f.exponent};
    if (form == SharedForm{}) continue;  // plain digits: perhaps the form with its point lost
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == form; });
    if (it == counts.end()) {
      counts.push_back({form, 1});
    } else {
      ++it->second;
    }
  }
  const auto most = std::max_element(counts.begin(), counts.end(),
                                     [](const auto& p, const auto& q) { return p.second < q.second; });
  if (most == counts.end() || most->second < 2) return std::nullopt;
  return most->first;
}

// `text` written in `form` where a recogniser's slips leave it plain: the point
// put `decimals` digits from the mantissa's end when it has none ("45" for 4.5),
// and with an exponent, one 'e' ("2.0eE+02", "1.5+02") and one sign ("e--03").
// Empty when the mantissa is not a sign and digits (and a point) only.
std::string InForm(std::string_view text, const SharedForm& form, char separator) {
  std::string s(Trim(text));
  while (!s.empty() && s.back() == '?') s.pop_back();
  std::string exponent;
  if (form.exponent) {
    std::size_t at = s.find_first_of("eE+-", 1);
    if (at == std::string::npos) return {};
    std::string tail = s.substr(at);
    s.erase(at);
    std::erase_if(tail, [](char c) { return c == 'e' || c == 'E'; });
    while (tail.size() > 1 && (tail[0] == '+' || tail[0] == '-') && (tail[1] == '+' || tail[1] == '-'))
      tail.erase(0, 1);
    if (tail.empty() || !std::all_of(tail.begin() + (tail[0] == '+' || tail[0] == '-'), tail.end(), IsDigit))
      return {};
    exponent = "e" + tail;
  }
  const std::size_t digits = std::min(s.find_first_not_of("+-"), s.size());
  if (digits > 1 || digits == s.size()) return {};
  const bool point = s.find(separator) != std::string::npos;
  const std::string mantissa = s.substr(digits);
  if (std::count(mantissa.begin(), mantissa.end(), separator) > 1 ||
      !std::all_of(mantissa.begin(), mantissa.end(), [&](char c) { return IsDigit(c) || c == separator; }))
    return {};
  if (!point && form.decimals > 0) {
    if (mantissa.size() <= static_cast<std::size_t>(form.decimals)) return {};
    s.insert(s.size() - static_cast<std::size_t>(form.decimals), 1, separator);
  }
  return s + exponent;
}

// Takes the unit after each text's number ("2 mm" to "2"), and gives the most
// common one.
std::string SplitUnits(std::vector<std::string>& texts) {
  std::vector<std::pair<std::string, int>> units;
  for (std::string& t : texts) {
    const std::string_view trimmed = Trim(t);
    const std::size_t space = trimmed.rfind(' ');
    if (space == std::string_view::npos || space + 1 >= trimmed.size()) continue;
    const auto first = static_cast<unsigned char>(trimmed[space + 1]);
    if (!(std::isalpha(first) || first == '%' || first >= 0x80)) continue;
    const std::string unit(trimmed.substr(space + 1));
    t = std::string(Trim(trimmed.substr(0, space)));
    auto it = std::find_if(units.begin(), units.end(), [&](const auto& u) { return u.first == unit; });
    if (it == units.end()) {
      units.push_back({unit, 1});
    } else {
      ++it->second;
    }
  }
  const auto most = std::max_element(units.begin(), units.end(),
                                     [](const auto& p, const auto& q) { return p.second < q.second; });
  return most == units.end() ? std::string() : most->first;
}

// Scientific notation has one digit before its point: "15e+03" is 1.5e+03 read
// without it, no number as printed (but a text for the mending).
void LeaveOutUnprinted(const std::vector<std::string>& texts, std::vector<std::optional<double>>& numbers) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::size_t e = texts[i].find_first_of("eE");
    const std::string_view mantissa = std::string_view(texts[i]).substr(0, e);
    const auto digits = std::count_if(mantissa.begin(), mantissa.end(), IsDigit);
    if (numbers[i] && e != std::string::npos && mantissa.find_first_of(".,") == std::string_view::npos &&
        digits > 1)
      numbers[i] = std::nullopt;
  }
}

// Why too few numbers were read: numbers past single precision, where a
// thickness ends, are left out as misread; when most labels are such, that is
// what is wrong.
std::string TooFewReason(const std::vector<std::string>& texts,
                         const std::vector<std::optional<double>>& numbers) {
  int large = 0;
  std::string first;
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (numbers[i] && !(std::abs(*numbers[i]) <= std::numeric_limits<float>::max()))
      first = first.empty() ? std::string(Trim(texts[i])) : first, ++large;
  if (large > 0 && 2 * large >= static_cast<int>(texts.size()))
    return ": " + first + " is beyond single precision (about 3.4e38), the largest thickness there is";
  return ": not enough to trust";
}

}  // namespace label_text

using namespace label_text;

std::optional<double> ParseLabelNumber(std::string_view text, bool decimalComma) {
  text = Trim(text);
  // A power of ten with its exponent typeset raised: "10^-1".
  if (text.substr(0, 3) == "10^") {
    const std::string_view e = text.substr(3);
    if (e.empty() ||
        e.find_first_not_of("0123456789", e[0] == '-' || e[0] == '+') != std::string_view::npos ||
        e.size() == static_cast<std::size_t>(e[0] == '-' || e[0] == '+'))
      return std::nullopt;
    return ParseLabelNumber(std::string("1e") + std::string(e), false);
  }
  std::string plain;
  if (text.substr(0, kUnicodeMinus.size()) == kUnicodeMinus) {
    plain = "-";
    text.remove_prefix(kUnicodeMinus.size());
  }
  const char separator = decimalComma ? ',' : '.';
  for (char c : text) {
    if (c == separator) {
      plain += '.';
    } else if (c == '.' || c == ',') {
      return std::nullopt;  // the other separator: a grouping or a misreading
    } else {
      plain += c;
    }
  }
  // ParseFloat checks the rest: one sign, digits, an exponent.
  const std::optional<long double> v = ParseFloat(plain);
  if (!v) return std::nullopt;
  const double d = static_cast<double>(*v);
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

std::vector<std::optional<double>> ParseLabelNumbers(const std::vector<std::string>& texts) {
  bool comma = false, point = false;
  for (const std::string& t : texts) {
    comma = comma || t.find(',') != std::string::npos;
    point = point || t.find('.') != std::string::npos;
  }
  std::vector<std::optional<double>> numbers;
  for (const std::string& t : texts) numbers.push_back(ParseLabelNumber(t, comma && !point));
  return numbers;
}

std::string LegendNumberText(double value, int decimals, bool exponent) {
  if (exponent) return FormatGeneral(value, 4);
  char buf[64];
  // to_chars is independent of the C locale, which Qt sets from the environment.
  const auto res =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, std::min(decimals, 12));
  if (res.ec != std::errc()) return FormatGeneral(value, 6);
  std::string s(buf, res.ptr);
  if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-') s.erase(0, 1);  // no "-0.000"
  return s;
}

std::string LegendValuesSummary(const LegendValues& fit, const LegendBarLayout& bar) {
  const int n = bar.Entries();
  std::string s = std::to_string(n) + (bar.smooth ? " entries, " : " bands, ");
  s += LegendNumberText(fit.low, fit.decimals, fit.exponent) + " to " +
       LegendNumberText(fit.high, fit.decimals, fit.exponent);
  s += fit.intervals                       ? ", the labelled edges' intervals, "
       : fit.scale == LegendScale::kLinear ? ", linear, "
                                           : ", logarithmic, ";
  if (!fit.unit.empty()) s += "in " + fit.unit + ", ";
  s += std::to_string(fit.labels) + (fit.labels == 1 ? " label read" : " labels read");
  if (fit.dropped >= 0) s += ", left out " + fit.droppedText;
  for (const std::string& m : fit.mended) s += ", " + m;
  return s;
}

}  // namespace zs
