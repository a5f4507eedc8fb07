// The calculation run on the large job: a 4000 x 3000 sixteen-level colour map,
// grid 1000 x 1000, node size 10 (121 million pixel lookups, a 7 MB table).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "large_job.h"
#include "output/CalculationRun.h"
#include "output/ResultFile.h"

namespace {

using namespace zs;

class FixedSources : public RunSources {
 public:
  const PictureBuffer& Picture() override { return Job().picture; }
  ScaleSnapshot Scale() override { return Job().scale; }
  const TImgToFileOpt& Options() override { return Job().options; }
};

// The engine of the command line: fixed inputs on N threads, text to memory; with
// the count of the pixels far from every scale colour, as the command line runs it;
// and with --quality's far shares and spreads beside the result. Side by side for
// the cost of each.
enum class Extra { kNone, kFarCount, kQualityFile };

void LargeJobParallel(benchmark::State& state, Extra extra) {
  const LargeJob& job = Job();
  const int threads = static_cast<int>(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    CountingSink sink, quality;
    NoStop observer;
    FarPixelCount far;
    FarPixelCount* count = extra == Extra::kNone ? nullptr : &far;
    if (extra == Extra::kQualityFile)
      RunCalculationParallel(job.params, job.picture, job.scale, job.options, MatchingOptions{}, threads,
                             sink, &quality, observer, count);
    else
      RunCalculationParallel(job.params, job.picture, job.scale, job.options, threads, sink, observer, count);
    benchmark::DoNotOptimize(far);
    bytes = sink.bytes + quality.bytes;
  }
  state.SetItemsProcessed(state.iterations() * job.Lookups());  // pixel lookups
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_LargeJobParallel(benchmark::State& state) { LargeJobParallel(state, Extra::kNone); }
void BM_LargeJobParallelFarCount(benchmark::State& state) { LargeJobParallel(state, Extra::kFarCount); }
void BM_LargeJobParallelQualityFile(benchmark::State& state) { LargeJobParallel(state, Extra::kQualityFile); }

// The window's loop: sources consulted and the observer told at every node.
void BM_LargeJobSequential(benchmark::State& state) {
  const LargeJob& job = Job();
  for (auto _ : state) {
    CountingSink sink;
    NoStop observer;
    FixedSources sources;
    RunCalculation(job.params, sources, sink, observer);
  }
  state.SetItemsProcessed(state.iterations() * job.Lookups());
}

// Writing the large job's text to a result file (unnamed temporary, synced, then
// linked in place), in blocks as the run hands them over.
void BM_WriteResultFile(benchmark::State& state) {
  const LargeJob& job = Job();
  std::string text;
  {
    StringSink sink;
    NoStop observer;
    RunCalculationParallel(job.params, job.picture, job.scale, job.options,
                           static_cast<int>(std::max(1u, std::thread::hardware_concurrency())), sink,
                           observer);
    text = sink.Text();
  }
  const std::string path = "/tmp/zs-bench-result-" + std::to_string(::getpid()) + ".txt";
  constexpr std::size_t kBlock = 64 << 10;
  for (auto _ : state) {
    ResultFile file(path, IfExists::Replace);
    for (std::size_t at = 0; at < text.size(); at += kBlock)
      file.Write(std::string_view(text).substr(at, kBlock));
    file.Commit();
  }
  ::unlink(path.c_str());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// The command line's whole run into a result file, for the share of writing and
// syncing beside BM_LargeJobParallel on as many threads.
void BM_LargeJobToFile(benchmark::State& state) {
  const LargeJob& job = Job();
  const int threads = static_cast<int>(state.range(0));
  const std::string path = "/tmp/zs-bench-run-" + std::to_string(::getpid()) + ".txt";
  for (auto _ : state) {
    ResultFile file(path, IfExists::Replace);
    NoStop observer;
    RunCalculationParallel(job.params, job.picture, job.scale, job.options, threads, file, observer);
    file.Commit();
  }
  ::unlink(path.c_str());
  state.SetItemsProcessed(state.iterations() * job.Lookups());
}

// Formatting the values of the large job's table (no sampling).
void BM_FormatValues(benchmark::State& state) {
  std::vector<float> values(1000000);
  for (std::size_t n = 0; n < values.size(); ++n)
    values[n] = 1 + 0.5f * static_cast<float>(n % 16) + 1e-3f * (n % 97);
  TImgToFileOpt options;
  std::string out;
  for (auto _ : state) {
    out.clear();
    for (std::size_t n = 0; n < values.size(); ++n) {
      const int i = static_cast<int>(n % 1000);
      AppendValueText(options, i, {}, values[n], out);
      if (i == 999) out.append("\r\n");
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

void ThreadCounts(benchmark::internal::Benchmark* b) {
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int t : {1, 2, 4, 8}) {
    if (t <= cores) b->Arg(t);
  }
  if (cores > 8) b->Arg(cores);
}

BENCHMARK(BM_LargeJobParallel)->Apply(ThreadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LargeJobParallelFarCount)->Apply(ThreadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LargeJobParallelQualityFile)->Apply(ThreadCounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LargeJobSequential)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeJobToFile)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteResultFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FormatValues)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
