// A stepped bar's cells of one length, and the runs counted for a refusal.
#include <algorithm>
#include <cmath>

#include "legend/LegendPickInternal.h"

namespace zs::legend {

namespace {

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

}  // namespace

// The longest chain of runs of about one length between colour steps, grey ones
// at its ends left out.
std::vector<double> RunLengths(const std::vector<TColor>& samples, int first, int last) {
  const std::vector<TColor> bar(samples.begin() + first, samples.begin() + last + 1);
  std::vector<double> lengths;
  for (const Run& r : AbsorbShort(FindRuns(bar), bar, 3.0)) lengths.push_back(r.Length());
  return lengths;
}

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

// ---- A stepped bar ----

// The colour difference of the band's medians over the windows on either side.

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

namespace {

// Boundaries without a step that a lattice of `cells` may have: an eighth of
// them in a JPEG; in a crisp picture one in 16 of a bar of 8 or more, where two
// neighbouring bands have one colour (a colour map's clipped channel gives that).
int WeakAllowed(int cells, bool noisy) { return noisy ? cells / 8 : cells >= 8 ? cells / 16 : 0; }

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

// How far from its place on the lattice a boundary's step may lie (pixels): one
// pixel, half of one for cells under 4 px, and 5 % of a long cell, since some
// programs place each cell's edge to whole pixels of a page scaled afterwards
// (cells of 55 to 59 px on a bar of six 56.5 px cells).
double SplitReach(double cell) { return cell < 4 ? 0.5 : std::max(1.0, kLongCellSlack * cell); }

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
  const double tolerance = SplitReach(cell);
  // A crisp picture's cells are flat to the pixel, so that a bar of many bands
  // (whose neighbours lie close in colour) shows its weaker steps too.
  const double weakest = noisy ? kStepDelta : kCrispStepDelta;
  int weak = 0;
  double steps = 0, between = 0, least = 1e9;
  for (int k = 1; k < cells; ++k) {
    const int i = StrongestSplit(strength, start + k * cell, tolerance);
    const double step = i < 0 ? 0 : strength[i];
    if (step < weakest && ++weak > WeakAllowed(cells, noisy)) return std::nullopt;
    steps += step;
    least = std::min(least, step);
  }
  // Steps weaker than a JPEG's are taken only from cells flat to the pixel: a
  // smooth bar resampled to fewer pixels than its colour map's entries shows
  // periodic steps of that size too, but never flat cells between them.
  const double flatLimit = noisy ? kNoisyFlat : least < kStepDelta ? kFineFlat : kCrispFlat;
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
    if ((inner > kFlatShare * local || inner > flatLimit) && ++uneven > (noisy        ? cells / 4
                                                                         : cells >= 8 ? kUnevenCells
                                                                                      : 0))
      return std::nullopt;
    halves += inner;
  }
  return (steps / (cells - 1)) / (halves / cells + 0.25);
}

}  // namespace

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
    const int i = StrongestSplit(s[WindowFor(cell)], start + k * cell, SplitReach(cell));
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
  int same = 0;
  for (int k = 0; k < best; ++k) {
    const auto [from, to] = CellMiddle(read.edges[k], read.edges[k + 1]);
    read.colours.push_back(CellColour(pixels, from, to));
    if (k > 0 && DeltaE(read.colours[k - 1], read.colours[k]) < kSameCell &&
        ++same > WeakAllowed(best, false))
      return std::nullopt;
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

std::vector<double> FirstSteps(const Strengths& s, int first, int last, int step, bool noisy) {
  const std::vector<double>& d = s[2];
  const double least = noisy ? 2 * kStepDelta : kStepDelta;
  const int n = static_cast<int>(d.size());
  std::vector<double> steps;
  // Splits from the end inward; a split i lies between samples i - 1 and i.
  for (int k = 2; k < (last - first) / 2 && static_cast<int>(steps.size()) < kEndSteps; ++k) {
    const int i = step > 0 ? first + k : last + 1 - k;
    if (i < 2 || i + 2 >= n || d[i] < least) continue;
    if (d[i] < d[i - 1] || d[i] < d[i + 1]) continue;
    // Where the step's change is centred, as a lattice's inner edges are.
    double sum = 0, weighted = 0;
    for (int j = std::max(1, i - 2); j <= std::min(i + 2, n - 1); ++j) {
      sum += s[1][j];
      weighted += s[1][j] * (j - 0.5);
    }
    steps.push_back(sum > 0 ? weighted / sum : i - 0.5);
  }
  return steps;
}

}  // namespace zs::legend

