#pragma once
// The label texts of a legend as printed: their form (decimals, exponent, unit),
// the form most of them share and a text put in it, units taken off, and texts
// that hold no printable number left out. The fit of the numbers is
// LegendValues.cpp's; these are what it and the number parsing share.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zs::label_text {

inline constexpr std::string_view kUnicodeMinus = "\xE2\x88\x92";  // U+2212 in UTF-8

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trim(std::string_view s);

// How a label's text is written, for the precision of the summary.
struct TextForm {
  int decimals = 0;
  bool exponent = false;
  double unit = 1;  // the value of one in the last printed digit
};
TextForm FormOf(std::string_view text);

// The format that the labels read surely share: the most common pair of decimals
// and exponent among those with decimals or an exponent, when two or more have
// it; nullopt otherwise.
struct SharedForm {
  int decimals = 0;
  bool exponent = false;
  bool operator==(const SharedForm&) const = default;
};
std::optional<SharedForm> SharedFormOf(const std::vector<std::string>& texts,
                                       const std::vector<std::optional<double>>& numbers);

// `text` written in `form` where a recogniser's slips leave it plain (see the
// definition); empty when the mantissa is not a sign and digits (and a point) only.
std::string InForm(std::string_view text, const SharedForm& form, char separator);

// Takes the unit after each text's number ("2 mm" to "2"), and gives the most
// common one.
std::string SplitUnits(std::vector<std::string>& texts);

// Scientific notation has one digit before its point: "15e+03" is 1.5e+03 read
// without it, no number as printed (but a text for the mending).
void LeaveOutUnprinted(const std::vector<std::string>& texts, std::vector<std::optional<double>>& numbers);

// Why too few numbers were read: ": 1e40 is beyond single precision ..." when most
// labels are such numbers, else ": not enough to trust".
std::string TooFewReason(const std::vector<std::string>& texts,
                         const std::vector<std::optional<double>>& numbers);

}  // namespace zs::label_text
