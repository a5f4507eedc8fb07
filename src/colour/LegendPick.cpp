#include "colour/LegendPick.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>

#include "colour/Ciede2000.h"

namespace zs {

namespace {

constexpr int kBandHalf = 2;  // the band is 5 pixels wide across the line
constexpr int kBand = 2 * kBandHalf + 1;
constexpr int kStepWindow = 3;       // samples on either side of a step candidate
constexpr double kMergeDelta = 3.0;  // runs closer than this are one colour (JPEG noise)
constexpr double kStepDelta = 1.5;   // weakest step between two cells
constexpr double kGreyChroma = 8.0;  // below this a run counts as black, white or grey
constexpr double kFlatRun = 6.0;     // a cell's two halves differ by less than this
constexpr double kCellMin = 0.6;     // a cell's length against the median cell
constexpr double kCellMax = 1.5;
constexpr double kCellEdge = 0.15;             // the share of a cell at either end left out of its colour
constexpr double kMinCellLength = 2.8;         // shortest cell in pixels (3, give or take the ends)
constexpr int kMinBar = 8;                     // shortest bar in pixels
constexpr int kMinReach = 20;                  // pixels searched past each end of the drag at least
constexpr double kEndChroma = 6.0;             // the frame and the background are black, grey or white:
constexpr double kFrameLightness = 40.0;       // darker than this,
constexpr double kBackgroundLightness = 96.0;  // or lighter than this
constexpr double kBackgroundChroma = 15.0;     // JPEG tints the white beside a bar up to this
constexpr double kWhitishLightness = 92.0;     // and darkens it down to this
constexpr int kFrameRun = 24;                  // a dark stretch this long ends the bar like the background
constexpr int kBackgroundRun = 4;              // a white stretch this long is the background
constexpr int kFrameWidth = 2;                 // the frame's pixels at an end of the bar
constexpr int kEdgeWidth = 5;                  // the pixels JPEG blurs at an end of the bar
constexpr int kEndSkip = 5;                    // pixels at a smooth JPEG bar's end that it smears
constexpr int kEndSearch = 10;
constexpr double kRelocateDelta = 6.0;  // an end cell's pixel lies this close to its colour
constexpr int kRelocateReach = 4;    // within this many pixels of the end                 // pixels searched
                                     // past a bar's end for the background
constexpr double kEdgeDelta = 12.0;  // an end pixel this far from the bar two pixels in is its edge
constexpr double kPureShare = 0.9;   // an edge pixel holds less of the bar's colour than this
constexpr double kPeriodic = 1.6;    // a stepped bar's steps are this much stronger than its cells' middles
constexpr double kFlatShare = 0.5;
constexpr double kCrispFlat = 3.0;  // nor by more than this in a crisp picture,
constexpr double kNoisyFlat =
    8.0;  // or this in a JPEG  // a flat cell's middle changes less than this share of its steps
constexpr int kUnevenCells = 2;    // cells of a bar of 8 or more that JPEG may leave uneven
constexpr double kSameCell = 1.0;  // neighbouring cells differ by more than this
constexpr double kSmoothDelta =
    0.25;                      // a smooth bar's polyline keeps this close to its colours (well within 1)
constexpr int kNoisyMean = 6;  // a smooth JPEG bar's colour: the mean of the band's medians over 13 steps
constexpr double kIsolatedStep = 4.0;  // a step from pixel to pixel that no smooth bar makes
constexpr double kStill = 0.25;        // beside a pixel that changes less than this share of it

struct Line {
  double x0 = 0, y0 = 0;  // the drag's start
  double dx = 0, dy = 0;  // unit direction
  int length = 0;         // rounded length in pixels
  int reach = 0;          // samples taken before the drag's start
  // The picture point of sample `s` (a fraction between samples lies between them).
  PicturePoint At(double s) const { return {x0 + (s - reach) * dx, y0 + (s - reach) * dy}; }
};

struct Rgb {
  double r = 0, g = 0, b = 0;
};

Rgb RgbOf(TColor c) { return {double(RedOf(c)), double(GreenOf(c)), double(BlueOf(c))}; }

TColor ColourOf(const Rgb& c) {
  auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); };
  return MakeColor(byte(c.r), byte(c.g), byte(c.b));
}

Rgb Mix(const Rgb& a, const Rgb& b, double t) {
  return {a.r + t * (b.r - a.r), a.g + t * (b.g - a.g), a.b + t * (b.b - a.b)};
}

double DeltaE(TColor a, TColor b) { return DeltaE2000(SrgbToLab(a), SrgbToLab(b)); }

// Per-channel median of colours[begin, end).
TColor MedianColour(const std::vector<TColor>& colours, int begin, int end) {
  std::vector<int> r, g, b;
  const int n = end - begin;
  r.reserve(n);
  g.reserve(n);
  b.reserve(n);
  for (int i = begin; i < end; ++i) {
    r.push_back(RedOf(colours[i]));
    g.push_back(GreenOf(colours[i]));
    b.push_back(BlueOf(colours[i]));
  }
  auto median = [](std::vector<int>& v) {
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
  };
  return MakeColor(median(r), median(g), median(b));
}

