#include "legend/AxisValues.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "legend/LegendTexts.h"

namespace zs {

namespace {

// FitLegendValues words its refusals for a bar; the same refusal for an axis.
std::string ForAxis(std::string text) {
  const auto replace = [&](std::string_view from, std::string_view to) {
    for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
  };
  replace("of the legend's numbers", "of the axis's numbers");
  replace("along the bar", "along the axis");
  replace("the bar's band edges", "the axis's edges");
  replace("entry 1 lies beyond the labels", "the field's first edge lies beyond the labels");
  replace("entry 2 lies beyond the labels", "the field's last edge lies beyond the labels");
  return text;
}

// How near an edge an end label's number lies on the fit (pixels) to give the
// edge that number: twice the farthest label's distance from the fit, within 1
// to 4 pixels, and no more than an eighth of the labels' spacing.
constexpr double kLeastEdgeReach = 1;
constexpr double kMostEdgeReach = 4;

// The fit's value at an edge, or the number of a label that the fit puts within
// reach of it: an axis's end tick most often stands on the field's edge (on the
// frame line around it), and its printed value is then the edge's. Where the
// labels' places are their ink centres (no tick beside them), they lie a pixel
// or several off their ticks (a proportional font, text placed to whole pixels)
// and so does the fit; where they are the ticks', they lie on the fit, which is
// then the surer value at an edge a pixel or two off the end tick. The reach
// follows: twice the labels' distance from the fit. A label that the fit left
// out (misread) lies farther off and is not taken. The fit runs from `low` at 0
// to `high` at `length` in the axis's own measure (`measure`: the value, or its
// logarithm on a logarithmic axis).
template <class Measure>
double AtEdge(const std::vector<LegendLabel>& labels, double edge, double length, double low, double high,
              Measure measure) {
  std::vector<std::string> texts;
  double first = labels.front().position, last = first;
  for (const LegendLabel& l : labels) {
    texts.push_back(l.text);
    first = std::min(first, l.position), last = std::max(last, l.position);
  }
  const double spacing = (last - first) / std::max<double>(1, labels.size() - 1);
  const std::vector<std::optional<double>> numbers = ParseLabelNumbers(texts);
  const double span = measure(high) - measure(low);
  const auto placed = [&](double number) { return (measure(number) - measure(low)) / span * length; };
  double off = 0;  // the farthest label on the fit from its place
  for (std::size_t i = 0; i < labels.size(); ++i)
    if (numbers[i] && std::abs(placed(*numbers[i]) - labels[i].position) <= spacing / 4)
      off = std::max(off, std::abs(placed(*numbers[i]) - labels[i].position));
  const double reach = std::min(std::clamp(2 * off, kLeastEdgeReach, kMostEdgeReach), spacing / 8);
  const double fitted = edge == 0 ? low : high;
  for (std::size_t i = 0; i < labels.size(); ++i)
    if (numbers[i] && std::abs(labels[i].position - edge) <= 2 * reach &&
        std::abs(placed(*numbers[i]) - edge) <= reach)
      return *numbers[i];
  return fitted;
}

// An axis's value as the summary writes it: in its labels' precision, or with 4
// significant digits on a logarithmic axis, whose edges fall between its labels'
// decades.
std::string ValueText(const AxisValues& axis, double value) {
  return LegendNumberText(value, axis.decimals, axis.exponent || axis.logarithmic);
}

// "04": 0.4 read without its point, as no program prints it (a leading zero
// before a digit).
bool LostPoint(std::string_view t) {
  if (!t.empty() && t[0] == '-') t.remove_prefix(1);
  return t.size() >= 2 && t[0] == '0' && label_text::IsDigit(t[1]);
}

// A text of a lost point with its point put back after the leading zero, when
// that leaves `decimals` decimals ("04" as 0.4 among labels of one decimal);
// empty when it does not.
std::string WithPoint(std::string_view t, int decimals) {
  const bool minus = !t.empty() && t[0] == '-';
  const std::string_view digits = t.substr(minus ? 1 : 0);
  if (decimals < 1 || static_cast<int>(digits.size()) != 1 + decimals ||
      !std::all_of(digits.begin(), digits.end(), label_text::IsDigit))
    return {};
  return std::string(minus ? "-" : "") + "0." + std::string(digits.substr(1));
}

// "1,0e+00" among labels with points: the comma a slip of the point, which a
// doubtful reading's guess takes ("1.0e+00"), for the fit to settle; empty for a
// text with a point, no comma or more than one, or one not between two digits.
std::string PointForComma(std::string_view t) {
  while (!t.empty() && t.back() == '?') t.remove_suffix(1);
  const std::size_t at = t.find(',');
  if (at == std::string_view::npos || at == 0 || at + 1 >= t.size() ||
      t.find_first_of(".,", at + 1) != std::string_view::npos || t.find('.') != std::string_view::npos ||
      !label_text::IsDigit(t[at - 1]) || !label_text::IsDigit(t[at + 1]))
    return {};
  std::string s(t);
  s[at] = '.';
  return s;
}

// `value` written with `decimals` decimals; `otherwise` when it cannot be.
std::string InMost(double value, int decimals, const std::string& otherwise) {
  char buf[64];
  // to_chars is independent of the C locale, which Qt sets from the environment.
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  return res.ec == std::errc() ? std::string(buf, res.ptr) : otherwise;
}

// The labels as the fit takes them, and the lost points put back (`mended`).
//
// A lost point ("04") is never the number 4: it is taken as 0.4 where the labels
// read surely share a format of one decimal (0.0, 0.2, 04, 0.6), else it is
// doubtful with no guess, so that the legend's fit, which takes plain integers'
// guesses, cannot read 0, 02, 04, 1 as a scale of 0 to 10.
//
// An axis's labels are also often printed with as few decimals as each needs
// (0, 0.0005, 0.001, 0.0015), where a legend's share one format; the legend's fit
// would take the fewer decimals as the format and the others as slips, and mend
// right numbers into wrong ones. Plain numbers read surely (no exponent, not
// doubtful) are written with the most decimals among them, so that they share
// one format as printed.
std::vector<LegendLabel> Prepared(std::vector<LegendLabel> labels, std::vector<std::string>& mended) {
  std::vector<std::string> texts;
  for (const LegendLabel& l : labels) texts.push_back(l.text);
  const std::vector<std::optional<double>> numbers = ParseLabelNumbers(texts);
  const auto plain = [&](std::size_t i) {
    const std::string_view t = label_text::Trim(texts[i]);
    return numbers[i] && !label_text::FormOf(t).exponent && !LostPoint(t);
  };
  // The decimals most of the plain labels have, when two or more share them.
  std::map<int, int> count;
  for (std::size_t i = 0; i < labels.size(); ++i)
    if (plain(i)) ++count[label_text::FormOf(label_text::Trim(texts[i])).decimals];
  int shared = 0, sharedBy = 1, most = -1, fewest = 1 << 30;
  for (const auto& [decimals, n] : count) {
    if (n > sharedBy) shared = decimals, sharedBy = n;
    most = std::max(most, decimals), fewest = std::min(fewest, decimals);
  }
  // A lost point takes the shared decimals, or where the plain labels share only
  // whole numbers (0, 02, 04, 0.6, 08, 1: each with as few as it needs), the most
  // any of them has.
  const int pointAfter = shared >= 1 ? shared : std::max(0, most);
  const bool points = std::any_of(texts.begin(), texts.end(),
                                  [](const std::string& t) { return t.find('.') != std::string::npos; });
  for (std::size_t i = 0; i < labels.size(); ++i) {
    LegendLabel& l = labels[i];
    const std::string_view t = label_text::Trim(texts[i]);
    const std::string pointed = points ? PointForComma(t) : std::string();
    if (!pointed.empty()) {
      l.text = pointed + "?";
      l.guess = pointed;
    } else if (numbers[i] && LostPoint(t)) {
      const std::string put = WithPoint(t, pointAfter);
      if (!put.empty()) mended.push_back(std::string(t) + " as " + put);
      l.text = put.empty() ? std::string(t) + "?" : put;
      l.guess.clear();
    } else if (!l.guess.empty() && LostPoint(label_text::Trim(l.guess))) {
      l.guess = WithPoint(label_text::Trim(l.guess), pointAfter);
    } else if (!l.guess.empty()) {
      // A doubtful label's plain guess in the others' format too ("0" as 0.0
      // beside 0.2, 0.4, 1), for the fit to take where it puts that number.
      const std::string_view g = label_text::Trim(l.guess);
      const std::optional<double> v = ParseLabelNumber(g, false);
      if (v && !label_text::FormOf(g).exponent && label_text::FormOf(g).decimals < most)
        l.guess = InMost(*v, most, l.guess);
    } else if (plain(i) && most > fewest) {
      l.text = InMost(*numbers[i], most, l.text);
    }
  }
  return labels;
}

// The labels without those not read: nothing read (no digit, no guess) when
// `nothing`, else every one whose text is no number.
std::vector<LegendLabel> WithoutUnread(const std::vector<LegendLabel>& labels, bool nothing) {
  std::vector<std::string> texts;
  for (const LegendLabel& l : labels) texts.push_back(l.text);
  const std::vector<std::optional<double>> numbers = ParseLabelNumbers(texts);
  std::vector<LegendLabel> kept;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::string_view t = label_text::Trim(texts[i]);
    const bool none = labels[i].guess.empty() && std::none_of(t.begin(), t.end(), label_text::IsDigit);
    if (nothing ? !none : numbers[i].has_value()) kept.push_back(labels[i]);
  }
  return kept;
}

// The fewest labels an axis is fitted on once the unread are left out: those of
// an axis of four labels all read (the fit then takes them all, or with five or
// more leaves out one misread).
constexpr std::size_t kLeastLabelsLeft = 4;

// The axis's fit (an axis as a smooth bar of two entries: the field's two outer
// edges). An axis has more labels than a bar and its fit stands on them: where a
// zero's dot or bar makes a label unreadable and the fit refuses, it is fitted
// again without the labels not read, first those with nothing read, then every
// one that is no number, when four or more remain; the first refusal when
// neither fits. `fitted` gets the labels fitted.
LegendValues FitAxis(const std::vector<LegendLabel>& labels, double length,
                     std::vector<LegendLabel>& fitted) {
  LegendBarLayout edges;
  edges.smooth = true;
  edges.positions = {0.0, length};
  fitted = labels;
  const LegendValues fit = FitLegendValues(labels, edges);
  if (fit.ok) return fit;
  for (const bool nothing : {true, false}) {
    std::vector<LegendLabel> kept = WithoutUnread(labels, nothing);
    if (kept.size() == labels.size() || kept.size() < kLeastLabelsLeft) continue;
    const LegendValues without = FitLegendValues(kept, edges);
    if (!without.ok) continue;
    fitted = std::move(kept);
    return without;
  }
  return fit;
}

}  // namespace

