#include "legend/LegendValues.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>

#include "base/NumberText.h"

namespace zs {

namespace {

constexpr std::string_view kUnicodeMinus = "\xE2\x88\x92";  // U+2212 in UTF-8

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// How a label's text is written, for the precision of the summary.
struct TextForm {
  int decimals = 0;
  bool exponent = false;
  double unit = 1;  // the value of one in the last printed digit
};

TextForm FormOf(std::string_view text) {
  TextForm f;
  const std::size_t sep = text.find_first_of(".,");
  const std::size_t exp = text.find_first_of("eE");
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

// Least squares of g(v) on x over the points but `skip`; the distances are along x.
Line FitLine(const std::vector<Point>& pts, LegendScale scale, int skip) {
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
    // Less what the label's printing may have rounded off ("100.2" for 100.25).
    const double rounding =
        std::abs(Model(scale, pts[i].v + 0.5 * pts[i].unit) - Model(scale, pts[i].v)) / std::abs(line.b);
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
// logarithmic only when clearly better than linear.
Choice BestFit(const std::vector<Point>& pts, int skip, double tolerance) {
  Choice c;
  if (!InOrder(pts, skip)) return c;
  bool positive = true;
  for (std::size_t i = 0; i < pts.size(); ++i)
    positive = positive && (static_cast<int>(i) == skip || pts[i].v > 0);
  const Line lin = FitLine(pts, LegendScale::kLinear, skip);
  const Line log = positive ? FitLine(pts, LegendScale::kLogarithmic, skip) : Line{};
  const bool linOk = lin.ok && lin.worst <= tolerance;
  const bool logOk = log.ok && log.worst <= tolerance;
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
        scale == LegendScale::kLinear ? 0.5 * p.unit : 0.5 * p.unit / (p.v * std::log(10.0));
    if (std::abs(Model(scale, p.v) - (line.a + line.b * p.x)) > rounding + 0.01 * std::abs(line.b))
      off.push_back(static_cast<int>(i));
  }
  return off;
}

enum class BandFit { kNotOnBands, kFitted, kDisagrees };

// The refit of a stepped bar against band indices, when every label sits at a
// band edge or middle (within an eighth of a band, which labels placed elsewhere
// seldom all do). Labels on the bands that disagree with equal bands beyond their
// rounding are misread (or the bands are not equal in value): refused unless one
// of five or more can be left out.
BandFit RefitOnBands(std::vector<Point> pts, const std::vector<double>& edges, Choice& choice, bool mayDrop) {
  for (Point& p : pts) {
    const double u = BandIndex(edges, p.x);
    const double snapped = std::round(2 * u) / 2;
    if (std::abs(u - snapped) > 0.125) return BandFit::kNotOnBands;
    p.x = snapped;
  }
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

// The decimals that the labels read surely share (those with a separator, the
// most common count), 0 when none has a separator or one has an exponent.
int SharedDecimals(const std::vector<std::string>& texts, const std::vector<std::optional<double>>& numbers) {
  std::vector<int> count(20, 0);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (!numbers[i]) continue;
    const TextForm f = FormOf(texts[i]);
    if (f.exponent) return 0;
    if (f.decimals > 0 && f.decimals < 20) ++count[f.decimals];
  }
  const auto most = std::max_element(count.begin(), count.end());
  return *most >= 2 ? static_cast<int>(most - count.begin()) : 0;
}

// `text` (a sign, then digits only) with the separator put `decimals` digits from
// its end; empty when it is not such a text or has no digit before that place.
std::string WithPoint(std::string_view text, int decimals, char separator) {
  std::string s(Trim(text));
  while (!s.empty() && s.back() == '?') s.pop_back();
  const std::size_t digits =
      s.find_first_not_of("+-") == std::string::npos ? s.size() : s.find_first_not_of("+-");
  if (digits > 1 || s.size() - digits <= static_cast<std::size_t>(decimals)) return {};
  if (!std::all_of(s.begin() + static_cast<std::ptrdiff_t>(digits), s.end(), IsDigit)) return {};
  s.insert(s.size() - static_cast<std::size_t>(decimals), 1, separator);
  return s;
}

// Mends the readings that the shared format and the others' progression settle
// (FitLegendValues): the fit of the labels read surely in that format, then each
// other label's text with the point put in, or a doubtful one's guess as read,
// taken when the fit puts it at the label's place.
void MendByFormat(const std::vector<LegendLabel>& labels, std::vector<std::string>& texts,
                  std::vector<std::optional<double>>& numbers, std::vector<std::string>& mended) {
  const int decimals = SharedDecimals(texts, numbers);
  if (decimals == 0) return;
  bool comma = false;
  for (const std::string& t : texts)
    comma = comma || (t.find(',') != std::string::npos && t.find('.') == std::string::npos);
  const char separator = comma ? ',' : '.';
  std::vector<Point> fixed;
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (numbers[i] && FormOf(texts[i]).decimals == decimals)
      fixed.push_back({labels[i].position, *numbers[i], static_cast<int>(i), FormOf(texts[i]).unit});
  if (fixed.size() < 2) return;
  std::stable_sort(fixed.begin(), fixed.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
  std::vector<Point> all;
  for (const LegendLabel& l : labels) all.push_back({l.position, 0, 0, 1});
  std::stable_sort(all.begin(), all.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
  const double spacing = MedianGap(all);
  if (!(spacing >= 1.0)) return;
  const double tolerance = std::min(spacing / 4, std::max(2.0, spacing / 10));
  const Choice fit = BestFit(fixed, -1, tolerance);
  if (!fit.found) return;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (numbers[i] && FormOf(texts[i]).decimals == decimals) continue;
    const std::string& read = numbers[i] ? texts[i] : labels[i].guess;
    if (read.empty()) continue;
    std::vector<std::string> candidates{WithPoint(read, decimals, separator)};
    if (!numbers[i] && FormOf(read).decimals == decimals) candidates.push_back(read);
    for (const std::string& c : candidates) {
      const std::optional<double> v = c.empty() ? std::nullopt : ParseLabelNumber(c, comma);
      if (!v) continue;
      const double place = (Model(fit.scale, *v) - fit.line.a) / fit.line.b;
      if (!(std::abs(place - labels[i].position) <= tolerance)) continue;
      mended.push_back(std::string(Trim(read)) + " as " + c);
      texts[i] = c;
      numbers[i] = v;
      break;
    }
  }
}

}  // namespace

std::optional<double> ParseLabelNumber(std::string_view text, bool decimalComma) {
  text = Trim(text);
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

LegendValues FitLegendValues(const std::vector<LegendLabel>& labels, const LegendBarLayout& bar) {
  LegendValues r;
  r.labels = static_cast<int>(labels.size());
  std::vector<std::string> texts;
  for (const LegendLabel& l : labels) texts.push_back(l.text);
  std::vector<std::optional<double>> numbers = ParseLabelNumbers(texts);
  const std::string read = "read " + std::to_string(labels.size()) + " of the legend's numbers" +
                           (labels.empty() ? std::string() : " (" + ReadList(labels, numbers) + ")");
  MendByFormat(labels, texts, numbers, r.mended);

  std::vector<Point> pts;
  for (std::size_t i = 0; i < labels.size(); ++i)
    if (numbers[i])
      pts.push_back({labels[i].position, *numbers[i], static_cast<int>(i), FormOf(texts[i]).unit});
  const int unread = r.labels - static_cast<int>(pts.size());
  const bool mayDrop = r.labels >= 5;
  if (pts.size() < 2 || unread > (mayDrop ? 1 : 0)) {
    r.message = read + ": not enough to trust";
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

  Choice choice = BestFit(pts, -1, tolerance);
  if (mayDrop && unread == 0) {
    // Leave each label out in turn: a misread one stands out once the rest agree.
    Choice best;
    for (int i = 0; i < static_cast<int>(pts.size()); ++i) {
      const Choice c = BestFit(pts, i, tolerance);
      if (c.found && (!best.found || c.line.worst < best.line.worst)) best = c;
    }
    if (best.found && (!choice.found || best.line.worst * 4 < choice.line.worst)) {
      // NaN for a number <= 0 on a logarithmic bar: that one is misread too.
      const double off =
          std::abs(pts[best.skip].x - (Model(best.scale, pts[best.skip].v) - best.line.a) / best.line.b);
      if (!choice.found || !(off <= 0.1 * spacing)) choice = best;
    }
  }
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
  if (bands == BandFit::kDisagrees) {
    r.message = read + ": they sit on the bar's band edges but disagree with its equal bands";
    return r;
  }
  const bool onBands = bands == BandFit::kFitted;
  // The scale at a position along the bar.
  auto at = [&](double x) {
    const double u = onBands ? BandIndex(bar.edges, x) : x;
    return Unmodel(choice.scale, choice.line.a + choice.line.b * u);
  };

  double firstLabel = std::numeric_limits<double>::max(), lastLabel = std::numeric_limits<double>::lowest();
  for (int i = 0; i < static_cast<int>(pts.size()); ++i) {
    if (i == choice.skip) continue;
    firstLabel = std::min(firstLabel, pts[i].x);
    lastLabel = std::max(lastLabel, pts[i].x);
    const TextForm f = FormOf(texts[pts[i].label]);
    r.decimals = std::max(r.decimals, f.decimals);
    r.exponent = r.exponent || f.exponent;
  }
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
    if (!std::isfinite(v) || x < firstLabel - 1.5 * spacing || x > lastLabel + 1.5 * spacing) {
      r.message = read + ": " + (bar.smooth ? "entry " : "band ") + std::to_string(k + 1) +
                  " lies beyond the labels and gets no value";
      r.values.clear();
      return r;
    }
    r.values.push_back(v);
  }
  r.ok = true;
  r.scale = choice.scale;
  const double start = bar.smooth ? bar.positions.front() : bar.edges.front();
  const double end = bar.smooth ? bar.positions.back() : bar.edges.back();
  r.low = at(start);
  r.high = at(end);
  if (choice.skip >= 0) {
    r.dropped = pts[choice.skip].label;
    r.droppedText = std::string(Trim(labels[r.dropped].text));
  } else if (unread == 1) {
    for (std::size_t i = 0; i < labels.size(); ++i)
      if (!numbers[i]) r.dropped = static_cast<int>(i), r.droppedText = std::string(Trim(labels[i].text));
  }
  return r;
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
  s += fit.scale == LegendScale::kLinear ? ", linear, " : ", logarithmic, ";
  s += std::to_string(fit.labels) + (fit.labels == 1 ? " label read" : " labels read");
  if (fit.dropped >= 0) s += ", left out " + fit.droppedText;
  for (const std::string& m : fit.mended) s += ", " + m;
  return s;
}

}  // namespace zs