// One colour per pixel step along the line, `count` steps from `line.reach`
// steps before its start: the per-channel median of the 5 pixels across the line
// there. `pixels` gets those 5 pixels of every step, in order.
std::vector<TColor> SampleLine(const PictureBuffer& picture, const Line& line, int count,
                               std::vector<TColor>& pixels) {
  std::vector<TColor> samples(static_cast<std::size_t>(count));
  std::vector<TColor> band(kBand);
  const double nx = -line.dy, ny = line.dx;
  for (int i = 0; i < count; ++i) {
    const PicturePoint p = line.At(i);
    for (int o = -kBandHalf; o <= kBandHalf; ++o)
      band[o + kBandHalf] = picture.ReadPixel(static_cast<int>(std::lround(p.x + o * nx)),
                                              static_cast<int>(std::lround(p.y + o * ny)));
    samples[i] = MedianColour(band, 0, kBand);
    pixels.insert(pixels.end(), band.begin(), band.end());
  }
  return samples;
}

// ---- Counting the runs between colour steps, for a refusal's message ----

struct Run {
  int begin = 0;  // sample indices, end exclusive
  int end = 0;
  TColor colour = 0;       // median of the middle half
  bool truncated = false;  // touches an end of the sampled stretch
  bool grey = false;
  bool flat = true;
  int Length() const { return end - begin; }
};

void Describe(Run& run, const std::vector<TColor>& samples) {
  const int n = run.Length();
  const int b = n >= 4 ? run.begin + n / 4 : run.begin;
  const int e = n >= 4 ? run.end - n / 4 : run.end;
  run.colour = MedianColour(samples, b, e);
  const LabColor lab = SrgbToLab(run.colour);
  run.grey = std::hypot(lab.a, lab.b) < kGreyChroma;
  run.flat = true;
  if (e - b >= 4) {
    const int mid = (b + e) / 2;
    run.flat = DeltaE(MedianColour(samples, b, mid), MedianColour(samples, mid, e)) < kFlatRun;
  }
}

// The runs between colour steps: a step is where the medians of the kStepWindow
// samples on either side differ most within its neighbourhood, by kStepDelta at least.
std::vector<Run> FindRuns(const std::vector<TColor>& samples) {
  const int n = static_cast<int>(samples.size());
  const int w = kStepWindow;
  std::vector<double> strength(static_cast<std::size_t>(n), 0.0);
  for (int i = w; i + w <= n; ++i)
    strength[i] = DeltaE(MedianColour(samples, i - w, i), MedianColour(samples, i, i + w));
  // A crisp step gives a plateau w wide: keep the middle of each run of maxima.
  std::vector<int> steps;
  int groupStart = -1, groupEnd = -1;
  auto closeGroup = [&] {
    if (groupStart >= 0) steps.push_back((groupStart + groupEnd + 1) / 2);
    groupStart = -1;
  };
  for (int i = w; i + w <= n; ++i) {
    bool peak = strength[i] >= kStepDelta;
    for (int j = std::max(0, i - (w - 1)); peak && j <= std::min(n - 1, i + (w - 1)); ++j)
      if (strength[j] > strength[i]) peak = false;
    if (!peak) {
      closeGroup();
      continue;
    }
    if (groupStart >= 0 && i > groupEnd + 1) closeGroup();
    if (groupStart < 0) groupStart = i;
    groupEnd = i;
  }
  closeGroup();

  std::vector<Run> runs;
  int begin = 0;
  steps.push_back(n);
  for (int s : steps) {
    if (s <= begin) continue;
    Run r;
    r.begin = begin;
    r.end = s;
    r.truncated = begin == 0 || s == n;
    Describe(r, samples);
    runs.push_back(r);
    begin = s;
  }
  return runs;
}

// Drops the anti-aliased edges between cells, the bar's thin frame and the pieces
// JPEG noise breaks a cell into: each run shorter than `shortest` joins the
// neighbour nearest in colour, the shortest first.
std::vector<Run> AbsorbShort(std::vector<Run> runs, const std::vector<TColor>& samples, double shortest) {
  for (;;) {
    int victim = -1;
    for (int i = 0; i < static_cast<int>(runs.size()); ++i)
      if (!runs[i].truncated && runs[i].Length() < shortest &&
          (victim < 0 || runs[i].Length() < runs[victim].Length()))
        victim = i;
    if (victim < 0 || runs.size() < 2) break;
    const int n = static_cast<int>(runs.size());
    int into = victim == 0 ? 1 : victim == n - 1 ? n - 2 : -1;
    if (into < 0)
      into = DeltaE(runs[victim].colour, runs[victim - 1].colour) <=
                     DeltaE(runs[victim].colour, runs[victim + 1].colour)
                 ? victim - 1
                 : victim + 1;
    Run& keep = runs[into];
    keep.begin = std::min(keep.begin, runs[victim].begin);
    keep.end = std::max(keep.end, runs[victim].end);
    Describe(keep, samples);
    runs.erase(runs.begin() + victim);
  }
  return runs;
}

