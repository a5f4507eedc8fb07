#include "colour/LegendPick.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "colour/Ciede2000.h"

namespace zs {

namespace {

constexpr int kBandHalf = 2;  // the band is 5 pixels wide across the line
constexpr int kBand = 2 * kBandHalf + 1;
constexpr int kStepWindow = 3;              // samples on either side of a step candidate
constexpr double kMergeDelta = 3.0;         // runs closer than this are one colour (JPEG noise)
constexpr double kStepDelta = 1.5;          // weakest step between two cells
constexpr double kGreyChroma = 8.0;         // below this a run counts as black, white or grey
constexpr double kFlatDelta = 1.0;          // colours 6 pixels apart this close are one flat stretch
constexpr double kFlatShareOfSmooth = 0.5;  // a smooth bar has fewer flat stretches than this
constexpr double kFlatRun = 6.0;            // a cell's two halves differ by less than this
constexpr double kCellMin = 0.6;            // a cell's length against the median cell
constexpr double kCellMax = 1.5;
constexpr double kCellEdge = 0.15;             // the share of a cell at either end left out of its colour
constexpr int kMinCell = 4;                    // shortest cell in pixels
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
constexpr int kEndSkip = 5;                    // pixels at a smooth bar's end that JPEG may smear
constexpr int kEndFit = 12;                    // pixels past those that the end colour is fitted to
constexpr double kEndStray = 2.5;              // an end this far from the fitted colour is smeared
constexpr double kEdgeDelta = 12.0;            // an end pixel this far from the bar two pixels in is its edge
constexpr double kGradedShare = 0.75;          // smooth: cells whose halves lean to their neighbours
constexpr double kPeriodic = 1.6;  // stepped: steps at the cells' boundaries this much stronger than between
constexpr double kSteppedInner = 0.32;  // a stepped bar's cells change less inside than this
constexpr double kFlatShare = 0.5;      // an uneven cell's halves differ by this share of the step beside it
constexpr int kUnevenCells = 2;         // uneven cells allowed
constexpr double kSameCell = 1.0;       // neighbouring cells differ by more than this

struct Line {
  double x0 = 0, y0 = 0;  // the drag's start
  double dx = 0, dy = 0;  // unit direction
  int length = 0;         // rounded length in pixels
};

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

// One colour per pixel step along the line from t = first to t = first + count - 1:
// the per-channel median of the 5 pixels across the line there. `pixels`, when
// given, gets those 5 pixels of every step, in order.
std::vector<TColor> SampleLine(const PictureBuffer& picture, const Line& line, int first, int count,
                               std::vector<TColor>* pixels = nullptr) {
  std::vector<TColor> samples(static_cast<std::size_t>(count));
  std::vector<TColor> band(kBand);
  const double nx = -line.dy, ny = line.dx;
  for (int i = 0; i < count; ++i) {
    const double t = first + i;
    const double px = line.x0 + t * line.dx, py = line.y0 + t * line.dy;
    for (int o = -kBandHalf; o <= kBandHalf; ++o)
      band[o + kBandHalf] = picture.ReadPixel(static_cast<int>(std::lround(px + o * nx)),
                                              static_cast<int>(std::lround(py + o * ny)));
    samples[i] = MedianColour(band, 0, static_cast<int>(band.size()));
    if (pixels) pixels->insert(pixels->end(), band.begin(), band.end());
  }
  return samples;
}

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
// samples on either side differ most within its neighbourhood, by kMergeDelta at least.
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

int MedianOf(std::vector<int> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Joins neighbours that are one cell split by JPEG noise: together no longer than
// about a cell, and within kMergeDelta, or within 3 kMergeDelta when each is
// clearly shorter than a cell. Neighbouring cells of one length stay apart even
// when their colours are that close. Stretches cut off by the sampled range join
// whatever is within kMergeDelta.
std::vector<Run> JoinSplitCells(const std::vector<Run>& runs, const std::vector<TColor>& samples) {
  std::vector<int> lengths;
  for (const Run& r : runs)
    if (!r.truncated) lengths.push_back(r.Length());
  const int cell = MedianOf(lengths);
  std::vector<Run> out;
  for (const Run& r : runs) {
    if (!out.empty()) {
      Run& a = out.back();
      const double delta = DeltaE(a.colour, r.colour);
      const bool halves = a.Length() < 0.8 * cell && r.Length() < 0.8 * cell;
      const bool join = (a.truncated || r.truncated)
                            ? delta < kMergeDelta
                            : a.Length() + r.Length() <= 1.4 * cell && delta < (halves ? 3 : 1) * kMergeDelta;
      if (join) {
        a.end = r.end;
        a.truncated = a.truncated || r.truncated;
        Describe(a, samples);
        continue;
      }
    }
    out.push_back(r);
  }
  return out;
}

int MedianLength(const std::vector<Run>& runs, int begin, int end) {
  std::vector<int> v;
  for (int i = begin; i < end; ++i) v.push_back(runs[i].Length());
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

bool CellLike(const Run& r, int median) {
  return !r.truncated && r.flat && r.Length() >= kMinCell && r.Length() >= kCellMin * median &&
         r.Length() <= kCellMax * median;
}

// The count for a refusal: the longest chain of runs of about one length between
// colour steps, grey ones at its ends left out.
int CountCells(const std::vector<TColor>& samples, int dragLength) {
  // A drag over the bar, give or take two cells and the overshoot, is about 16 cells.
  const double cellGuess = dragLength / static_cast<double>(kDefaultScaleSize);
  const std::vector<Run> runs =
      JoinSplitCells(AbsorbShort(FindRuns(samples), samples, std::max(3.0, 0.45 * cellGuess)), samples);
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

// The colour at `at` of a smooth stretch, from a straight line fitted per channel
// to samples[from, to).
TColor Extrapolate(const std::vector<TColor>& samples, int from, int to, double at) {
  const int n = to - from;
  double st = 0, stt = 0;
  std::array<double, 3> sv{}, stv{};
  for (int i = from; i < to; ++i) {
    const double t = i;
    const int v[3] = {RedOf(samples[i]), GreenOf(samples[i]), BlueOf(samples[i])};
    st += t;
    stt += t * t;
    for (int c = 0; c < 3; ++c) {
      sv[c] += v[c];
      stv[c] += t * v[c];
    }
  }
  const double denominator = n * stt - st * st;
  int out[3];
  for (int c = 0; c < 3; ++c) {
    const double slope = denominator != 0 ? (n * stv[c] - st * sv[c]) / denominator : 0;
    const double offset = (sv[c] - slope * st) / n;
    out[c] = static_cast<int>(std::lround(std::clamp(offset + slope * at, 0.0, 255.0)));
  }
  return MakeColor(out[0], out[1], out[2]);
}

struct BarRead {
  bool ok = false;
  bool continuous = false;
  std::array<TColor, kDefaultScaleSize> colours{};
  int first = 0;  // the bar's first and last sample
  int last = 0;
};

// Reads the bar that runs through the drag's middle, out to where it stops on each
// side. Its 16 cells are of one length; a smooth bar is told from a stepped one by
// how the colour changes inside them.
BarRead ReadBar(const std::vector<TColor>& samples, const std::vector<TColor>& pixels, int dragBegin,
                int dragEnd, LegendBar kind) {
  BarRead read;
  const int n = static_cast<int>(samples.size());
  std::vector<LabColor> lab(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) lab[i] = SrgbToLab(samples[i]);

  const int middle = (dragBegin + dragEnd) / 2;
  if (EndsBar(lab, middle, 1) || EndsBar(lab, middle, -1)) return read;
  int first = middle;
  while (first > 0 && !EndsBar(lab, first - 1, -1)) --first;
  int last = middle;
  while (last + 1 < n && !EndsBar(lab, last + 1, 1)) ++last;
  if (first == 0 || last == n - 1) return read;  // no end within reach
  // A crisp picture's background is one colour; JPEG speckles it, and blurs the
  // frame into the bar further than anti-aliasing does.
  bool speckled = false;
  for (int i = 0; i < n && !speckled; ++i)
    if ((i < first || i > last) && Whitish(lab[i]) && samples[i] != clWhite) speckled = true;
  const int edgeWidth = speckled ? kEdgeWidth : 1;
  // Left out at each end: the white that JPEG tints and the frame, up to
  // kFrameWidth pixels; then the blurred edge, pixels whose colour breaks off from
  // the bar's or lies far from it two pixels further in.
  auto trimOuter = [&](int& end, int inward) {
    while (last - first > 16 * kMinCell && Whitish(lab[end])) end += inward;
    for (int frame = 0; frame < kFrameWidth && last - first > 16 * kMinCell && FrameLike(lab[end]); ++frame)
      end += inward;
  };
  auto trimEdge = [&](int& end, int inward) {
    for (int edge = 0; edge < edgeWidth && last - first > 16 * kMinCell; ++edge) {
      const double out = DeltaE2000(lab[end], lab[end + inward]);
      const double in = DeltaE2000(lab[end + inward], lab[end + 2 * inward]);
      const bool blend = out > 2 * in + 1;  // the bar's colour breaks off at this pixel
      if (!Whitish(lab[end]) && !blend && DeltaE2000(lab[end], lab[end + 2 * inward]) <= kEdgeDelta) break;
      end += inward;
    }
  };
  trimOuter(first, 1);
  trimOuter(last, -1);
  // The cells lie between the frame's sides, blurred pixels and all; a smooth
  // bar's colours are read inside the blur.
  const int barFirst = first;
  const double length = last - first + 1;
  trimEdge(first, 1);
  trimEdge(last, -1);
  const double cell = length / kDefaultScaleSize;
  if (cell < kMinCell) return read;
  read.first = barFirst;
  read.last = barFirst + static_cast<int>(length) - 1;

  // Each cell's middle half and its two halves, which tell the kind of bar; and
  // the cell's colour, the median of all the band's pixels in its middle 70 %
  // (more of JPEG's noise evened out than in the middle half, the blurred edges
  // still left out).
  auto at = [&](double t) { return barFirst + static_cast<int>(std::lround(t * cell)); };
  std::array<TColor, kDefaultScaleSize> middleColour{}, half1{}, half2{}, cellColour{};
  for (int k = 0; k < kDefaultScaleSize; ++k) {
    const int b = at(k + 0.25), m = at(k + 0.5), e = std::max(at(k + 0.75), m + 1);
    middleColour[k] = MedianColour(samples, b, e);
    const int cb = at(k + kCellEdge), ce = std::max(at(k + 1 - kCellEdge), cb + 1);
    cellColour[k] = MedianColour(pixels, cb * kBand, ce * kBand);
    half1[k] = MedianColour(samples, b, std::max(m, b + 1));
    half2[k] = MedianColour(samples, std::min(m, e - 1), e);
  }
  double steps = 0, inner = 0;
  int graded = 0;
  for (int k = 0; k < kDefaultScaleSize; ++k) {
    inner += DeltaE(half1[k], half2[k]);
    if (k + 1 < kDefaultScaleSize) steps += DeltaE(middleColour[k], middleColour[k + 1]);
    // On a smooth bar the first half lies nearer the cell before, the second
    // nearer the cell after.
    if (k > 0 && k + 1 < kDefaultScaleSize &&
        DeltaE(half1[k], middleColour[k - 1]) < DeltaE(half2[k], middleColour[k - 1]) &&
        DeltaE(half2[k], middleColour[k + 1]) < DeltaE(half1[k], middleColour[k + 1]))
      ++graded;
  }
  const double meanStep = steps / (kDefaultScaleSize - 1);
  // A stepped bar changes at the parts' boundaries and hardly between them; a
  // smooth one as much at either.
  auto strength = [&](double t) {
    double best = 0;
    for (int d = -1; d <= 1; ++d) {
      const int i = at(t) + d;
      if (i - kStepWindow < 0 || i + kStepWindow > n) continue;
      best = std::max(
          best, DeltaE(MedianColour(samples, i - kStepWindow, i), MedianColour(samples, i, i + kStepWindow)));
    }
    return best;
  };
  double atBoundaries = 0, between = 0;
  for (int k = 1; k < kDefaultScaleSize; ++k) atBoundaries += strength(k);
  for (int k = 0; k < kDefaultScaleSize; ++k) between += strength(k + 0.5);
  const double periodic =
      (atBoundaries / (kDefaultScaleSize - 1)) / std::max(1e-9, between / kDefaultScaleSize);
  const bool cellsAtGrid = periodic >= kPeriodic;
  const double innerRatio = meanStep > 0 ? inner / kDefaultScaleSize / meanStep : 0;
  // A bar of many cells leans the same way at this scale; its pixels still keep one
  // colour over stretches, where a smooth bar's change from pixel to pixel.
  int flat = 0, triples = 0;
  for (int p = first + 4; p + 4 <= last; ++p, ++triples)
    if (DeltaE(MedianColour(samples, p - 4, p - 1), MedianColour(samples, p + 2, p + 5)) < kFlatDelta) ++flat;
  const bool smooth =
      !cellsAtGrid && graded >= kGradedShare * (kDefaultScaleSize - 2) && flat < kFlatShareOfSmooth * triples;
  read.continuous = kind == LegendBar::kContinuous || (kind == LegendBar::kDetect && smooth);

  if (read.continuous) {
    for (int k = 0; k < kDefaultScaleSize; ++k) {
      const int p = first + static_cast<int>(std::lround(k * (last - first) / 15.0));
      // The median of the band over 9 pixels along a smooth bar is its colour at
      // the middle one.
      read.colours[k] =
          MedianColour(pixels, std::max(first, p - 4) * kBand, (std::min(last, p + 4) + 1) * kBand);
    }
    // JPEG smears the frame's dark into the bar's last few pixels: an end that
    // strays from the line through the pixels further in takes the line's colour.
    const int span = std::min(kEndFit, (last - first) / 8);
    const TColor start = Extrapolate(samples, first + kEndSkip, first + kEndSkip + span, first);
    const TColor end = Extrapolate(samples, last - kEndSkip - span + 1, last - kEndSkip + 1, last);
    read.colours[0] = speckled && DeltaE(samples[first], start) > kEndStray ? start : samples[first];
    read.colours[kDefaultScaleSize - 1] =
        speckled && DeltaE(samples[last], end) > kEndStray ? end : samples[last];
    // No two entries apart from neighbours alike: a line across a map goes up and
    // down the scale.
    if (kind == LegendBar::kDetect)
      for (int i = 0; i < kDefaultScaleSize; ++i)
        for (int j = i + 2; j < kDefaultScaleSize; ++j)
          if (DeltaE(read.colours[i], read.colours[j]) < kMergeDelta) return read;
    read.ok = true;
    return read;
  }
  // 16 flat cells, each apart from the next. Inside a part of a smooth bar the
  // colour changes by about a quarter of the step between parts. A bar of 15 or 17
  // cells puts a step inside the middle half of about 8 of the 16 equal parts;
  // JPEG noise makes a cell or two uneven.
  if (!cellsAtGrid || innerRatio >= kSteppedInner) return read;
  int uneven = 0;
  for (int k = 0; k < kDefaultScaleSize; ++k) {
    const double before = k > 0 ? DeltaE(middleColour[k - 1], middleColour[k]) : 0;
    const double after = k + 1 < kDefaultScaleSize ? DeltaE(middleColour[k], middleColour[k + 1]) : 0;
    const double local = std::max(before, after);
    // Uneven: a quarter of the middle half or more lies far from its median.
    const int b = at(k + 0.25), e = std::max(at(k + 0.75), b + 1);
    int off = 0;
    for (int i = b; i < e; ++i)
      if (DeltaE(samples[i], middleColour[k]) > kFlatShare * local + 1.0) ++off;
    if (4 * off >= e - b) ++uneven;
  }
  if (uneven > kUnevenCells) return read;
  for (int k = 0; k + 1 < kDefaultScaleSize; ++k)
    if (DeltaE(middleColour[k], middleColour[k + 1]) < kSameCell) return read;
  read.colours = cellColour;
  read.ok = true;
  return read;
}

// Whether the bar is narrow across the line, as a colour bar is and a stretch of
// the map is not: at a quarter, half and three quarters of its length the colour
// stops within a quarter of its length on either side.
bool NarrowAcross(const PictureBuffer& picture, const Line& line, double from, double to) {
  const double nx = -line.dy, ny = line.dx;
  const int reach = std::max(kMinReach, static_cast<int>((to - from) / 4));
  for (double share : {0.25, 0.5, 0.75}) {
    const double t = from + share * (to - from);
    const double px = line.x0 + t * line.dx, py = line.y0 + t * line.dy;
    for (int side : {-1, 1}) {
      bool stopped = false;
      for (int d = 1; d <= reach && !stopped; ++d) {
        const LabColor lab = SrgbToLab(picture.ReadPixel(static_cast<int>(std::lround(px + side * d * nx)),
                                                         static_cast<int>(std::lround(py + side * d * ny))));
        stopped = Whitish(lab) || FrameLike(lab);
      }
      if (!stopped) return false;
    }
  }
  return true;
}

}  // namespace

std::string LegendRefusalText(int found) {
  const std::string advice = ": drag from the first colour to the last";
  // 16 runs between steps that still do not read as the legend's cells.
  if (found == kDefaultScaleSize) return "found 16 legend colours, but not as one bar's 16 cells" + advice;
  return "found " + std::to_string(found) + " legend colours, not 16" + advice;
}

LegendPickResult PickLegend(const PictureBuffer& picture, PixelPoint from, PixelPoint to, LegendBar bar) {
  LegendPickResult result;
  const double ex = to.x - from.x, ey = to.y - from.y;
  const double length = std::hypot(ex, ey);
  if (picture.Empty() || length < 2 * kDefaultScaleSize) {
    result.message = LegendRefusalText(0);
    return result;
  }
  Line line;
  line.x0 = from.x;
  line.y0 = from.y;
  line.dx = ex / length;
  line.dy = ey / length;
  line.length = static_cast<int>(std::lround(length));

  // Reach past each end: at least one cell of a drag that covers 14 of them.
  const int reach = std::max(kMinReach, line.length / 8);
  std::vector<TColor> pixels;
  const auto samples = SampleLine(picture, line, -reach, line.length + 2 * reach + 1, &pixels);
  const BarRead read = ReadBar(samples, pixels, reach, reach + line.length, bar);
  if (read.ok && NarrowAcross(picture, line, read.first - reach, read.last - reach)) {
    result.ok = true;
    result.continuous = read.continuous;
    result.found = kDefaultScaleSize;
    result.colours = read.colours;
    return result;
  }
  result.found = CountCells(samples, line.length);
  result.message = LegendRefusalText(result.found);
  return result;
}

}  // namespace zs
