// The legend's numbers read from generated maps with a known bar (made by
// tests/data/legend-values/make_value_fixtures.py --bench; bench/legend_values.sh
// runs it): per renderer the maps read right, refused and read wrong, the
// logarithmic bars found, and the time of a reading (the engine set up before).
//   bench_legend_values DIR [-v|-vv]      on the manifest's bar (-vv: each label's box too)
//   bench_legend_values DIR --pick OUT    on the bar the pick locates along the
//       manifest's line, as the command line does; for each map read, OUT/NAME.cfg
//       holds the picked colours with their true values (at the pick's places),
//       against which bench/legend_values.py compares the results.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "decode/PictureDecode.h"
#include "legend/LegendPick.h"
#include "legend_value_maps.h"
#include "ocr/LegendOcr.h"
#include "settings/ConfigFile.h"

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
  const bool boxes = argc > 2 && std::strcmp(argv[2], "-vv") == 0;
  const bool verbose = boxes || (argc > 2 && std::strcmp(argv[2], "-v") == 0);
  const bool picked = argc > 3 && std::strcmp(argv[2], "--pick") == 0;
  const std::string out = picked ? std::string(argv[3]) + "/" : std::string();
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
    zs::LegendBarLayout bar = zs_test::ValueMapLayout(m);
    zs::LegendValues fit;
    zs::LegendPickResult pick;
    std::vector<double> truths;  // each entry's true value, at its place
    if (picked) {
      pick = zs::PickLegend(
          picture, {static_cast<int>(std::lround(m.from.x)), static_cast<int>(std::lround(m.from.y))},
          {static_cast<int>(std::lround(m.to.x)), static_cast<int>(std::lround(m.to.y))});
      if (!pick.ok) {
        std::printf("%s: the pick refused: %s\n", m.file.c_str(), pick.message.c_str());
        continue;
      }
      fit = zs::ReadLegendValues(picture, pick);
      bar = zs::PickLayout(pick);
      const double length = std::hypot(m.to.x - m.from.x, m.to.y - m.from.y);
      for (const zs::PicturePoint& p : pick.positions) {
        const double f = ((p.x - m.from.x) * (m.to.x - m.from.x) + (p.y - m.from.y) * (m.to.y - m.from.y)) /
                         (length * length);
        truths.push_back(zs_test::ValueMapTruthAt(m, f));
      }
    } else {
      fit = zs::FitLegendValues(zs::ReadLegendLabels(picture, m.from, m.to).labels, bar);
      for (int k = 0; k < bar.Entries(); ++k) truths.push_back(zs_test::ValueMapTruth(m, k, bar.Entries()));
    }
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
      bool right = (fit.scale == zs::LegendScale::kLogarithmic) == log && fit.values.size() == truths.size();
      double worst = 0;
      for (std::size_t k = 0; right && k < truths.size(); ++k) {
        const double off =
            std::abs(fit.values[k] - truths[k]) / zs_test::ValueMapTolerance(m, bar, truths[k]);
        worst = std::max(worst, off);
      }
      right = right && worst <= 1;
      t.right += right;
      t.wrong += !right;
      t.logsRight += right && log;
      verdict = (right ? "read: " : "WRONG: ") + zs::LegendValuesSummary(fit, bar) + " (worst " +
                std::to_string(worst) + " of the tolerance)";
    }
    if (picked && fit.ok) {
      std::ofstream cfg(out + m.file + ".cfg");
      cfg << zs::ScaleSectionText(pick.colours, &truths);
    }
    if (verbose || verdict.rfind("WRONG", 0) == 0) std::printf("%s: %s\n", m.file.c_str(), verdict.c_str());
    // -vv: each label's box (left, top, right, bottom; points and minus signs seen),
    // then each label's place along the bar, text and guess.
    if (boxes) {
      for (const zs::LabelBox& b : zs::FindLabelBoxes(picture, m.from, m.to))
        std::printf("  box %d %d %d %d along %.1f dots %d dashes %d\n", b.left, b.top, b.right, b.bottom,
                    b.along, b.dots, b.dashes);
      for (const zs::LegendLabel& l : zs::ReadLegendLabels(picture, m.from, m.to).labels)
        std::printf("  label at %.1f: %s (%s)\n", l.position, l.text.c_str(), l.guess.c_str());
    }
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
