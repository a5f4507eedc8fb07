#include "legend/LegendValues.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>

#include "base/NumberText.h"
#include "legend/LegendTexts.h"

namespace zs {

using namespace label_text;

namespace {

// g(v) of the fitted model: the scale is g(v) = a + b * x along the bar.
double Model(LegendScale scale, double v) { return scale == LegendScale::kLinear ? v : std::log10(v); }
double Unmodel(LegendScale scale, double g) { return scale == LegendScale::kLinear ? g : std::pow(10.0, g); }

struct Point {
  double x = 0;  // position (pixels or band index)
  double v = 0;  // the label's number
  int label = 0;
  double unit = 1;  // its last printed digit's value
};

struct Line {
  bool ok = false;
  double a = 0;
  double b = 0;
  double worst = 0;  // largest distance along x between a point and its place on the line
  int worstPoint = -1;
};

// How much of its number a label's printing may have rounded off: half its last
// digit ("100.2" for 100.25). On a logarithmic scale at most half a percent: its
// labels are the scale's round numbers (0.1 1 10, 1 2 5), and a small integer's
// half unit (2 for 1.5 to 2.5) would let uneven labels pass for even ratios.
double RoundedOff(LegendScale scale, const Point& p) {
  return scale == LegendScale::kLinear ? 0.5 * p.unit : std::min(0.5 * p.unit, 0.005 * std::abs(p.v));
}

// Least squares of g(v) on x over the points but `skip`; the distances are along
// x, less the labels' rounding up to `roundingCap`.
Line FitLine(const std::vector<Point>& pts, LegendScale scale, int skip,
             double roundingCap = std::numeric_limits<double>::infinity()) {
  Line line;
  double n = 0, sx = 0, sg = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    if (static_cast<int>(i) == skip) continue;
    n += 1;
    sx += pts[i].x;
    sg += Model(scale, pts[i].v);
  }
  if (n < 2) return line;
  const double mx = sx / n, mg = sg / n;
  double sxx = 0, sxg = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    if (static_cast<int>(i) == skip) continue;
    const double dx = pts[i].x - mx;
    sxx += dx * dx;
    sxg += dx * (Model(scale, pts[i].v) - mg);
  }
  if (sxx <= 0 || sxg == 0) return line;
  line.b = sxg / sxx;
  line.a = mg - line.b * mx;
  line.ok = std::isfinite(line.a) && std::isfinite(line.b);
  for (std::size_t i = 0; i < pts.size() && line.ok; ++i) {
    if (static_cast<int>(i) == skip) continue;
    // Less what the label's printing may have rounded off.
    const double rounding = std::min(
        roundingCap, std::abs(Model(scale, pts[i].v + RoundedOff(scale, pts[i])) - Model(scale, pts[i].v)) /
                         std::abs(line.b));
    const double d =
        std::max(0.0, std::abs(pts[i].x - (Model(scale, pts[i].v) - line.a) / line.b) - rounding);
    if (d > line.worst) line.worst = d, line.worstPoint = static_cast<int>(i);
  }
  return line;
}

// The points but `skip` hold strictly increasing or strictly decreasing numbers
// in the order of their positions (the points are sorted by position).
bool InOrder(const std::vector<Point>& pts, int skip) {
  int sign = 0;
  const Point* prev = nullptr;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    if (static_cast<int>(i) == skip) continue;
    if (prev) {
      const int s = pts[i].v > prev->v ? 1 : pts[i].v < prev->v ? -1 : 0;
      if (s == 0 || (sign != 0 && s != sign)) return false;
      sign = s;
    }
    prev = &pts[i];
  }
  return true;
}

struct Choice {
  bool found = false;
  LegendScale scale = LegendScale::kLinear;
  int skip = -1;
  Line line;
};

