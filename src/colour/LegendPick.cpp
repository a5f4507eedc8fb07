#include "colour/LegendPick.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "colour/Ciede2000.h"

namespace zs {

namespace {

constexpr int kBandHalf = 2;         // the band is 5 pixels wide across the line
constexpr int kStepWindow = 3;       // samples on either side of a step candidate
constexpr double kMergeDelta = 3.0;  // runs closer than this are one colour (JPEG noise)
constexpr double kStepDelta = 1.5;   // weakest step between two cells
constexpr double kGreyChroma = 8.0;  // below this a run counts as black, white or grey
constexpr double kFlatDelta = 6.0;   // a cell's two halves differ by less than this
constexpr double kCellMin = 0.6;     // a cell's length against the median cell
constexpr double kCellMax = 1.5;
constexpr int kMinCell = 4;          // shortest cell in pixels
constexpr int kContinuousReach = 20;  // pixels past each end searched for a smooth bar's end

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
// the per-channel median of the 5 pixels across the line there.
std::vector<TColor> SampleLine(const PictureBuffer& picture, const Line& line, int first, int count) {
  std::vector<TColor> samples(static_cast<std::size_t>(count));
  std::vector<TColor> band(2 * kBandHalf + 1);
  const double nx = -line.dy, ny = line.dx;
  for (int i = 0; i < count; ++i) {
    const double t = first + i;
    const double px = line.x0 + t * line.dx, py = line.y0 + t * line.dy;
    for (int o = -kBandHalf; o <= kBandHalf; ++o)
      band[o + kBandHalf] = picture.ReadPixel(static_cast<int>(std::lround(px + o * nx)),
                                              static_cast<int>(std::lround(py + o * ny)));
    samples[i] = MedianColour(band, 0, static_cast<int>(band.size()));
  }
  return samples;
}

struct Run {
  int begin = 0;  // sample indices, end exclusive
  int end = 0;
  TColor colour = 0;  // median of the middle half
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
    run.flat = DeltaE(MedianColour(samples, b, mid), MedianColour(samples, mid, e)) < kFlatDelta;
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
      into = DeltaE(runs[victim].colour, runs[victim - 1].colour) <= DeltaE(runs[victim].colour, runs[victim + 1].colour)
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

// A run beside the 16 cells that cannot be a 17th: the frame, the background, or
// something of another length. A stretch cut off by the sampled range is one only
// when it is grey or already longer than a cell.
bool Bounds(const Run& r, int median) {
  if (r.truncated) return r.grey || r.Length() > kCellMax * median;
  return r.grey || !CellLike(r, median);
}

struct SteppedRead {
  bool ok = false;
  int found = 0;
  std::array<TColor, kScaleSize> colours{};
};

SteppedRead ReadStepped(const std::vector<TColor>& samples, int dragBegin, int dragEnd) {
  // A drag over the bar, give or take two cells and the overshoot, is about 16 cells.
  const double cellGuess = (dragEnd - dragBegin) / static_cast<double>(kScaleSize);
  const std::vector<Run> runs =
      JoinSplitCells(AbsorbShort(FindRuns(samples), samples, std::max(3.0, 0.45 * cellGuess)), samples);
  const int count = static_cast<int>(runs.size());
  SteppedRead read;
  int bestOverlap = -1;
  for (int s = 1; s + kScaleSize < count; ++s) {
    const int m = MedianLength(runs, s, s + kScaleSize);
    bool cells = true;
    for (int i = s; cells && i < s + kScaleSize; ++i) cells = CellLike(runs[i], m);
    if (!cells || !Bounds(runs[s - 1], m) || !Bounds(runs[s + kScaleSize], m)) continue;
    const int overlap = std::min(dragEnd, runs[s + kScaleSize - 1].end) - std::max(dragBegin, runs[s].begin);
    if (overlap <= bestOverlap) continue;
    bestOverlap = overlap;
    read.ok = true;
    read.found = kScaleSize;
    for (int i = 0; i < kScaleSize; ++i) read.colours[i] = runs[s + i].colour;
  }
  if (read.ok) return read;

  // The count for the refusal: the longest chain of cell-like runs, grey ones at
  // its ends left out.
  for (int s = 0; s < count; ++s) {
    int e = s;
    while (e < count && CellLike(runs[e], MedianLength(runs, s, e + 1))) ++e;
    int b = s;
    while (b < e && runs[b].grey) ++b;
    while (e > b && runs[e - 1].grey) --e;
    read.found = std::max(read.found, e - b);
  }
  return read;
}

struct ContinuousRead {
  bool ok = false;
  bool smooth = false;  // the colours change gradually, as a smooth bar's do
  std::array<TColor, kScaleSize> colours{};
};

// `samples` start kContinuousReach pixels before the drag.
ContinuousRead ReadContinuous(const std::vector<TColor>& samples, int dragBegin, int dragEnd) {
  ContinuousRead read;
  const int n = static_cast<int>(samples.size());
  std::vector<LabColor> lab(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) lab[i] = SrgbToLab(samples[i]);
  std::vector<double> jump(static_cast<std::size_t>(n), 0.0);  // jump[i]: from sample i-1 to i
  for (int i = 1; i < n; ++i) jump[i] = DeltaE2000(lab[i - 1], lab[i]);

  std::vector<double> inDrag(jump.begin() + dragBegin + 1, jump.begin() + dragEnd + 1);
  if (inDrag.empty()) return read;
  std::nth_element(inDrag.begin(), inDrag.begin() + static_cast<std::ptrdiff_t>(inDrag.size() / 2), inDrag.end());
  const double sharp = std::max(10.0, 4.0 * inDrag[inDrag.size() / 2]);

  // From the drag's middle out to the first sharp change on each side.
  const int middle = (dragBegin + dragEnd) / 2;
  int first = middle;
  while (first > 0 && jump[first] <= sharp) --first;
  int last = middle;
  while (last + 1 < n && jump[last + 1] <= sharp) ++last;
  if (first == 0 || last == n - 1) return read;  // no end within reach
  // Where the colours stop there is the frame or the background: black, white or
  // grey within a few pixels; otherwise the change is a step inside the bar.
  auto greyNear = [&](int from, int step) {
    for (int k = 0; k < 4; ++k) {
      const int i = from + k * step;
      if (i < 0 || i >= n) break;
      if (std::hypot(lab[i].a, lab[i].b) < kGreyChroma) return true;
    }
    return false;
  };
  if (!greyNear(first - 1, -1) || !greyNear(last + 1, 1)) return read;
  // The pixel at each end may be a blend with the frame: a jump of its own to the
  // bar's next pixel.
  if (last - first > 20 && jump[first + 1] > 0.5 * sharp) ++first;
  if (last - first > 20 && jump[last] > 0.5 * sharp) --last;
  const int length = last - first;
  if (length < 2 * kScaleSize) return read;

  for (int k = 0; k < kScaleSize; ++k) {
    const int p = first + static_cast<int>(std::lround(k * length / 15.0));
    // The ends are the bar's own first and last pixels; inside, a median of three.
    read.colours[k] = k == 0 || k == kScaleSize - 1
                          ? samples[p]
                          : MedianColour(samples, std::max(first, p - 1), std::min(last, p + 1) + 1);
  }
  read.ok = true;

  // Gradual: the colour 4 pixels on changes about as much everywhere, where a
  // stepped bar's changes gather at its steps and its cells stay flat; and no two
  // entries apart from neighbours look alike (as on a line across a map, which goes
  // up and down the scale).
  std::vector<double> change;
  for (int i = first + 3; i + 4 <= last + 1; ++i)
    change.push_back(DeltaE(MedianColour(samples, i - 3, i), MedianColour(samples, i + 1, i + 4)));
  double mean = 0;
  for (double c : change) mean += c;
  mean /= std::max<std::size_t>(1, change.size());
  std::nth_element(change.begin(), change.begin() + static_cast<std::ptrdiff_t>(change.size() / 2), change.end());
  bool smooth = !change.empty() && mean > 0 && change[change.size() / 2] >= 0.5 * mean;
  for (int i = 0; smooth && i < kScaleSize; ++i)
    for (int j = i + 2; smooth && j < kScaleSize; ++j)
      if (DeltaE(read.colours[i], read.colours[j]) < kMergeDelta) smooth = false;
  read.smooth = smooth;
  return read;
}

}  // namespace

std::string LegendRefusalText(int found) {
  return "found " + std::to_string(found) + " legend colours, not 16: drag from the first colour to the last";
}

LegendPickResult PickLegend(const PictureBuffer& picture, PixelPoint from, PixelPoint to, LegendBar bar) {
  LegendPickResult result;
  const double ex = to.x - from.x, ey = to.y - from.y;
  const double length = std::hypot(ex, ey);
  if (picture.Empty() || length < 2 * kScaleSize) {
    result.message = LegendRefusalText(0);
    return result;
  }
  Line line;
  line.x0 = from.x;
  line.y0 = from.y;
  line.dx = ex / length;
  line.dy = ey / length;
  line.length = static_cast<int>(std::lround(length));

  int found = 0;
  if (bar != LegendBar::kContinuous) {
    // Reach past each end: at least one cell of a drag that covers 14 of them.
    const int reach = std::max(kContinuousReach, line.length / 8);
    const auto samples = SampleLine(picture, line, -reach, line.length + 2 * reach + 1);
    const SteppedRead stepped = ReadStepped(samples, reach, reach + line.length);
    if (stepped.ok) {
      result.ok = true;
      result.found = kScaleSize;
      result.colours = stepped.colours;
      return result;
    }
    found = stepped.found;
  }
  if (bar != LegendBar::kStepped) {
    const int reach = kContinuousReach;
    const auto samples = SampleLine(picture, line, -reach, line.length + 2 * reach + 1);
    const ContinuousRead smooth = ReadContinuous(samples, reach, reach + line.length);
    if (smooth.ok && (bar == LegendBar::kContinuous || smooth.smooth)) {
      result.ok = true;
      result.continuous = true;
      result.found = kScaleSize;
      result.colours = smooth.colours;
      return result;
    }
  }
  result.found = found;
  result.message = LegendRefusalText(found);
  return result;
}

}  // namespace zs