int MedianLength(const std::vector<Run>& runs, int begin, int end) {
  std::vector<int> v;
  for (int i = begin; i < end; ++i) v.push_back(runs[i].Length());
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

bool CellLike(const Run& r, int median) {
  return !r.truncated && r.flat && r.Length() >= 3 && r.Length() >= kCellMin * median &&
         r.Length() <= kCellMax * median;
}

// The longest chain of runs of about one length between colour steps, grey ones
// at its ends left out.
int CountCells(const std::vector<TColor>& samples) {
  const std::vector<Run> runs = AbsorbShort(FindRuns(samples), samples, 3.0);
  const int count = static_cast<int>(runs.size());
  int found = 0;
  for (int s = 0; s < count; ++s) {
    int e = s;
    while (e < count && CellLike(runs[e], MedianLength(runs, s, e + 1))) ++e;
    int b = s;
    while (b < e && runs[b].grey) ++b;
    while (e > b && runs[e - 1].grey) --e;
    found = std::max(found, e - b);
  }
  return found;
}

// ---- The bar's extent ----

// Where the bar stops: the frame's black or dark grey, or the white background.
bool Background(const LabColor& lab) {
  return std::hypot(lab.a, lab.b) < kEndChroma && lab.L > kBackgroundLightness;
}
// The white beside the bar as JPEG tints it.
bool Whitish(const LabColor& lab) {
  return std::hypot(lab.a, lab.b) < kBackgroundChroma && lab.L > kWhitishLightness;
}
bool FrameLike(const LabColor& lab) {
  return std::hypot(lab.a, lab.b) < kEndChroma && lab.L < kFrameLightness;
}

// Whether the bar has stopped at sample i, going in direction step: a white
// stretch kBackgroundRun pixels long (a smooth bar may pass near white), or a dark
// one kFrameRun pixels long (a thin frame is passed, as a bar may start in black).
bool EndsBar(const std::vector<LabColor>& lab, int i, int step) {
  auto stretch = [&](int length, bool (*is)(const LabColor&)) {
    for (int k = 0; k < length; ++k) {
      const int j = i + k * step;
      if (j < 0 || j >= static_cast<int>(lab.size())) return k > 0;
      if (!is(lab[j])) return false;
    }
    return true;
  };
  return stretch(kBackgroundRun, Background) || stretch(kFrameRun, FrameLike);
}

// A pixel `p` split into the bar's colour `c`, black and the background's colour
// (least squares in RGB, which is how a renderer blends them); without a
// background to tell apart, into the bar's colour and black.
struct Shares {
  double bar = 0, dark = 0;
};

Shares Split(const Rgb& p, const Rgb& c, const std::optional<Rgb>& background) {
  const Rgb w = background.value_or(Rgb{});
  const double cc = c.r * c.r + c.g * c.g + c.b * c.b, ww = w.r * w.r + w.g * w.g + w.b * w.b;
  const double cw = c.r * w.r + c.g * w.g + c.b * w.b;
  const double pc = p.r * c.r + p.g * c.g + p.b * c.b, pw = p.r * w.r + p.g * w.g + p.b * w.b;
  const double det = cc * ww - cw * cw;
  double a = 0, b = 0;
  if (background && det > 1e-3 * cc * ww) {
    a = (pc * ww - pw * cw) / det;
    b = (pw * cc - pc * cw) / det;
  } else if (cc > 0) {
    a = pc / cc;
  }
  a = std::clamp(a, 0.0, 1.0);
  b = std::clamp(b, 0.0, 1.0 - a);
  return {a, background ? 1.0 - a - b : 0.0};
}

struct BarSpan {
  bool ok = false;
  bool speckled = false;  // the background is JPEG's, not one colour
  int first = 0;          // the bar's first and last sample inside its blurred ends
  int last = 0;
};

// The bar that runs through the drag's middle, out to where it stops on each
// side, without the white that JPEG tints, the frame (up to kFrameWidth pixels)
// and the blurred edge: pixels whose colour breaks off from the bar's or lies far
// from it two pixels further in.
BarSpan FindBarSpan(const std::vector<TColor>& samples, const std::vector<LabColor>& lab, int dragBegin,
                    int dragEnd) {
  BarSpan span;
  const int n = static_cast<int>(samples.size());
  const int middle = (dragBegin + dragEnd) / 2;
  if (EndsBar(lab, middle, 1) || EndsBar(lab, middle, -1)) return span;
  int first = middle;
  while (first > 0 && !EndsBar(lab, first - 1, -1)) --first;
  int last = middle;
  while (last + 1 < n && !EndsBar(lab, last + 1, 1)) ++last;
  if (first == 0 || last == n - 1) return span;  // no end within reach
  // A crisp picture's background is one colour; JPEG speckles it, and blurs the
  // frame into the bar further than anti-aliasing does.
  for (int i = 0; i < n && !span.speckled; ++i)
    if ((i < first || i > last) && Whitish(lab[i]) && samples[i] != clWhite) span.speckled = true;
  const int edgeWidth = span.speckled ? kEdgeWidth : 1;
  auto trimOuter = [&](int& end, int inward) {
    while (last - first > kMinBar && Whitish(lab[end])) end += inward;
    for (int frame = 0; frame < kFrameWidth && last - first > kMinBar && FrameLike(lab[end]); ++frame)
      end += inward;
  };
  auto trimEdge = [&](int& end, int inward) {
    for (int edge = 0; edge < edgeWidth && last - first > kMinBar; ++edge) {
      const double out = DeltaE2000(lab[end], lab[end + inward]);
      const double in = DeltaE2000(lab[end + inward], lab[end + 2 * inward]);
      const bool blend = out > 2 * in + 1;  // the bar's colour breaks off at this pixel
      if (!Whitish(lab[end]) && !blend && DeltaE2000(lab[end], lab[end + 2 * inward]) <= kEdgeDelta) break;
      end += inward;
    }
  };
  // Then the pixels that hold less than kPureShare of the bar's colour next to
  // them, beside black and the white: the frame's and the background's blend
  // with the bar.
  auto trimBlend = [&](int& end, int inward) {
    for (int k = 0; k < kFrameWidth + 1 && last - first > kMinBar; ++k) {
      // The bar's colour next to it: the next pixel's when the next two are one
      // colour, else carried on through them; a grey pixel (black and white) is
      // also held against the next pixel's colour.
      const Rgb p = RgbOf(samples[end]), in1 = RgbOf(samples[end + inward]);
      const Rgb white{255, 255, 255};
      const bool flat = DeltaE2000(lab[end + inward], lab[end + 2 * inward]) < kMergeDelta;
      double share = Split(p, flat ? in1 : Mix(RgbOf(samples[end + 2 * inward]), in1, 2.0), white).bar;
      if (std::hypot(lab[end].a, lab[end].b) < kEndChroma) share = std::min(share, Split(p, in1, white).bar);
      if (share >= kPureShare) break;
      end += inward;
    }
  };
  trimOuter(first, 1);
  trimOuter(last, -1);
  if (!span.speckled) {
    trimBlend(first, 1);
    trimBlend(last, -1);
  }
  trimEdge(first, 1);
  trimEdge(last, -1);
  span.first = first;
  span.last = last;
  span.ok = last - first >= kMinBar;
  return span;
}

// Where the bar ends past sample `inner`, a pixel of its own colour, going `step`
// (+1 or -1): past `inner`'s edge by the bar's shares of the pixels out to the
// background summed, plus half the black's, a frame drawn over the bar's edge
// covering half of it.
double LocateEnd(const std::vector<TColor>& samples, const std::vector<LabColor>& lab, int inner, int step,
                 const std::function<Rgb(double)>& barColour) {
  const int n = static_cast<int>(samples.size());
  auto inside = [n](int i) { return i >= 0 && i < n; };
  int out = inner + step;
  for (int k = 0; k < kEndSearch && inside(out + step) && !Whitish(lab[out]); ++k) out += step;
  std::optional<Rgb> background;
  if (Whitish(lab[out])) {
    std::vector<TColor> around;
    for (int k = 0; k < 3 && inside(out + k * step); ++k) around.push_back(samples[out + k * step]);
    background = RgbOf(MedianColour(around, 0, static_cast<int>(around.size())));
  }
  double bar = 0, dark = 0;
  for (int t = inner + step; t != out + 2 * step && inside(t); t += step) {
    const Shares shares = Split(RgbOf(samples[t]), barColour(t), background);
    bar += shares.bar;
    dark += shares.dark;
  }
  return inner + step * (0.5 + bar + dark / 2);
}

// ---- A stepped bar ----

// The step strength at each split i (between samples i - 1 and i) for windows of
// 1, 2 and 3 steps: the colour difference of the band's medians over the windows
// on either side.
using Strengths = std::array<std::vector<double>, kStepWindow + 1>;

Strengths StepStrengths(const std::vector<TColor>& pixels) {
  const int n = static_cast<int>(pixels.size()) / kBand;
  Strengths s;
  for (int w = 1; w <= kStepWindow; ++w) {
    s[w].assign(static_cast<std::size_t>(n + 1), 0.0);
    for (int i = w; i + w <= n; ++i)
      s[w][i] = DeltaE(MedianColour(pixels, (i - w) * kBand, i * kBand),
                       MedianColour(pixels, i * kBand, (i + w) * kBand));
  }
  return s;
}

int WindowFor(double cell) { return cell >= 7 ? 3 : cell >= 5 ? 2 : 1; }

// The split nearest to position `at` (in samples) with the strongest step within
// `tolerance` of it.
int StrongestSplit(const std::vector<double>& strength, double at, double tolerance) {
  int best = -1;
  const int n = static_cast<int>(strength.size());
  for (int i = static_cast<int>(std::ceil(at + 0.5 - tolerance)); i <= at + 0.5 + tolerance; ++i)
    if (i >= 0 && i < n && (best < 0 || strength[i] > strength[best])) best = i;
  return best;
}

// A cell's colour from the band's pixels over [from, to] (samples, inclusive).
TColor CellColour(const std::vector<TColor>& pixels, int from, int to) {
  return MedianColour(pixels, from * kBand, (to + 1) * kBand);
}

// The samples of a cell from b to e that its colour is read from: its middle
// 70 %, at least one.
std::pair<int, int> CellMiddle(double b, double e) {
  const double margin = std::max(kCellEdge * (e - b), std::min(1.0, (e - b - 1) / 2));
  int from = static_cast<int>(std::ceil(b + margin)), to = static_cast<int>(std::floor(e - margin));
  if (to < from) from = to = static_cast<int>(std::lround((b + e) / 2));
  return {from, to};
}

// How well `cells` cells of one length between the ends fit the bar: none when
// a boundary has no step, the steps are not kPeriodic times the change at the
// cells' middles, or a cell's two halves differ by kFlatShare of the
// step to its nearer neighbour (a cell of another count's bar holds a step) or
// kCrispFlat (kNoisyFlat),
// beyond what noise explains (a JPEG's `noisy` picture: a quarter of the cells
// uneven, an eighth of the steps weak; else 2 uneven cells of 8 or more); else
// the steps' mean against the halves' difference.
std::optional<double> LatticeScore(const std::vector<TColor>& pixels, const Strengths& s, double start,
                                   double end, int cells, bool noisy) {
  const double cell = (end - start) / cells;
  if (cell < kMinCellLength) return std::nullopt;
  const std::vector<double>& strength = s[WindowFor(cell)];
  const double tolerance = cell >= 4 ? 1.0 : 0.5;
  int weak = 0;
  double steps = 0, between = 0;
  for (int k = 1; k < cells; ++k) {
    const int i = StrongestSplit(strength, start + k * cell, tolerance);
    const double step = i < 0 ? 0 : strength[i];
    if (step < kStepDelta && ++weak > (noisy ? cells / 8 : 0)) return std::nullopt;
    steps += step;
  }
  for (int k = 0; k < cells; ++k) {
    const int i = StrongestSplit(strength, start + (k + 0.5) * cell, 0.5);
    between += i < 0 ? 0 : strength[i];
  }
  // A smooth bar changes as much between the boundaries as across them.
  if (steps / (cells - 1) < kPeriodic * between / cells) return std::nullopt;
  std::vector<TColor> colours;
  for (int k = 0; k < cells; ++k) {
    const auto [from, to] = CellMiddle(start + k * cell, start + (k + 1) * cell);
    colours.push_back(CellColour(pixels, from, to));
  }
  int uneven = 0;
  double halves = 0;
  for (int k = 0; k < cells; ++k) {
    const auto [from, to] = CellMiddle(start + k * cell, start + (k + 1) * cell);
    if (to <= from) continue;
    const int mid = (from + to + 1) / 2;
    const double inner = DeltaE(CellColour(pixels, from, mid - 1), CellColour(pixels, mid, to));
    double local = 1e9;
    if (k > 0) local = std::min(local, DeltaE(colours[k], colours[k - 1]));
    if (k + 1 < cells) local = std::min(local, DeltaE(colours[k], colours[k + 1]));
    if ((inner > kFlatShare * local || inner > (noisy ? kNoisyFlat : kCrispFlat)) &&
        ++uneven > (noisy        ? cells / 4
                    : cells >= 8 ? kUnevenCells
                                 : 0))
      return std::nullopt;
    halves += inner;
  }
  return (steps / (cells - 1)) / (halves / cells + 0.25);
}

struct Cells {
  std::vector<double> edges;  // in samples, cells + 1 of them
  std::vector<TColor> colours;
};

// The bar's cells: the count whose boundaries fit the steps best, each inner
// edge where its step's change is centred, each colour the median of the band's
// pixels over the cell's middle 70 %. None when no count fits or two neighbours
// are one colour.
std::optional<Cells> ReadCells(const std::vector<TColor>& pixels, const Strengths& s, double start,
                               double end, bool noisy) {
  int best = 0;
  double bestScore = 0;
  for (int cells = kMinLegendEntries; cells <= kMaxLegendEntries; ++cells)
    if (const auto score = LatticeScore(pixels, s, start, end, cells, noisy); score && *score > bestScore) {
      best = cells;
      bestScore = *score;
    }
  if (best == 0) return std::nullopt;
  const double cell = (end - start) / best;
  Cells read;
  read.edges.push_back(start);
  const int reach = cell >= 5 ? 2 : cell >= 4 ? 1 : 0;
  for (int k = 1; k < best; ++k) {
    const int i = StrongestSplit(s[WindowFor(cell)], start + k * cell, cell >= 4 ? 1.0 : 0.5);
    double sum = 0, weighted = 0;
    for (int j = std::max(1, i - reach); j <= std::min(i + reach, static_cast<int>(s[1].size()) - 1); ++j) {
      sum += s[1][j];
      weighted += s[1][j] * (j - 0.5);
    }
    read.edges.push_back(sum > 0 ? weighted / sum : i - 0.5);
  }
  // The cells are of one length: the inner edges on the straight line fitted to
  // where their steps were found, which evens out JPEG's shifts.
  if (best >= 3) {
    const int m = best - 1;
    double sk = 0, skk = 0, se = 0, ske = 0;
    for (int k = 1; k <= m; ++k) {
      sk += k;
      skk += double(k) * k;
      se += read.edges[k];
      ske += k * read.edges[k];
    }
    const double slope = (m * ske - sk * se) / (m * skk - sk * sk), offset = (se - slope * sk) / m;
    for (int k = 1; k <= m; ++k) read.edges[k] = offset + slope * k;
  }
  read.edges.push_back(end);
  for (int k = 0; k < best; ++k) {
    const auto [from, to] = CellMiddle(read.edges[k], read.edges[k + 1]);
    read.colours.push_back(CellColour(pixels, from, to));
    if (k > 0 && DeltaE(read.colours[k - 1], read.colours[k]) < kSameCell) return std::nullopt;
  }
  return read;
}

// Whether the bar shows steps: pixels whose change to the next is a quarter of
// a step of kIsolatedStep or more beside them, at two places at least and one
// in 50 pixels. A smooth bar changes from pixel to pixel by about as much as
// beside, and never by that much at once (a colour map's neighbouring colours
// lie closer).
bool ShowsSteps(const Strengths& s, int first, int last) {
  const std::vector<double>& d = s[1];
  int count = 0;
  for (int i = first + 2; i + 1 <= last; ++i) {
    const double beside = std::max(d[i - 1], d[i + 1]);
    if (beside >= kIsolatedStep && d[i] < kStill * beside) ++count;
  }
  return count >= std::max(2, (last - first) / 50);
}

// ---- A smooth bar ----

// A smooth bar's colour at any place between and just past its pixels: inside,
// the mean of the band's medians over a few steps, linear between samples; past either end, the
// straight line fitted per channel to the colours next to it.
class SmoothProfile {
 public:
  SmoothProfile(const std::vector<TColor>& samples, int first, int last, bool noisy)
      : first_(first), last_(last) {
    // Over the steps between the renderer's neighbouring colours (a colour map's
    // 256 entries on a longer bar), and further on a JPEG.
    const int reach = std::max(noisy ? kNoisyMean : 1, (last - first) / 256 + 1);
    for (int t = first; t <= last; ++t) {
      const int h = std::min({reach, t - first, last - t});
      Rgb sum;
      for (int i = t - h; i <= t + h; ++i)
        sum = {sum.r + RedOf(samples[i]), sum.g + GreenOf(samples[i]), sum.b + BlueOf(samples[i])};
      const double count = 2 * h + 1;
      rgb_.push_back({sum.r / count, sum.g / count, sum.b / count});
      lab_.push_back(SrgbToLab(rgb_.back().r, rgb_.back().g, rgb_.back().b));
    }
    // JPEG smears the frame's dark into the bar's last few pixels: there the
    // colour is the line fitted further in.
    const int span = std::clamp((last - first) / 8, 3, 12);
    skip_ = noisy ? std::min(kEndSkip, (last - first) / 8) : 0;
    startFit_ = Fit(skip_, skip_ + span);
    endFit_ = Fit(last - first - skip_ - span + 1, last - first - skip_ + 1);
  }
  // The samples read from the band, the fitted ends left out.
  int First() const { return first_ + skip_; }
  int Last() const { return last_ - skip_; }
  const LabColor& LabAt(int t) const { return lab_[t - first_]; }
  Rgb At(double t) const {
    if (t < first_ + skip_) return Along(startFit_, t - first_);
    if (t > last_ - skip_) return Along(endFit_, t - first_);
    const int i = std::min(static_cast<int>(t) - first_, last_ - first_ - 1);
    return Mix(rgb_[i], rgb_[i + 1], t - first_ - i);
  }

 private:
  struct LineFit {
    Rgb offset, slope;
  };
  static Rgb Along(const LineFit& f, double t) {
    return {f.offset.r + t * f.slope.r, f.offset.g + t * f.slope.g, f.offset.b + t * f.slope.b};
  }
  LineFit Fit(int from, int to) const {
    const int n = to - from;
    double st = 0, stt = 0;
    Rgb sv, stv;
    for (int i = from; i < to; ++i) {
      st += i;
      stt += double(i) * i;
      sv = {sv.r + rgb_[i].r, sv.g + rgb_[i].g, sv.b + rgb_[i].b};
      stv = {stv.r + i * rgb_[i].r, stv.g + i * rgb_[i].g, stv.b + i * rgb_[i].b};
    }
    const double d = n * stt - st * st;
    auto slope = [&](double v, double tv) { return d != 0 ? (n * tv - st * v) / d : 0.0; };
    LineFit f;
    f.slope = {slope(sv.r, stv.r), slope(sv.g, stv.g), slope(sv.b, stv.b)};
    f.offset = {(sv.r - f.slope.r * st) / n, (sv.g - f.slope.g * st) / n, (sv.b - f.slope.b * st) / n};
    return f;
  }

  int first_, last_;
  int skip_ = 0;  // samples at either end read from the fitted line
  std::vector<Rgb> rgb_;
  std::vector<LabColor> lab_;
  LineFit startFit_, endFit_;
};

// `count` entries spaced evenly from start to end.
std::vector<TColor> SmoothEntries(const SmoothProfile& bar, double start, double end, int count) {
  std::vector<TColor> entries;
  for (int k = 0; k < count; ++k)
    entries.push_back(ColourOf(bar.At(start + k * (end - start) / (count - 1))));
  return entries;
}

// Whether the polyline through the entries stays within kSmoothDelta of the bar
// at every pixel.
bool FollowsBar(const SmoothProfile& bar, double start, double end, const std::vector<TColor>& entries) {
  const int segments = static_cast<int>(entries.size()) - 1;
  for (int t = bar.First(); t <= bar.Last(); ++t) {
    const double u = (t - start) / (end - start) * segments;
    const int k = std::clamp(static_cast<int>(std::floor(u)), 0, segments - 1);
    const Rgb c = Mix(RgbOf(entries[k]), RgbOf(entries[k + 1]), std::clamp(u - k, 0.0, 1.0));
    if (DeltaE2000(SrgbToLab(c.r, c.g, c.b), bar.LabAt(t)) > kSmoothDelta) return false;
  }
  return true;
}

std::vector<TColor> ReadSmooth(const SmoothProfile& bar, double start, double end) {
  for (int count = kMinLegendEntries; count < kMaxLegendEntries; ++count) {
    std::vector<TColor> entries = SmoothEntries(bar, start, end, count);
    if (FollowsBar(bar, start, end, entries)) return entries;
  }
  return SmoothEntries(bar, start, end, kMaxLegendEntries);
}

// A line across a map goes up and down the scale: its colours at 16 places
// return where a bar's never do.
bool RevisitsColours(const SmoothProfile& bar, double start, double end) {
  const std::vector<TColor> at = SmoothEntries(bar, start, end, 16);
  for (std::size_t i = 0; i < at.size(); ++i)
    for (std::size_t j = i + 2; j < at.size(); ++j)
      if (DeltaE(at[i], at[j]) < kMergeDelta) return true;
  return false;
}

// Whether the bar is narrow across the line, as a colour bar is and a stretch of
// the map is not: at a quarter, half and three quarters of its length the colour
// stops within a quarter of its length on either side.
bool NarrowAcross(const PictureBuffer& picture, const Line& line, double from, double to) {
  const double nx = -line.dy, ny = line.dx;
  const int reach = std::max(kMinReach, static_cast<int>((to - from) / 4));
  for (double share : {0.25, 0.5, 0.75}) {
    const PicturePoint p = line.At(from + share * (to - from));
    for (int side : {-1, 1}) {
      bool stopped = false;
      for (int d = 1; d <= reach && !stopped; ++d) {
        const LabColor lab = SrgbToLab(picture.ReadPixel(static_cast<int>(std::lround(p.x + side * d * nx)),
                                                         static_cast<int>(std::lround(p.y + side * d * ny))));
        stopped = Whitish(lab) || FrameLike(lab);
      }
      if (!stopped) return false;
    }
  }
  return true;
}

// The picked entries in picture coordinates.
void Place(LegendPickResult& result, const Line& line, double start, double end,
           const std::vector<double>& edges) {
  result.ok = true;
  result.found = static_cast<int>(result.colours.size());
  result.start = line.At(start);
  result.end = line.At(end);
  const int n = result.found;
  for (int k = 0; k < n; ++k)
    result.positions.push_back(edges.empty() ? line.At(start + k * (end - start) / (n - 1))
                                             : line.At((edges[k] + edges[k + 1]) / 2));
  for (double e : edges) result.edges.push_back(line.At(e));
}

// The end beyond `first` (going against `inward`) located from the end cell's
// `colour`: from the first of the pixels within kRelocateDelta of it, at most
// kRelocateReach in; `located` when none is.
double RelocateEnd(const std::vector<TColor>& samples, const std::vector<LabColor>& lab, int first,
                   int inward, TColor colour, double located) {
  const LabColor want = SrgbToLab(colour);
  for (int k = 0; k <= kRelocateReach; ++k) {
    const int i = first + k * inward;
    if (DeltaE2000(lab[i], want) <= kRelocateDelta)
      return LocateEnd(samples, lab, i, -inward, [c = RgbOf(colour)](double) { return c; });
  }
  return located;
}

// Reads the bar within `span`: its cells when it has them (unless it is to be
// read as smooth), or as a smooth bar (unless it is to be read as stepped or
// shows steps that no cells explain).
LegendPickResult ReadBar(const std::vector<TColor>& samples, const std::vector<TColor>& pixels,
                         const std::vector<LabColor>& lab, const BarSpan& span, const Line& line,
                         LegendBar kind) {
  LegendPickResult result;
  const Strengths strengths = StepStrengths(pixels);
  if (kind != LegendBar::kContinuous) {
    // The end cells' colours: the median of their three pixels nearest the end
    // when those lie in one cell, JPEG's noise evened out.
    auto cellColour = [&](int end, int inward) {
      if (DeltaE2000(lab[end], lab[end + 2 * inward]) >= 2 * kMergeDelta) return RgbOf(samples[end]);
      return RgbOf(
          MedianColour(samples, std::min(end, end + 2 * inward), std::max(end, end + 2 * inward) + 1));
    };
    const Rgb startColour = cellColour(span.first, 1), endColour = cellColour(span.last, -1);
    const double start = LocateEnd(samples, lab, span.first, -1, [&](double) { return startColour; });
    const double end = LocateEnd(samples, lab, span.last, 1, [&](double) { return endColour; });
    if (auto cells = ReadCells(pixels, strengths, start, end, span.speckled)) {
      // The ends again, from the end cells' colours as read: past the pixels
      // near the end still far from them (a JPEG's blurred frame).
      cells->edges.front() = RelocateEnd(samples, lab, span.first, 1, cells->colours.front(), start);
      cells->edges.back() = RelocateEnd(samples, lab, span.last, -1, cells->colours.back(), end);
      result.colours = cells->colours;
      Place(result, line, cells->edges.front(), cells->edges.back(), cells->edges);
      return result;
    }
    if (kind == LegendBar::kStepped || ShowsSteps(strengths, span.first, span.last)) return result;
  }
  const SmoothProfile bar(samples, span.first, span.last, span.speckled);
  const auto colourAt = [&](double t) { return bar.At(t); };
  const double start = LocateEnd(samples, lab, span.first, -1, colourAt);
  const double end = LocateEnd(samples, lab, span.last, 1, colourAt);
  if (kind == LegendBar::kDetect && RevisitsColours(bar, start, end)) return result;
  result.colours = ReadSmooth(bar, start, end);
  result.continuous = true;
  Place(result, line, start, end, {});
  return result;
}

}  // namespace