// The best of the fits that keep the points but `skip` in order within `tolerance`;
// logarithmic only when clearly better than linear and within a quarter of the
// tolerance. With a label left out the
// rest must agree closely: their rounding excuses half the tolerance at most
// (3 5 8 12 are no rounded progression whose first label was misread).
Choice BestFit(const std::vector<Point>& pts, int skip, double tolerance) {
  Choice c;
  if (!InOrder(pts, skip)) return c;
  bool positive = true;
  for (std::size_t i = 0; i < pts.size(); ++i)
    positive = positive && (static_cast<int>(i) == skip || pts[i].v > 0);
  const double cap = skip >= 0 ? 0.5 * tolerance : std::numeric_limits<double>::infinity();
  const Line lin = FitLine(pts, LegendScale::kLinear, skip, cap);
  const Line log = positive ? FitLine(pts, LegendScale::kLogarithmic, skip, cap) : Line{};
  const bool linOk = lin.ok && lin.worst <= tolerance;
  // A logarithmic scale's labels are round numbers at their ticks: they lie on
  // it to a pixel or two, or an uneven series (2 3 5 8 12) would pass for one.
  // Two numbers fit either model exactly: they cannot tell a logarithmic scale.
  int kept = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) kept += static_cast<int>(i) != skip;
  const bool logOk = log.ok && kept >= 3 && log.worst <= std::max(1.5, tolerance / 4);
  if (logOk && (!linOk || log.worst < 0.5 * lin.worst)) {
    c = {true, LegendScale::kLogarithmic, skip, log};
  } else if (linOk) {
    c = {true, LegendScale::kLinear, skip, lin};
  }
  return c;
}

// Position along the bar to band index (edge k at k), continued past the ends
// with the end bands' lengths.
double BandIndex(const std::vector<double>& edges, double x) {
  const std::size_t n = edges.size() - 1;
  std::size_t k = 0;
  if (x >= edges[n]) {
    k = n - 1;
  } else {
    while (k + 1 < n && x >= edges[k + 1]) ++k;
  }
  const double len = edges[k + 1] - edges[k];
  return static_cast<double>(k) + (x - edges[k]) / len;
}

std::string ReadList(const std::vector<LegendLabel>& labels,
                     const std::vector<std::optional<double>>& numbers) {
  std::string s;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i) s += ", ";
    s += std::string(Trim(labels[i].text));
    if (!numbers[i] && (s.empty() || s.back() != '?')) s += "?";
  }
  return s;
}

double MedianGap(const std::vector<Point>& pts) {
  std::vector<double> gaps;
  for (std::size_t i = 1; i < pts.size(); ++i) gaps.push_back(pts[i].x - pts[i - 1].x);
  std::sort(gaps.begin(), gaps.end());
  const std::size_t m = gaps.size() / 2;
  return gaps.size() % 2 ? gaps[m] : 0.5 * (gaps[m - 1] + gaps[m]);
}

// The labels that disagree with a fit against band indices by more than their
// printing rounded them (half a unit of the last digit) and a hundredth of a band.
std::vector<int> OffBands(const std::vector<Point>& pts, LegendScale scale, const Line& line, int skip) {
  std::vector<int> off;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    if (static_cast<int>(i) == skip) continue;
    const Point& p = pts[i];
    const double rounding =
        scale == LegendScale::kLinear ? RoundedOff(scale, p) : RoundedOff(scale, p) / (p.v * std::log(10.0));
    if (std::abs(Model(scale, p.v) - (line.a + line.b * p.x)) > rounding + 0.01 * std::abs(line.b))
      off.push_back(static_cast<int>(i));
  }
  return off;
}

enum class BandFit { kNotOnBands, kFitted, kDisagrees, kMiscounted };

