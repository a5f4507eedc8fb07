// The legend's numbers read from generated maps with a known bar (made by
// tests/data/legend-values/make_value_fixtures.py --bench; bench/legend_values.sh
// runs it): per renderer the maps read right, refused and read wrong, the
// logarithmic bars found, and the time of a reading (the engine set up before).
//   bench_legend_values DIR [-v]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "decode/PictureDecode.h"
#include "legend_value_maps.h"
#include "ocr/LegendOcr.h"

namespace {

struct Tally {
  int maps = 0, right = 0, refused = 0, wrong = 0, logs = 0, logsRight = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_legend_values DIR [-v]\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  const bool verbose = argc > 2 && std::strcmp(argv[2], "-v") == 0;
  std::string why;
  if (!zs::LegendOcrAvailable(&why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 2;
  }
  std::map<std::string, Tally> tallies;
  std::vector<double> times;
  for (const zs_test::ValueMap& m : zs_test::ReadValueMaps(dir + "manifest.txt")) {
    const zs::PictureBuffer picture = zs::LoadPicture(dir + m.file);
    const auto t0 = std::chrono::steady_clock::now();
    const zs::LegendLabelsRead read = zs::ReadLegendLabels(picture, m.from, m.to);
    const zs::LegendBarLayout bar = zs_test::ValueMapLayout(m);
    const zs::LegendValues fit = zs::FitLegendValues(read.labels, bar);
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    Tally& t = tallies[m.renderer];
    ++t.maps;
    const bool log = m.scale == "log";
    t.logs += log;
    std::string verdict;
    if (!fit.ok) {
      ++t.refused;
      verdict = "refused: " + fit.message;
    } else {
      bool right = (fit.scale == zs::LegendScale::kLogarithmic) == log;
      double worst = 0;
      for (int k = 0; k < bar.Entries(); ++k) {
        const double truth = zs_test::ValueMapTruth(m, k, bar.Entries());
        const double off = std::abs(fit.values[k] - truth) / zs_test::ValueMapTolerance(m, bar, truth);
        worst = std::max(worst, off);
      }
      right = right && worst <= 1;
      t.right += right;
      t.wrong += !right;
      t.logsRight += right && log;
      verdict = (right ? "read: " : "WRONG: ") + zs::LegendValuesSummary(fit, bar) + " (worst " +
                std::to_string(worst) + " of the tolerance)";
    }
    if (verbose || verdict.rfind("WRONG", 0) == 0) std::printf("%s: %s\n", m.file.c_str(), verdict.c_str());
  }
  Tally all;
  std::printf("%-12s %5s %6s %8s %6s %10s\n", "renderer", "maps", "read", "refused", "wrong", "log read");
  for (const auto& [name, t] : tallies) {
    std::printf("%-12s %5d %6d %8d %6d %7d/%d\n", name.c_str(), t.maps, t.right, t.refused, t.wrong,
                t.logsRight, t.logs);
    all.maps += t.maps, all.right += t.right, all.refused += t.refused, all.wrong += t.wrong;
    all.logs += t.logs, all.logsRight += t.logsRight;
  }
  std::printf("%-12s %5d %6d %8d %6d %7d/%d   read %.1f %%\n", "all", all.maps, all.right, all.refused,
              all.wrong, all.logsRight, all.logs, 100.0 * all.right / std::max(all.maps, 1));
  std::sort(times.begin(), times.end());
  if (!times.empty())
    std::printf("reading and fit per picture: median %.3f s, p95 %.3f s, max %.3f s (goal <= 0.5 s)\n",
                times[times.size() / 2], times[times.size() * 95 / 100], times.back());
  return 0;
}
