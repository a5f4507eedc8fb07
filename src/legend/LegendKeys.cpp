// A legend of separate keys: swatches of one colour each along the line, with
// gaps of the paper between them.
#include <algorithm>
#include <cmath>

#include "legend/LegendPickInternal.h"

namespace zs::legend {

namespace {

struct Run {
  int begin = 0, end = 0;  // samples, end inclusive
  int Length() const { return end - begin + 1; }
};

// The stretches off the paper, in order.
std::vector<Run> OffPaper(const std::vector<LabColor>& lab, const Paper& paper) {
  std::vector<Run> runs;
  const int n = static_cast<int>(lab.size());
  for (int i = 0; i < n;) {
    if (paper.Whitish(lab[i])) {
      ++i;
      continue;
    }
    Run r{i, i};
    while (r.end + 1 < n && !paper.Whitish(lab[r.end + 1])) ++r.end;
    runs.push_back(r);
    i = r.end + 1;
  }
  return runs;
}

bool Within(int length, int median) { return std::abs(length - median) <= std::max(1.5, 0.2 * median); }

int Median(std::vector<int> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

}  // namespace

std::optional<Keys> FindKeys(const std::vector<TColor>& pixels, const std::vector<LabColor>& lab,
                             const Paper& paper, int dragBegin, int dragEnd, bool noisy) {
  const int reach = std::max(2, (dragEnd - dragBegin) / 8);
  std::vector<Run> swatches;
  for (const Run& r : OffPaper(lab, paper))
    if (r.end >= dragBegin - reach && r.begin <= dragEnd + reach && r.begin > 0 &&
        r.end + 1 < static_cast<int>(lab.size()))
      swatches.push_back(r);
  if (static_cast<int>(swatches.size()) < kMinKeys) return std::nullopt;
  Keys keys;
  keys.count = static_cast<int>(swatches.size());
  std::vector<int> gaps;
  for (const Run& r : swatches) keys.lengths.push_back(r.Length());
  for (std::size_t k = 1; k < swatches.size(); ++k)
    gaps.push_back(swatches[k].begin - swatches[k - 1].end - 1);
  // Each one colour, unlike its neighbours: else not keys (a line across a map
  // or through text), or not keys to read.
  for (const Run& r : swatches) {
    const int margin = std::max(1, r.Length() / 5);
    const int from = r.begin + margin, to = r.end - margin;
    if (to < from || r.Length() < 3) return std::nullopt;
    const int mid = (from + to + 1) / 2;
    const TColor colour = MedianColour(pixels, from * kBand, (to + 1) * kBand);
    if (to > from &&
        DeltaE(MedianColour(pixels, from * kBand, mid * kBand),
               MedianColour(pixels, mid * kBand, (to + 1) * kBand)) > (noisy ? kNoisyFlat : kCrispFlat))
      return std::nullopt;
    if (!keys.colours.empty() && DeltaE(keys.colours.back(), colour) < kSameCell) return std::nullopt;
    keys.colours.push_back(colour);
  }
  // Each key's length: its pixels nearer its colour than the paper's (JPEG
  // blurs a dark key's edges out into the paper).
  keys.lengths.clear();
  for (std::size_t k = 0; k < swatches.size(); ++k) {
    Run& r = swatches[k];
    const LabColor own = SrgbToLab(keys.colours[k]);
    auto nearer = [&](int i) { return DeltaE2000(lab[i], own) < DeltaE2000(lab[i], paper.lab); };
    while (r.begin < r.end && !nearer(r.begin)) ++r.begin;
    while (r.end > r.begin && !nearer(r.end)) --r.end;
    keys.lengths.push_back(r.Length());
  }
  gaps.clear();
  for (std::size_t k = 1; k < swatches.size(); ++k)
    gaps.push_back(swatches[k].begin - swatches[k - 1].end - 1);
  const int length = Median(keys.lengths), gap = Median(gaps);
  keys.regular = gap >= 2;
  for (int l : keys.lengths) keys.regular = keys.regular && Within(l, length);
  for (int g : gaps) keys.regular = keys.regular && Within(g, gap);
  keys.edges.push_back(swatches.front().begin - 0.5);
  for (std::size_t k = 0; k < swatches.size(); ++k) {
    keys.centres.push_back((swatches[k].begin + swatches[k].end) / 2.0);
    if (k > 0) keys.edges.push_back((swatches[k - 1].end + swatches[k].begin) / 2.0);
  }
  keys.edges.push_back(swatches.back().end + 0.5);
  return keys;
}

}  // namespace zs::legend