// The refit of a stepped bar against band indices, when every label sits at a
// band edge or middle (within an eighth of a band, which labels placed elsewhere
// seldom all do). Labels on the bands that disagree with equal bands beyond their
// rounding are misread (or the bands are not equal in value): refused unless one
// of five or more can be left out.
//
// Labels on the bands tell the band count too: some at edges and some in middles,
// or one past the bar's end, mean a band lost or one too many (kMiscounted).
BandFit RefitOnBands(std::vector<Point> pts, const std::vector<double>& edges, Choice& choice, bool mayDrop) {
  int atEdges = 0, beyond = 0;
  const double bands = static_cast<double>(edges.size() - 1);
  for (Point& p : pts) {
    const double u = BandIndex(edges, p.x);
    const double snapped = std::round(2 * u) / 2;
    if (std::abs(u - snapped) > 0.125) return BandFit::kNotOnBands;
    p.x = snapped;
    atEdges += snapped == std::round(snapped);
    beyond += snapped < 0 || snapped > bands;
  }
  if ((atEdges > 0 && atEdges < static_cast<int>(pts.size())) || beyond > 0) return BandFit::kMiscounted;
  const Line line = FitLine(pts, choice.scale, choice.skip);
  if (!line.ok || line.b * choice.line.b <= 0) return BandFit::kDisagrees;
  if (OffBands(pts, choice.scale, line, choice.skip).empty()) {
    choice.line = line;
    return BandFit::kFitted;
  }
  if (!mayDrop || choice.skip >= 0) return BandFit::kDisagrees;
  const Line without = FitLine(pts, choice.scale, line.worstPoint);
  if (!without.ok || !OffBands(pts, choice.scale, without, line.worstPoint).empty() ||
      !InOrder(pts, line.worstPoint))
    return BandFit::kDisagrees;
  choice.skip = line.worstPoint;
  choice.line = without;
  return BandFit::kFitted;
}

// The fit with each label left out in turn, when one stands out as misread once
// the rest agree; else `choice`.
Choice LeaveOneOut(const std::vector<Point>& pts, double tolerance, double spacing, const Choice& choice) {
  Choice best;
  for (int i = 0; i < static_cast<int>(pts.size()); ++i) {
    const Choice c = BestFit(pts, i, tolerance);
    if (c.found && (!best.found || c.line.worst < best.line.worst)) best = c;
  }
  if (best.found && (!choice.found || best.line.worst * 4 < choice.line.worst)) {
    // NaN for a number <= 0 on a logarithmic bar: that one is misread too.
    const double off =
        std::abs(pts[best.skip].x - (Model(best.scale, pts[best.skip].v) - best.line.a) / best.line.b);
    if (!choice.found || !(off <= 0.1 * spacing)) return best;
  }
  return choice;
}

// The text one digit away from `read` that lies on `fit` at `place` (within the
// tolerance, less its rounding), when exactly one does; empty otherwise.
std::string OneDigitSlip(const std::string& read, const Choice& fit, double place, double tolerance,
                         bool comma) {
  std::string found;
  int count = 0;
  for (std::size_t at = 0; at < read.size(); ++at) {
    if (!IsDigit(read[at])) continue;
    for (char d = '0'; d <= '9'; ++d) {
      if (d == read[at]) continue;
      std::string t = read;
      t[at] = d;
      const std::optional<double> v = ParseLabelNumber(t, comma);
      if (!v || (fit.scale == LegendScale::kLogarithmic && !(*v > 0))) continue;
      const Point p{place, *v, 0, FormOf(t).unit};
      const double rounding =
          std::abs(Model(fit.scale, p.v + RoundedOff(fit.scale, p)) - Model(fit.scale, p.v)) /
          std::abs(fit.line.b);
      if (std::abs((Model(fit.scale, *v) - fit.line.a) / fit.line.b - place) - rounding <= tolerance)
        found = t, ++count;
    }
  }
  return count == 1 ? found : std::string();
}

