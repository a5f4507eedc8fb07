#pragma once
// The values of a picked legend from the numbers printed beside its bar: the
// label texts parsed, the scale along the bar fitted (linear or logarithmic) and
// checked, each entry's value taken from the fit. Never guesses: a reading that
// is not certain is refused with what was read.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zs {

// A label's number text as printed: an optional sign ('+', '-' or U+2212), digits
// with at most one decimal separator, an optional exponent (e or E, optional sign,
// digits). The separator is a comma when `decimalComma`, else a point; blanks
// around are allowed; or a power of ten as "10^-3" (a raised exponent, as read).
// nullopt when the text is not such a number.
std::optional<double> ParseLabelNumber(std::string_view text, bool decimalComma);

// The numbers of a legend's label texts, all read with a decimal comma when one of
// them has a comma and none has a point, else with a point.
std::vector<std::optional<double>> ParseLabelNumbers(const std::vector<std::string>& texts);

// A label read beside the bar.
struct LegendLabel {
  double position = 0;  // along the bar, in pixels from the end of entry 1
  std::string text;     // as read; ending in '?' when the reading is doubtful
  // Of a doubtful reading: the recogniser's likeliest text, which may have lost a
  // decimal point the ink shows ("45" for 4.5); empty when there is none.
  std::string guess = {};
};

// Where the entries of a picked bar lie, in pixels along it from the end of entry 1.
struct LegendBarLayout {
  bool smooth = false;
  std::vector<double> edges;      // stepped: the N + 1 band edges, increasing
  std::vector<double> positions;  // smooth: each entry's position
  int Entries() const {
    return smooth ? static_cast<int>(positions.size()) : std::max(0, static_cast<int>(edges.size()) - 1);
  }
};

enum class LegendScale { kLinear, kLogarithmic };

struct LegendValues {
  bool ok = false;
  std::vector<double> values;  // per entry, entry 1 first; filled when ok
  LegendScale scale = LegendScale::kLinear;
  bool intervals = false;   // each band the middle of its two labelled edges, no scale fitted
  bool onBands = false;     // the labels stand at a stepped bar's band edges or middles
  double low = 0;           // the fitted scale at the end of entry 1
  double high = 0;          // ... and at the end of the last entry
  int labels = 0;           // labels found beside the bar
  int dropped = -1;         // index of the label left out of the fit, -1 for none
  std::string droppedText;  // its text
  int decimals = 0;         // most decimals of a kept label's text
  bool exponent = false;    // a kept label was written with an exponent
  // Labels taken in the format the others share, each as "read as taken"
  // ("45 as 4.5"): a lost decimal point or a doubtful reading that the
  // progression of the rest confirms.
  std::vector<std::string> mended;
  std::string unit;     // the unit printed after the numbers ("mm"), the most common one; empty for none
  std::string message;  // why the reading was refused; empty when ok
};

// Fits the scale along the bar to the labels and gives each entry its value: the
// middle of its band's two edges on the fitted scale (the geometric middle on a
// logarithmic one), or for a smooth bar the value at its position.
//
// Linear or logarithmic is the model the labels fit best (logarithmic needs every
// number above 0 and a clearly better fit). With five labels or more, one label
// that cannot be read or that disagrees with the rest is left out and named.
// Refused: fewer than 3 numbers read (two fit any line; a third checks them),
// or more than that one left out; numbers not in order along the bar; a label
// farther than a quarter of the labels' spacing (a tenth, but at least 2 pixels,
// when that is less) from where the fit puts its number; labels on a stepped
// bar's band edges that disagree with equal bands, or that stand where another
// count of bands would put them; a band whose middle lies beyond the outermost
// labels by more than 0.4 of its length, a smooth entry farther than 1.5
// spacings; a value past single precision either way.
//
// A label's text may end in a unit after a space ("2 mm", "2? mm"): a word that
// starts with a letter, '%' or a sign beyond ASCII (micro, degree). It is kept
// out of the number and named in `unit`.
//
// The labels of one bar share one format: when two or more read surely show a
// number of decimals, a label read without the decimal point (or a doubtful one's
// guess) is taken with the point in that place, but only where the fit of those
// others puts it within the tolerance; it is then named in `mended`.
//
// On a stepped bar whose labels all sit at band edges or band middles the scale
// is fitted against the band count instead of the pixels (the bands of one bar
// are of one length in value), so the labels' printed values come out exactly.
LegendValues FitLegendValues(const std::vector<LegendLabel>& labels, const LegendBarLayout& bar);

// "9 bands, 3.000 to 11.000, linear, 10 labels read", with ", left out 5.O" when a
// label was dropped; numbers with the labels' decimals (4 significant digits when
// they had exponents).
std::string LegendValuesSummary(const LegendValues& fit, const LegendBarLayout& bar);

// A value in the precision of the labels, as the summary writes it.
std::string LegendNumberText(double value, int decimals, bool exponent);

}  // namespace zs