std::string LegendRefusalText(int found) {
  const std::string advice = ": drag from the first colour to the last";
  if (found < kMinLegendEntries) return "no colour bar found along the line" + advice;
  return "found " + std::to_string(found) + " bands, but not as one bar's cells of one length" + advice;
}

std::string LegendPickedText(const LegendPickResult& pick) {
  return "picked " + std::to_string(pick.colours.size()) + " legend colours" +
         (pick.continuous ? " from a smooth bar" : "");
}

std::optional<ScaleSnapshot> ScaleOfPick(const ScaleSnapshot& scale, const std::vector<TColor>& colours,
                                         const std::optional<FillValues>& fill) {
  if (fill) {
    // Full precision: the a..b fill's texts keep 3 significant digits, which on a
    // legend of many bands is a tenth of a band.
    const int count = static_cast<int>(colours.size());
    ScaleSnapshot picked(count);
    picked.colours = colours;
    for (int i = 0; i < count; ++i)
      picked.values[i] =
          static_cast<float>(fill->first + (double(fill->last) - fill->first) * i / (count - 1));
    return picked;
  }
  if (colours.size() != scale.colours.size()) return std::nullopt;
  ScaleSnapshot picked = scale;
  picked.colours = colours;
  return picked;
}

LegendPickResult PickLegend(const PictureBuffer& picture, PixelPoint from, PixelPoint to, LegendBar bar) {
  LegendPickResult result;
  const double ex = to.x - from.x, ey = to.y - from.y;
  const double length = std::hypot(ex, ey);
  if (picture.Empty() || length < kMinBar) {
    result.message = LegendRefusalText(0);
    return result;
  }
  Line line;
  line.x0 = from.x;
  line.y0 = from.y;
  line.dx = ex / length;
  line.dy = ey / length;
  line.length = static_cast<int>(std::lround(length));
  // Reach past each end, for a drag that stops short of it.
  line.reach = std::max(kMinReach, line.length / 8);

  std::vector<TColor> pixels;
  const auto samples = SampleLine(picture, line, line.length + 2 * line.reach + 1, pixels);
  std::vector<LabColor> lab(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) lab[i] = SrgbToLab(samples[i]);
  const BarSpan span = FindBarSpan(samples, lab, line.reach, line.reach + line.length);
  if (!span.ok) {
    result.message = LegendRefusalText(0);  // no end of a bar near the line's ends
    return result;
  }
  LegendPickResult read = ReadBar(samples, pixels, lab, span, line, bar);
  if (read.ok && NarrowAcross(picture, line, span.first, span.last)) return read;
  result.found = CountCells(samples);
  result.message = LegendRefusalText(result.found);
  return result;
}

}  // namespace zs
