// Number texts: the result file's four-decimal values (a million per large job) and the
// two-digit coordinate labels (up to three per node), against printf.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/NumberText.h"

namespace {

// The benchmarks wrap their index with `i & (kValueCount - 1)`, which is a modulo only for a power
// of two: 4096 & 4095 is 0, so the cycle starts again. With another count the mask would skip some
// values.
constexpr std::size_t kValueCount = 4096;  // a power of two, cycled through

// The fixed seed yields the same values on each call, so the FormatFixed4 and snprintf benchmarks
// work on equal input.
std::vector<float> Thicknesses() {
  std::mt19937 random(1);
  std::uniform_real_distribution<float> thickness(0.0f, 12.0f);
  std::vector<float> values(kValueCount);
  for (float& v : values) v = thickness(random);
  return values;
}

// Label coordinates: plate ranges, cylinder cosines and sines (some tiny), angles.
std::vector<float> LabelValues() {
  std::mt19937 random(2);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<float> values(kValueCount);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const float u = unit(random);
    // The four kinds are interleaved, 1024 values of each, so neighbouring calls in a benchmark
    // meet different magnitudes.
    switch (i % 4) {
      case 0:
        values[i] = u;
        break;
      case 1:
        values[i] = std::cos(u * 6.2831855f);
        break;
      case 2:
        values[i] = u * 360.0f;
        break;
      default:
        // With u from 0 to 1 this spans about -5e-8 to 5e-8, tiny values of both signs.
        values[i] = u * 1e-7f - 5e-8f;
        break;
    }
  }
  return values;
}

void BM_FormatFixed4(benchmark::State& state) {
  const std::vector<float> values = Thicknesses();
  char buffer[zs::kFixed4MaxLength];
  std::size_t i = 0;
  for (auto _ : state) {
    // DoNotOptimize keeps the returned result alive, and ClobberMemory makes the characters
    // written to the buffer count as used.
    benchmark::DoNotOptimize(zs::FormatFixed4(values[i++ & (kValueCount - 1)], buffer));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatFixed4);

void BM_SnprintfFixed4(benchmark::State& state) {
  const std::vector<float> values = Thicknesses();
  char buffer[zs::kFixed4MaxLength];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        std::snprintf(buffer, sizeof buffer, "%0.4f", static_cast<double>(values[i++ & (kValueCount - 1)])));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SnprintfFixed4);

// A million values appended to one text, as the result file's writer does.
void BM_FormatFixed4Million(benchmark::State& state) {
  const std::vector<float> values = Thicknesses();
  std::string text;
  for (auto _ : state) {
    // clear() in practice keeps the capacity, so later iterations append without growing the
    // string again.
    text.clear();
    char buffer[zs::kFixed4MaxLength];
    for (std::size_t i = 0; i < 1000000; ++i) {
      // append reads the buffer only after its arguments are evaluated, so the text is already
      // there when the returned length is used.
      text.append(buffer, zs::FormatFixed4(values[i & (kValueCount - 1)], buffer));
      text += '\t';
    }
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_FormatFixed4Million)->Unit(benchmark::kMillisecond);

void BM_SnprintfFixed4Million(benchmark::State& state) {
  const std::vector<float> values = Thicknesses();
  std::string text;
  for (auto _ : state) {
    text.clear();
    char buffer[zs::kFixed4MaxLength];
    for (std::size_t i = 0; i < 1000000; ++i) {
      // snprintf returns the length without the terminating null, even for a text it had to cut,
      // so the append below relies on the text fitting the buffer.
      const int length =
          std::snprintf(buffer, sizeof buffer, "%0.4f", static_cast<double>(values[i & (kValueCount - 1)]));
      text.append(buffer, static_cast<std::size_t>(length));
      text += '\t';
    }
    benchmark::DoNotOptimize(text.data());
  }
  // One iteration formats a million values, so the rate is per value and compares with the
  // single-value benchmarks.
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_SnprintfFixed4Million)->Unit(benchmark::kMillisecond);

// `make` runs once before the timed loop. The returned string is built and destroyed inside it, so
// any allocation is part of the time.
void BM_FormatGeneral(benchmark::State& state, int digits, std::vector<float> (*make)()) {
  const std::vector<float> values = make();
  std::size_t i = 0;
  for (auto _ : state) {
    std::string text = zs::FormatGeneral(values[i++ & (kValueCount - 1)], digits);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_FormatGeneral, labels_2_digits, 2, LabelValues);
BENCHMARK_CAPTURE(BM_FormatGeneral, thickness_4_digits, 4, Thicknesses);
BENCHMARK_CAPTURE(BM_FormatGeneral, labels_15_digits, 15, LabelValues);

// The rare magnitudes that leave the integer fast path and go through printf.
void BM_FormatGeneralOutsideFastRange(benchmark::State& state) {
  std::mt19937 random(3);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::vector<long double> values(kValueCount);
  for (long double& v : values) v = mantissa(random) * 1e-300L;
  std::size_t i = 0;
  for (auto _ : state) {
    std::string text = zs::FormatGeneral(values[i++ & (kValueCount - 1)], 2);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatGeneralOutsideFastRange);

void BM_ParseFloat(benchmark::State& state) {
  const std::vector<float> values = LabelValues();
  std::vector<std::string> texts;
  // The texts are made ahead of the loop so that only parsing is timed; they include the tiny
  // values of both signs.
  for (const float v : values) texts.push_back(zs::FloatToStr(static_cast<double>(v)));
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(zs::ParseFloat(texts[i++ & (kValueCount - 1)]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseFloat);

}  // namespace

BENCHMARK_MAIN();
