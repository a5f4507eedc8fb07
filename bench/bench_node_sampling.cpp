// Node sampling on a realistic colour map: smooth bands of the 16 legend colours.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "base/PictureBuffer.h"
#include "sampling/NodeSampling.h"

namespace {

using zs::FieldRect;
using zs::NodeSampler;
using zs::PictureBuffer;
using zs::ScaleSnapshot;

// A 16-colour rainbow legend (dark blue through cyan, yellow and red), values 1 .. 8.5.
ScaleSnapshot Legend() {
  ScaleSnapshot s;
  for (int i = 0; i < zs::kDefaultScaleSize; ++i) {
    const double t = i / 15.0;
    auto channel = [t](double centre) {
      const double v = 1.5 - std::fabs(4 * t - centre);
      return static_cast<int>(std::lround(255 * std::clamp(v, 0.0, 1.0)));
    };
    s.colours[i] = zs::MakeColor(channel(3), channel(2), channel(1));
    s.values[i] = 1.0f + 0.5f * static_cast<float>(i);
  }
  return s;
}

// A smooth thickness field cut into 16 levels, each painted in its legend colour;
// `detail` times as many bands as the large job's picture.
PictureBuffer ColourMap(int w, int h, const ScaleSnapshot& legend, int detail = 1) {
  PictureBuffer p(w, h);
  std::vector<double> t(static_cast<std::size_t>(w) * h);
  double lo = 1e300, hi = -1e300;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double sx = x * 4000.0 * detail / w, sy = y * 3000.0 * detail / h;
      const double v = 5 + 3 * std::sin(sx / 700.0) * std::cos(sy / 500.0) -
                       2 * std::exp(-((sx - 2500) * (sx - 2500) + (sy - 1200) * (sy - 1200)) / 4e5);
      t[static_cast<std::size_t>(y) * w + x] = v;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int level =
          std::clamp(static_cast<int>((t[static_cast<std::size_t>(y) * w + x] - lo) / (hi - lo) * 16), 0, 15);
      p.SetPixel(x, y, legend.colours[level]);
    }
  return p;
}

const ScaleSnapshot& TheLegend() {
  static const ScaleSnapshot s = Legend();
  return s;
}

const PictureBuffer& LargeMap() {
  static const PictureBuffer p = ColourMap(4000, 3000, TheLegend());
  return p;
}

// The same size with ten times the bands: many more squares hold two or more colours.
const PictureBuffer& BusyMap() {
  static const PictureBuffer p = ColourMap(4000, 3000, TheLegend(), 10);
  return p;
}

// The run's sampling squares of a grid of nx x ny nodes over the whole picture
// with node size s: (s + 1) x (s + 1) pixels each, row by row.
std::vector<FieldRect> GridSquares(const PictureBuffer& p, int nx, int ny, int s) {
  const float cw = static_cast<float>(p.Width()) / static_cast<float>(nx);
  const float ch = static_cast<float>(p.Height()) / static_cast<float>(ny);
  const float fs = static_cast<float>(s);
  std::vector<FieldRect> rects;
  rects.reserve(static_cast<std::size_t>(nx) * ny);
  for (int Y = 0; Y < ny; ++Y)
    for (int X = 0; X < nx; ++X) {
      FieldRect r;
      r.left = static_cast<int>(0 + static_cast<double>(cw) * 0.5 + X * static_cast<double>(cw) - fs * 0.5);
      r.top = static_cast<int>(0 + static_cast<double>(ch) * 0.5 + Y * static_cast<double>(ch) - fs * 0.5);
      r.right = r.left + s;
      r.bottom = r.top + s;
      rects.push_back(r);
    }
  return rects;
}