AxisValues FitAxisValues(const std::vector<LegendLabel>& read, double length) {
  std::vector<std::string> pointsPut;
  const std::vector<LegendLabel> labels = Prepared(read, pointsPut);
  AxisValues axis;
  axis.labels = static_cast<int>(labels.size());
  if (labels.empty()) {
    axis.message = "no numbers beside the field's edge";
    return axis;
  }
  std::vector<LegendLabel> fitted;
  const LegendValues fit = FitAxis(labels, length, fitted);
  if (!fit.ok) {
    axis.message = ForAxis(fit.message);
    return axis;
  }
  if (!std::isfinite(static_cast<float>(fit.low)) || !std::isfinite(static_cast<float>(fit.high))) {
    axis.message = "an axis's value lies beyond the range of the program's numbers";
    return axis;
  }
  axis.ok = true;
  axis.unread = static_cast<int>(labels.size() - fitted.size());
  axis.logarithmic = fit.scale == LegendScale::kLogarithmic;
  const auto log = [](double v) { return std::log10(std::abs(v)); };
  const auto same = [](double v) { return v; };
  if (axis.logarithmic) {
    axis.start = AtEdge(fitted, 0.0, length, fit.low, fit.high, log);
    axis.end = AtEdge(fitted, length, length, fit.low, fit.high, log);
  } else {
    axis.start = AtEdge(fitted, 0.0, length, fit.low, fit.high, same);
    axis.end = AtEdge(fitted, length, length, fit.low, fit.high, same);
  }
  axis.decimals = fit.decimals;
  axis.exponent = fit.exponent;
  axis.leftOut = fit.dropped >= 0 ? fit.droppedText : std::string();
  axis.mended = pointsPut;
  axis.mended.insert(axis.mended.end(), fit.mended.begin(), fit.mended.end());
  return axis;
}