namespace zs::legend {

namespace {

// The count of cells between splits `first` and `last` when the pixel steps
// there stand out (kRegularSteps times the quietest quarter's change) at one
// spacing (three quarters of them within a pixel or a quarter of it), the
// pixels between them flat; else 0.
// Unlike a lattice fitted between the located ends, this holds where the ends
// themselves cannot be told to a pixel: cells of 2 pixels.
int RegularSteps(const std::vector<double>& d, int first, int last) {
  if (last - first < 2 * kMinPeriodicCells) return 0;
  std::vector<double> sorted(d.begin() + first, d.begin() + last);
  std::sort(sorted.begin(), sorted.end());
  const double quiet = sorted[sorted.size() / 4];
  std::vector<int> steps;
  for (int i = first + 1; i + 1 < last; ++i)
    if (d[i] >= kRegularSteps * (quiet + 0.1) && d[i] >= d[i - 1] && d[i] > d[i + 1]) steps.push_back(i);
  if (static_cast<int>(steps.size()) + 1 < kMinPeriodicCells) return 0;
  std::vector<int> spacing;
  for (std::size_t k = 1; k < steps.size(); ++k) spacing.push_back(steps[k] - steps[k - 1]);
  std::vector<int> order = spacing;
  std::nth_element(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(order.size() / 2), order.end());
  const int median = order[order.size() / 2];
  int regular = 0, flat = 0;
  for (int g : spacing) regular += std::abs(g - median) <= std::max(1.0, 0.25 * median);
  // Flat between the steps, as cells are: a smooth bar of more colour map
  // entries than pixels changes there too.
  for (std::size_t k = 1; k < steps.size(); ++k) {
    bool still = true;
    // Beside a step its blend with the next cell, unless the cells are that short.
    const int margin = steps[k] - steps[k - 1] >= 4 ? 2 : 1;
    for (int i = steps[k - 1] + margin; i <= steps[k] - margin; ++i) still = still && d[i] < kFineFlat;
    flat += still;
  }
  if (regular < 0.75 * spacing.size() || flat < 0.9 * spacing.size()) return 0;
  return std::max(static_cast<int>(steps.size()) + 1,
                  static_cast<int>(std::lround((last - first) / static_cast<double>(median))));
}

}  // namespace

std::optional<int> PeriodicSteps(const Strengths& s, double start, double end) {
  int best = 0;
  double bestScore = kPeriodicSteps;
  for (int cells = kMinPeriodicCells; cells <= kMaxPeriodicCells; ++cells) {
    const double cell = (end - start) / cells;
    if (cell < kMinPeriod) break;
    const std::vector<double>& strength = s[WindowFor(cell)];
    double across = 0, between = 0;
    for (int k = 1; k < cells; ++k) {
      const int i = StrongestSplit(strength, start + k * cell, cell >= 4 ? 1.0 : 0.5);
      across += i < 0 ? 0 : strength[i];
    }
    for (int k = 0; k < cells; ++k) {
      const int i = StrongestSplit(strength, start + (k + 0.5) * cell, 0.5);
      between += i < 0 ? 0 : strength[i];
    }
    across /= cells - 1;
    between /= cells;
    // Across the boundaries most steps at least twice as strong as between them.
    int present = 0;
    for (int k = 1; k < cells; ++k) {
      const int i = StrongestSplit(strength, start + k * cell, cell >= 4 ? 1.0 : 0.5);
      present += i >= 0 && strength[i] >= 2 * between && strength[i] >= kCrispStepDelta;
    }
    const double score = across / (between + 0.1);
    if (score > bestScore && present >= 0.75 * (cells - 1)) {
      best = cells;
      bestScore = score;
    }
  }
  if (best == 0) best = RegularSteps(s[1], static_cast<int>(std::ceil(start)) + 1, static_cast<int>(end));
  if (best == 0) return std::nullopt;
  return best;
}

}  // namespace zs::legend
