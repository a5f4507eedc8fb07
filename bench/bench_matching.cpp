// Accurate matching beside the program's own calculation, in one program: the large
// job (16 colours) and a 640 x 400 map with JPEG-like noise (tens of thousands of
// colours, each one matched once per thread through the colour cache).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "large_job.h"
#include "output/CalculationRun.h"
#include "output/ResultFile.h"
#include "sampling/Matching.h"

namespace {

using namespace zs;

// 0 today, 1 ciede2000, 2 ciede2000 + tolerance, 3 continuous + tolerance,
// 4 ciede2000 + tolerance + quality text.
MatchingOptions Mode(int mode) {
  MatchingOptions m;
  if (mode == 1 || mode == 2 || mode == 4) m.method = MatchMethod::Ciede2000;
  if (mode >= 2) m.toleranceOn = true;
  if (mode == 3) m.continuous = true;
  return m;
}

void Run(benchmark::State& state, const PictureBuffer& picture, const ScaleSnapshot& scale,
         const RunParameters& params) {
  const int mode = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  const MatchingOptions matching = Mode(mode);
  for (auto _ : state) {
    CountingSink sink, quality;
    NoStop observer;
    RunCalculationParallel(params, picture, scale, TImgToFileOpt{}, matching, threads, sink,
                           mode == 4 ? &quality : nullptr, observer);
    benchmark::DoNotOptimize(sink.bytes);
  }
}

void BM_LargeJob(benchmark::State& state) {
  const LargeJob& job = Job();
  Run(state, job.picture, job.scale, job.params);
}

// The large job's field at 640 x 400 with every channel moved by up to +-6, as a
// JPEG of a stepped map has it.
struct NoisyJob {
  PictureBuffer picture{640, 400};
  RunParameters params{160, 100, 5, {0, 0, 639, 399}};
  NoisyJob() {
    const LargeJob& big = Job();
    std::mt19937 rng(1);
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 640; ++x) {
        const TColor c = big.picture.ReadPixel(x * 4000 / 640, y * 3000 / 400);
        auto noisy = [&](int v) { return std::clamp(v + static_cast<int>(rng() % 13) - 6, 0, 255); };
        picture.SetPixel(x, y, MakeColor(noisy(RedOf(c)), noisy(GreenOf(c)), noisy(BlueOf(c))));
      }
  }
};

void BM_Noisy640x400(benchmark::State& state) {
  static const NoisyJob job;
  Run(state, job.picture, Job().scale, job.params);
}

// The large job's map cut into N levels, each painted in its own colour of an
// N-entry blue-to-red ramp: the cost of a scale of N entries.
struct LevelsJob {
  PictureBuffer picture{4000, 3000};
  ScaleSnapshot scale;
  explicit LevelsJob(int n) : scale(n) {
    for (int i = 0; i < n; ++i) {
      const int up = i * 255 / (n - 1);
      scale.colours[i] = MakeColor(up, 255 - std::abs(2 * i - (n - 1)) * 255 / (n - 1), 255 - up);
      scale.values[i] = 1 + 0.5f * static_cast<float>(i);
    }
    std::vector<float> t(static_cast<std::size_t>(4000) * 3000);
    for (int y = 0; y < 3000; ++y)
      for (int x = 0; x < 4000; ++x)
        t[static_cast<std::size_t>(y) * 4000 + x] = static_cast<float>(
            5 + 3 * std::sin(x / 700.0) * std::cos(y / 500.0) -
            2 * std::exp(-((x - 2500.0) * (x - 2500.0) + (y - 1200.0) * (y - 1200.0)) / 4e5));
    const auto [lo, hi] = std::minmax_element(t.begin(), t.end());
    for (int y = 0; y < 3000; ++y)
      for (int x = 0; x < 4000; ++x) {
        const float v = t[static_cast<std::size_t>(y) * 4000 + x];
        picture.SetPixel(x, y,
                         scale.colours[std::clamp(static_cast<int>((v - *lo) / (*hi - *lo) * n), 0, n - 1)]);
      }
  }
};

// entries: 16 or 64; modes as above.
void BM_LargeJobEntries(benchmark::State& state) {
  static const LevelsJob sixteen(16), sixtyFour(64);
  const LevelsJob& job = state.range(2) == 64 ? sixtyFour : sixteen;
  Run(state, job.picture, job.scale, Job().params);
}

void Modes(benchmark::internal::Benchmark* b) {
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int threads : {1, std::min(6, cores)})
    for (int mode = 0; mode <= 4; ++mode) b->Args({mode, threads});
  b->ArgNames({"mode", "threads"});
}

BENCHMARK(BM_LargeJob)->Apply(Modes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Noisy640x400)->Apply(Modes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LargeJobEntries)
    ->ArgNames({"mode", "threads", "entries"})
    ->ArgsProduct({{0, 2, 3}, {1}, {16, 64}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
