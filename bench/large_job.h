/*
 * Builds one fixed calculation input in memory, the same at every run, and shares it as a
 * constant. A smooth field is computed for each pixel, cut into sixteen levels between its
 * extremes and painted in the scale's own colours, so every pixel equals a scale entry exactly.
 * The sink beside it measures output without storing it.
 */
#pragma once
// The large job of the benchmarks: a 4000 x 3000 sixteen-level colour map, grid
// 1000 x 1000, node size 10 (121 million pixel lookups, a 7 MB table).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/PictureBuffer.h"
#include "output/CalculationRun.h"
#include "output/ImgToFileOpt.h"
#include "output/ResultFile.h"
#include "sampling/NodeSampling.h"

namespace zs {

// Counts the result's bytes instead of keeping them.
class CountingSink : public ResultSink {
 public:
  void Write(std::string_view text) override { bytes += text.size(); }
  std::size_t bytes = 0;
};

class NoStop : public RunObserver {
 public:
  bool ValueWritten(std::int64_t, std::int64_t) override { return false; }
};

struct LargeJob {
  PictureBuffer picture{4000, 3000};
  ScaleSnapshot scale;
  TImgToFileOpt options;
  RunParameters params{1000, 1000, 10, {0, 0, 3999, 2999}};

  LargeJob() {
    const int w = picture.Width();
    const int h = picture.Height();
    std::vector<float> t(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        t[static_cast<std::size_t>(y) * w + x] = static_cast<float>(
            5 + 3 * std::sin(x / 700.0) * std::cos(y / 500.0) -
            2 * std::exp(-((x - 2500.0) * (x - 2500.0) + (y - 1200.0) * (y - 1200.0)) / 4e5));
    const auto [lo, hi] = std::minmax_element(t.begin(), t.end());
    const float tmin = *lo;
    const float tmax = *hi;
    // Entry 0 is (0, 0, 255), entry 7 (119, 238, 136), entry 15 (255, 0, 0); values run from 1 to
    // 8.5.
    for (int n = 0; n < kDefaultScaleSize; ++n) {
      // A blue-to-red ramp of sixteen distinct colours.
      scale.colours[n] = MakeColor(n * 17, 255 - std::abs(2 * n - 15) * 17, 255 - n * 17);
      scale.values[n] = 1 + 0.5f * static_cast<float>(n);
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The field's maximum gives 16, one past the last entry; the clamp puts it in level 15.
        const int level = std::clamp(
            static_cast<int>((t[static_cast<std::size_t>(y) * w + x] - tmin) / (tmax - tmin) * 16), 0, 15);
        picture.SetPixel(x, y, scale.colours[level]);
      }
  }

  // Counts s + 1 pixels a side per node, 11 x 11 here, multiplied in 64 bits.
  std::int64_t Lookups() const {
    return static_cast<std::int64_t>(params.nx) * params.ny * (params.s + 1) * (params.s + 1);
  }
};

inline const LargeJob& Job() {
  // Built during the first call, so call once before starting a timer.
  static const LargeJob job;
  return job;
}

}  // namespace zs