// NodeThickness and NodeAverageColor of one 101 x 101 square (node size 100), the
// status bar's work for one mouse move; the squares walk over a 40 x 30 grid.
void BM_Node101_ThicknessAndAverage(benchmark::State& state) {
  const PictureBuffer& map = LargeMap();
  const std::vector<FieldRect> rects = GridSquares(map, 40, 30, 100);
  NodeSampler sampler;
  std::size_t i = 0;
  for (auto _ : state) {
    const FieldRect& r = rects[i];
    benchmark::DoNotOptimize(sampler.NodeThickness(map, TheLegend(), r));
    benchmark::DoNotOptimize(sampler.NodeAverageColor(map, r));
    if (++i == rects.size()) i = 0;
  }
  state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 101 * 101 * 2,
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Node101_ThicknessAndAverage)->Unit(benchmark::kMicrosecond);

void BM_Node101_Thickness(benchmark::State& state) {
  const PictureBuffer& map = LargeMap();
  const std::vector<FieldRect> rects = GridSquares(map, 40, 30, 100);
  NodeSampler sampler;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sampler.NodeThickness(map, TheLegend(), rects[i]));
    if (++i == rects.size()) i = 0;
  }
}
BENCHMARK(BM_Node101_Thickness)->Unit(benchmark::kMicrosecond);

void BM_Node101_AverageColor(benchmark::State& state) {
  const PictureBuffer& map = LargeMap();
  const std::vector<FieldRect> rects = GridSquares(map, 40, 30, 100);
  NodeSampler sampler;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sampler.NodeAverageColor(map, rects[i]));
    if (++i == rects.size()) i = 0;
  }
}
BENCHMARK(BM_Node101_AverageColor)->Unit(benchmark::kMicrosecond);

// The large job: 1000 x 1000 nodes of 11 x 11 pixels over the 4000 x 3000 map.
// One iteration is one grid row of 1000 nodes; items are pixel lookups.
const std::vector<FieldRect>& LargeJobSquares() {
  static const std::vector<FieldRect> rects = GridSquares(LargeMap(), 1000, 1000, 10);
  return rects;
}

void BM_Node11_Single(benchmark::State& state) {
  const PictureBuffer& map = state.range(0) ? BusyMap() : LargeMap();
  const std::vector<FieldRect>& rects = LargeJobSquares();
  NodeSampler sampler;
  std::size_t row = 0;
  for (auto _ : state) {
    const FieldRect* r = rects.data() + row * 1000;
    for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(sampler.NodeThickness(map, TheLegend(), r[i]));
    if (++row == 1000) row = 0;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1000 * 121);
}
BENCHMARK(BM_Node11_Single)->ArgName("busy")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Node11_Batch(benchmark::State& state) {
  const PictureBuffer& map = state.range(0) ? BusyMap() : LargeMap();
  const std::vector<FieldRect>& rects = LargeJobSquares();
  const int batch = static_cast<int>(state.range(1));
  NodeSampler sampler;
  std::vector<long double> out(1000);
  std::size_t row = 0;
  for (auto _ : state) {
    const FieldRect* r = rects.data() + row * 1000;
    for (int i = 0; i < 1000; i += batch)
      sampler.NodeThicknessBatch(map, TheLegend(), r + i, std::min(batch, 1000 - i), out.data() + i);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    if (++row == 1000) row = 0;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1000 * 121);
}
BENCHMARK(BM_Node11_Batch)
    ->ArgNames({"busy", "batch"})
    ->ArgsProduct({{0, 1}, {8, 64, 1000}})
    ->Unit(benchmark::kMicrosecond);

// The worst case for the lookup caches: every pixel a random colour.
void BM_Node11_NoisyMap(benchmark::State& state) {
  static const PictureBuffer noisy = [] {
    PictureBuffer p(400, 300);
    std::mt19937 gen(1);
    for (int y = 0; y < p.Height(); ++y)
      for (int x = 0; x < p.Width(); ++x) p.SetPixel(x, y, static_cast<zs::TColor>(gen() & 0xFFFFFF));
    return p;
  }();
  const std::vector<FieldRect> rects = GridSquares(noisy, 100, 100, 10);
  NodeSampler sampler;
  std::vector<long double> out(100);
  std::size_t row = 0;
  for (auto _ : state) {
    sampler.NodeThicknessBatch(noisy, TheLegend(), rects.data() + row * 100, 100, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    if (++row == 100) row = 0;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 100 * 121);
}
BENCHMARK(BM_Node11_NoisyMap)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