// Mends the readings that the shared format and the others' progression settle
// (FitLegendValues): the fit of the labels read surely in that format, then each
// other label's text with the point put in, or a doubtful one's guess as read,
// taken when the fit puts it at the label's place.
void MendByFormat(const std::vector<LegendLabel>& labels, std::vector<std::string>& texts,
                  std::vector<std::optional<double>>& numbers, std::vector<std::string>& mended) {
  // Without a format that two labels share (plain integers), only a doubtful
  // label's guess as read is mended.
  const std::optional<SharedForm> form = SharedFormOf(texts, numbers);
  bool comma = false;
  for (const std::string& t : texts)
    comma = comma || (t.find(',') != std::string::npos && t.find('.') == std::string::npos);
  const char separator = comma ? ',' : '.';
  const std::size_t n = texts.size();
  std::vector<bool> taken(n);
  std::vector<std::string> candidate(n);  // each other label's text in the form
  std::vector<std::string> shown(n);      // and as read
  for (std::size_t i = 0; i < n; ++i) {
    const TextForm f = FormOf(texts[i]);
    taken[i] = numbers[i] && (!form || SharedForm{f.decimals, f.exponent} == *form);
    // A doubtful reading by its guess; a sure one by its text.
    const bool doubtful = !texts[i].empty() && texts[i].back() == '?';
    const std::string& read = doubtful ? labels[i].guess : texts[i];
    if (!taken[i] && !read.empty() && (form || doubtful))
      candidate[i] = form ? InForm(read, *form, separator) : std::string(Trim(read));
    shown[i] = doubtful ? read + '?' : std::string(Trim(read));
  }
  std::vector<Point> all;
  for (const LegendLabel& l : labels) all.push_back({l.position, 0, 0, 1});
  std::stable_sort(all.begin(), all.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
  const double spacing = all.size() < 2 ? 0 : MedianGap(all);
  if (!(spacing >= 1.0)) return;
  const double tolerance = std::min(spacing / 4, std::max(2.0, spacing / 10));
  // The nearest candidate first, then the fit again with it: a scale fitted to a
  // few labels, their last digits rounded, is surest near them.
  std::vector<bool> newly(n);
  // One label of five or more in the form that the others' fit leaves out is
  // mended too, if it is one digit away from what they say (a slip).
  std::vector<Point> inForm;
  for (std::size_t i = 0; i < n; ++i)
    if (taken[i])
      inForm.push_back({labels[i].position, *numbers[i], static_cast<int>(i), FormOf(texts[i]).unit});
  std::stable_sort(inForm.begin(), inForm.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
  if (form && inForm.size() >= 5 && !BestFit(inForm, -1, tolerance).found) {
    const Choice without = LeaveOneOut(inForm, tolerance, spacing, Choice{});
    if (without.found) taken[inForm[without.skip].label] = false;
  }
  std::vector<std::string> slip(n);  // what the others say, one digit from the text
  for (;;) {
    std::vector<Point> fixed;
    for (std::size_t i = 0; i < n; ++i)
      if (taken[i])
        fixed.push_back({labels[i].position, *numbers[i], static_cast<int>(i), FormOf(texts[i]).unit});
    if (fixed.size() < 2) break;
    std::stable_sort(fixed.begin(), fixed.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
    const Choice fit = BestFit(fixed, -1, tolerance);
    // Without a shared format, a linear fit's only: a logarithmic one of three
    // plain labels leaves the bar's ends to where its pick puts them.
    if (!fit.found || (!form && fit.scale != LegendScale::kLinear)) break;
    int best = -1;
    double bestOff = tolerance;
    const std::string* bestText = nullptr;
    auto p0 = [&](std::size_t i) { return labels[i].position; };
    for (std::size_t i = 0; i < n; ++i) {
      if (taken[i]) continue;
      if (form && fixed.size() >= 4 && !form->exponent)
        slip[i] = OneDigitSlip(candidate[i].empty() ? std::string(Trim(texts[i])) : candidate[i], fit, p0(i),
                               tolerance, comma);
      for (const std::string* c : {&candidate[i], &slip[i]}) {
        const double v = c->empty() ? std::nan("") : ParseLabelNumber(*c, comma).value_or(std::nan(""));
        if (std::isnan(v) || (numbers[i] && v == *numbers[i])) continue;
        // Off where the fit puts it, less what its printing rounded.
        const Point p{labels[i].position, v, 0, FormOf(*c).unit};
        const double rounding =
            std::abs(Model(fit.scale, p.v + RoundedOff(fit.scale, p)) - Model(fit.scale, p.v)) /
            std::abs(fit.line.b);
        const double off = std::abs((Model(fit.scale, v) - fit.line.a) / fit.line.b - p.x) - rounding;
        if (off <= bestOff) best = static_cast<int>(i), bestOff = off, bestText = c;
        if (off <= tolerance) break;  // the slip only when the text in the form is off
      }
    }
    if (best < 0) break;
    candidate[best] = *bestText;
    newly[best] = true;
    texts[best] = candidate[best];
    numbers[best] = ParseLabelNumber(candidate[best], comma);
    taken[best] = true;
  }
  for (std::size_t i = 0; i < n; ++i)
    if (newly[i]) mended.push_back(shown[i] + " as " + candidate[i]);
}

// Whether a logarithmic fit against band indices (the points' own x when `edges`
// is empty) holds every label's number to
// half a percent: equal ratios as printed (decades, 1 2 4 8), not numbers that a
// rounded progression would only allow (2 3 5 8 12).
bool ExactRatios(const std::vector<Point>& pts, const std::vector<double>& edges, const Line& line) {
  for (const Point& p : pts) {
    const double u = edges.empty() ? p.x : std::round(2 * BandIndex(edges, p.x)) / 2;
    const double fitted = std::pow(10.0, line.a + line.b * u);
    if (!(std::abs(fitted - p.v) <= 0.005 * std::abs(p.v))) return false;
  }
  return true;
}

// Whether the points' numbers are equal steps along x as printed: some line lies
// closer than half the last digit to every one (3.000 3.889 4.778 for steps of
// 8/9), `strictly` or also at half a unit (3 5 8 12, as 2.5 5.5 8.5 11.5 with
// each rounded the wrong way). The line nearest in the largest distance has the
// slope of two of the points.
bool EqualSteps(const std::vector<Point>& pts, bool strictly) {
  double unit = 0;
  for (const Point& p : pts) unit = std::max(unit, p.unit);
  for (std::size_t i = 0; i < pts.size(); ++i)
    for (std::size_t j = i + 1; j < pts.size(); ++j) {
      const double b = (pts[j].v - pts[i].v) / (pts[j].x - pts[i].x);
      double lo = std::numeric_limits<double>::max(), hi = std::numeric_limits<double>::lowest();
      for (const Point& p : pts) lo = std::min(lo, p.v - b * p.x), hi = std::max(hi, p.v - b * p.x);
      if (strictly ? 0.5 * (hi - lo) < 0.5 * unit * (1 - 1e-9) : 0.5 * (hi - lo) <= 0.5 * unit * (1 + 1e-9))
        return true;
    }
  return false;
}

// The bands' values read as intervals: when the labels stand one at each of a
// stepped bar's edges (within an eighth of a band), in order, each band's value is
// the middle of its two edges' numbers. Empty otherwise.
std::vector<double> EdgeIntervals(const std::vector<Point>& pts, const std::vector<double>& edges) {
  if (pts.size() != edges.size() || !InOrder(pts, -1)) return {};
  for (std::size_t k = 0; k < pts.size(); ++k)
    if (std::abs(BandIndex(edges, pts[k].x) - static_cast<double>(k)) > 0.125) return {};
  // Equal steps as printed, rounding ties included (0 2 5 8 10 for steps of
  // 2.5), are equal bands; all but one in equal steps (0 1 2 5), without a tie,
  // a misread label, not intervals.
  std::vector<Point> onEdges = pts;
  for (std::size_t k = 0; k < pts.size(); ++k) onEdges[k].x = static_cast<double>(k);
  if (EqualSteps(onEdges, false)) return {};
  for (int skip = 0; skip < static_cast<int>(pts.size()); ++skip) {
    std::vector<Point> rest = onEdges;
    rest.erase(rest.begin() + skip);
    if (EqualSteps(rest, true)) return {};
    // A 0 left out is no misread power: 0 0.5 1 2 4 8 are intervals.
    bool positive = pts[skip].v != 0;
    for (const Point& p : rest) positive = positive && p.v > 0;
    const Line log = positive ? FitLine(rest, LegendScale::kLogarithmic, -1) : Line{};
    if (log.ok && ExactRatios(rest, {}, log)) return {};
  }
  std::vector<double> values;
  for (std::size_t k = 0; k + 1 < pts.size(); ++k) values.push_back(0.5 * (pts[k].v + pts[k + 1].v));
  return values;
}

// Each entry's value from the fit: the middle of its band's edges (against band
// indices when `onBands`), or a smooth entry's value at its place. Empty when
// every entry has one, else why one has none.
std::string EntryValues(const std::vector<Point>& pts, const LegendBarLayout& bar, const Choice& choice,
                        bool onBands, double spacing, std::vector<double>& values) {
  double firstLabel = std::numeric_limits<double>::max(), lastLabel = std::numeric_limits<double>::lowest();
  for (int i = 0; i < static_cast<int>(pts.size()); ++i) {
    if (i == choice.skip) continue;
    firstLabel = std::min(firstLabel, pts[i].x);
    lastLabel = std::max(lastLabel, pts[i].x);
  }
  auto at = [&](double x) {
    const double u = onBands ? BandIndex(bar.edges, x) : x;
    return Unmodel(choice.scale, choice.line.a + choice.line.b * u);
  };
  const int entries = bar.Entries();
  for (int k = 0; k < entries; ++k) {
    const double x = bar.smooth ? bar.positions[k] : 0.5 * (bar.edges[k] + bar.edges[k + 1]);
    double v = 0;
    if (onBands) {
      v = Unmodel(choice.scale, choice.line.a + choice.line.b * (k + 0.5));
    } else if (bar.smooth) {
      v = at(x);
    } else {
      const double lo = at(bar.edges[k]), hi = at(bar.edges[k + 1]);
      v = choice.scale == LegendScale::kLinear ? 0.5 * (lo + hi) : std::sqrt(lo * hi);
    }
    // A band past the outermost labels by more than 0.4 of its length (its middle
    // beyond the edge label an end band has, its value known only from the fit);
    // a smooth bar's entry by more than 1.5 spacings.
    const double beyond = bar.smooth ? 1.5 * spacing : 0.4 * (bar.edges[k + 1] - bar.edges[k]);
    const std::string entry = (bar.smooth ? "entry " : "band ") + std::to_string(k + 1);
    if (std::isfinite(v) && !(std::abs(v) <= std::numeric_limits<float>::max()))
      return ": " + entry + "'s value is beyond single precision (about 3.4e38)";
    if ((v != 0 || choice.scale == LegendScale::kLogarithmic) &&
        std::abs(v) < std::numeric_limits<float>::min())
      return ": " + entry + "'s value is below single precision (about 1.2e-38)";
    if (!std::isfinite(v) || x < firstLabel - beyond || x > lastLabel + beyond)
      return ": " + entry + " lies beyond the labels and gets no value";
    values.push_back(v);
  }
  return {};
}

}  // namespace

LegendValues FitLegendValues(const std::vector<LegendLabel>& labels, const LegendBarLayout& bar) {
  LegendValues r;
  r.labels = static_cast<int>(labels.size());
  std::vector<std::string> texts;
  for (const LegendLabel& l : labels) texts.push_back(l.text);
  r.unit = SplitUnits(texts);
  std::vector<std::optional<double>> numbers = ParseLabelNumbers(texts);
  const std::string read = "read " + std::to_string(labels.size()) + " of the legend's numbers" +
                           (labels.empty() ? std::string() : " (" + ReadList(labels, numbers) + ")");
  LeaveOutUnprinted(texts, numbers);
  MendByFormat(labels, texts, numbers, r.mended);

  std::vector<Point> pts;
  for (std::size_t i = 0; i < labels.size(); ++i)
    if (numbers[i] && std::abs(*numbers[i]) <= std::numeric_limits<float>::max())
      pts.push_back({labels[i].position, *numbers[i], static_cast<int>(i), FormOf(texts[i]).unit});
  const int unread = r.labels - static_cast<int>(pts.size());
  const bool mayDrop = r.labels >= 5;
  if (pts.size() < 3 || unread > (mayDrop ? 1 : 0)) {
    r.message = read + TooFewReason(texts, numbers);
    return r;
  }
  if (bar.Entries() < 1 || (!bar.smooth && bar.edges.size() < 2)) {
    r.message = read + ": the bar has no entries";
    return r;
  }
  std::stable_sort(pts.begin(), pts.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
  const double spacing = MedianGap(pts);
  if (!(spacing >= 1.0)) {
    r.message = read + ": two labels at one place along the bar";
    return r;
  }
  // A quarter of the spacing at most; closer still on a long bar, where a label's
  // place is known to a pixel or two.
  const double tolerance = std::min(spacing / 4, std::max(2.0, spacing / 10));

  // Labels at every band edge: the bands' intervals, unless the labels follow
  // equal bands (linear, or logarithmic with exact ratios).
  const std::vector<double> intervals =
      bar.smooth || unread > 0 ? std::vector<double>{} : EdgeIntervals(pts, bar.edges);
  auto byIntervals = [&] {
    r.ok = true;
    r.intervals = true;
    r.onBands = true;
    r.values = intervals;
    r.low = pts.front().v;
    r.high = pts.back().v;
    for (const Point& p : pts) {
      const TextForm f = FormOf(texts[p.label]);
      r.decimals = std::max(r.decimals, f.decimals);
      r.exponent = r.exponent || f.exponent;
    }
    return r;
  };

  Choice choice = BestFit(pts, -1, tolerance);
  if (mayDrop && unread == 0) choice = LeaveOneOut(pts, tolerance, spacing, choice);
  if (!choice.found && !intervals.empty()) return byIntervals();
  if (!choice.found) {
    bool ordered = InOrder(pts, -1);
    for (int i = 0; mayDrop && unread == 0 && !ordered && i < static_cast<int>(pts.size()); ++i)
      ordered = InOrder(pts, i);
    r.message = read + (ordered ? ": they fit no linear or logarithmic scale along the bar"
                                : ": not in order along the bar");
    return r;
  }

  const BandFit bands =
      bar.smooth ? BandFit::kNotOnBands : RefitOnBands(pts, bar.edges, choice, mayDrop && unread == 0);
  // Every edge labelled and no one label at odds with equal steps (EdgeIntervals):
  // a fit that leaves one out, or one that the labels' rounding only allows, is
  // not what they say.
  const bool equalBands = bands == BandFit::kFitted && choice.skip < 0 &&
                          (choice.scale == LegendScale::kLinear || ExactRatios(pts, bar.edges, choice.line));
  if (!intervals.empty() && !equalBands) return byIntervals();
  if (bands == BandFit::kDisagrees) {
    r.message = read + ": they sit on the bar's band edges but disagree with its equal bands";
    return r;
  }
  if (bands == BandFit::kMiscounted) {
    r.message = read + ": they stand where the edges of other bands than the bar's " +
                std::to_string(bar.Entries()) + " would be (a band lost or one too many)";
    return r;
  }
  const bool onBands = bands == BandFit::kFitted;
  // The scale at a position along the bar.
  auto at = [&](double x) {
    const double u = onBands ? BandIndex(bar.edges, x) : x;
    return Unmodel(choice.scale, choice.line.a + choice.line.b * u);
  };

  for (int i = 0; i < static_cast<int>(pts.size()); ++i) {
    if (i == choice.skip) continue;
    const TextForm f = FormOf(texts[pts[i].label]);
    r.decimals = std::max(r.decimals, f.decimals);
    r.exponent = r.exponent || f.exponent;
  }
  const std::string beyond = EntryValues(pts, bar, choice, onBands, spacing, r.values);
  if (!beyond.empty()) {
    r.message = read + beyond;
    r.values.clear();
    return r;
  }
  r.ok = true;
  r.scale = choice.scale;
  r.onBands = onBands;
  const double start = bar.smooth ? bar.positions.front() : bar.edges.front();
  const double end = bar.smooth ? bar.positions.back() : bar.edges.back();
  r.low = at(start);
  r.high = at(end);
  if (choice.skip >= 0) {
    r.dropped = pts[choice.skip].label;
    r.droppedText = std::string(Trim(labels[r.dropped].text));
  } else if (unread == 1) {
    for (std::size_t i = 0; i < labels.size(); ++i)
      if (!numbers[i] || !(std::abs(*numbers[i]) <= std::numeric_limits<float>::max()))
        r.dropped = static_cast<int>(i), r.droppedText = std::string(Trim(labels[i].text));
  }
  return r;
}

}  // namespace zs