std::string AxesSummary(const AxesValues& a) {
  if (!a.ok) return {};
  std::string s = "x " + ValueText(a.x, a.x.start) + " to " + ValueText(a.x, a.x.end) + ", y " +
                  ValueText(a.y, a.y.start) + " to " + ValueText(a.y, a.y.end) + ", ";
  const auto scale = [](const AxisValues& v) { return v.logarithmic ? "logarithmic" : "linear"; };
  if (a.x.logarithmic == a.y.logarithmic)
    s += scale(a.x);
  else
    s += std::string("x ") + scale(a.x) + ", y " + scale(a.y);
  s += ", " + std::to_string(a.x.labels) + " + " + std::to_string(a.y.labels) + " labels read";
  for (const auto& [name, v] : {std::pair{"x", &a.x}, std::pair{"y", &a.y}}) {
    if (!v->leftOut.empty()) s += std::string(", ") + name + ": left out " + v->leftOut;
    if (v->unread > 0) s += std::string(", ") + name + ": " + std::to_string(v->unread) + " not read";
    for (const std::string& m : v->mended) s += std::string(", ") + name + ": " + m;
  }
  for (const auto& [name, v] : {std::pair{"x", &a.x}, std::pair{"y", &a.y}})
    if (!v->title.empty()) s += std::string(", ") + name + " titled \"" + v->title + "\"";
  return s;
}

}  // namespace zs
