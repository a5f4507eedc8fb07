// The whole set-up (RunSetUp: field, bar, bands, numbers, check) on maps with a
// known plot area, and the check of the whole measured on right and wrong set-ups.
//
//   bench_set_up MANIFEST [REPEATS] [--numbers] [--axes]
//
// MANIFEST is written by tests/data/findmap/make_findmap_fixtures.py --bench (or
// has its columns: file expect l t r b orientation bl bt br bb ...). Per map: what
// each step did, and the share of the field's pixels far from every scale colour
// (FarPixelsOfField) for the set-up found and for wrong ones made from it: the
// field grown by 6 pixels on each side (into the frame, ticks and labels), the
// field and its bar as one, the whole picture, and the scale with one band lost
// (each inner band left out in turn; its lowest share). Then per renderer (the
// file name up to its last '-') the distributions, and the median time of the
// whole set-up on one core (REPEATS runs). --numbers reads the legend's numbers
// too, --axes the axes (ReadAxes) (Tesseract's English data needed).
#include <QGuiApplication>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "decode/PictureDecode.h"
#include "map_manifest.h"
#include "ocr/AxesOcr.h"
#include "ocr/LegendOcr.h"
#include "setup/SetUpPipeline.h"

namespace {

using Entry = zs::bench::MapEntry;

// The renderer: the name up to its last '-' ("gp-png-07"), or up to its first one
// when a number follows it ("octave-005-stepped-n6-...", as the corpus names maps).
std::string Group(const std::string& file) {
  const std::string base = file.substr(file.find_last_of('/') + 1);
  const std::size_t dash = base.find('-');
  if (dash != std::string::npos && dash + 1 < base.size() &&
      std::isdigit(static_cast<unsigned char>(base[dash + 1])))
    return base.substr(0, dash);
  return base.substr(0, base.find_last_of('-'));
}

double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

void PrintDistribution(const char* what, const std::vector<double>& v) {
  if (v.empty()) return;
  std::printf("    %-22s n %3zu  min %5.1f  p10 %5.1f  median %5.1f  p90 %5.1f  max %5.1f\n", what, v.size(),
              Percentile(v, 0), Percentile(v, 0.1), Percentile(v, 0.5), Percentile(v, 0.9), Percentile(v, 1));
}

double Share(const zs::PictureBuffer& p, const zs::FieldRect& f, const zs::ScaleSnapshot& s) {
  return zs::FarPixelsOfField(p, f, s).Percent();
}

zs::ScaleSnapshot Colours(const std::vector<zs::TColor>& colours) {
  zs::ScaleSnapshot scale(static_cast<int>(colours.size()));
  scale.colours = colours;
  return scale;
}

// The lowest share of the scale with one inner band left out.
double BandLost(const zs::PictureBuffer& p, const zs::FieldRect& f, const std::vector<zs::TColor>& colours) {
  double lowest = 100;
  for (std::size_t k = 1; k + 1 < colours.size() && colours.size() <= 64; ++k) {
    std::vector<zs::TColor> fewer = colours;
    fewer.erase(fewer.begin() + static_cast<long>(k));
    lowest = std::min(lowest, Share(p, f, Colours(fewer)));
  }
  return lowest;
}

struct Distributions {
  std::vector<double> right, off, grown, withBar, picture, bandLost, seconds, checkSeconds;
  int maps = 0, found = 0, refusedByCheck = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_set_up MANIFEST [REPEATS] [--numbers] [--axes]\n");
    return 2;
  }
  const std::string manifest = argv[1];
  const int repeats = argc > 2 && argv[2][0] != '-' ? std::max(1, std::atoi(argv[2])) : 3;
  bool numbers = false, axes = false;
  for (int i = 2; i < argc; ++i) {
    numbers = numbers || std::strcmp(argv[i], "--numbers") == 0;
    axes = axes || std::strcmp(argv[i], "--axes") == 0;
  }
  const std::string dir = manifest.substr(0, manifest.find_last_of('/') + 1);
  std::map<std::string, Distributions> groups;
  for (const Entry& e : zs::bench::ReadMapManifest(manifest)) {
    if (!e.ok || e.orientation == "none") continue;
    const zs::PictureBuffer picture = zs::LoadPicture(QString::fromStdString(dir + e.file));
    zs::SetUpRequest request;
    request.legend = zs::LegendLine::kFound;
    request.runs = false;
    if (numbers) request.readNumbers = zs::ReadLegendValues;
    if (axes)
      request.readAxes = [](const zs::PictureBuffer& p, const zs::FieldRect& f,
                            const std::optional<zs::FieldRect>& bar) { return zs::ReadAxes(p, f, bar); };
    std::vector<double> times;
    zs::SetUpReport report;
    for (int k = 0; k < repeats; ++k) {
      const auto start = std::chrono::steady_clock::now();
      report = zs::RunSetUp(picture, request);
      times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    Distributions& d = groups[Group(e.file)];
    ++d.maps;
    d.seconds.push_back(Percentile(times, 0.5));
    std::printf("%s:", e.file.c_str());
    for (const zs::SetUpStepReport& s : report.steps)
      std::printf(" %s %s;", zs::SetUpStepName(s.step),
                  s.outcome == zs::StepOutcome::kRefused  ? ("refused (" + s.reason + ")").c_str()
                  : s.outcome == zs::StepOutcome::kNotRun ? "-"
                                                          : s.evidence.c_str());
    std::printf(" %.3f s\n", d.seconds.back());
    const auto* refusal = report.Refusal();
    if (refusal && refusal->step == zs::SetUpStep::kCheck) ++d.refusedByCheck;
    if (!report.setUp.pick || !report.setUp.pick->ok) continue;
    ++d.found;
    const zs::FieldRect f = report.setUp.field;
    const zs::ScaleSnapshot scale = Colours(report.setUp.pick->colours);
    // Found right: every edge within 3 pixels of the true plot area.
    const bool right = std::abs(f.left - e.field.left) <= 3 && std::abs(f.top - e.field.top) <= 3 &&
                       std::abs(f.right - e.field.right) <= 3 && std::abs(f.bottom - e.field.bottom) <= 3;
    (right ? d.right : d.off).push_back(report.setUp.far.Percent());
    const auto start = std::chrono::steady_clock::now();
    zs::FarPixelsOfField(picture, f, scale);
    d.checkSeconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    d.grown.push_back(Share(picture, {f.left - 6, f.top - 6, f.right + 6, f.bottom + 6}, scale));
    const zs::FieldRect b = report.setUp.bar->rect;
    d.withBar.push_back(Share(picture,
                              {std::min(f.left, b.left), std::min(f.top, b.top), std::max(f.right, b.right),
                               std::max(f.bottom, b.bottom)},
                              scale));
    d.picture.push_back(Share(picture, {0, 0, picture.Width() - 1, picture.Height() - 1}, scale));
    if (!report.setUp.pick->continuous)
      d.bandLost.push_back(BandLost(picture, f, report.setUp.pick->colours));
  }
  std::printf("\nshare (%%) of the field's pixels far from every scale colour\n");
  for (const auto& [group, d] : groups) {
    std::printf("  %s: %d maps, %d picked, %d refused by the check\n", group.c_str(), d.maps, d.found,
                d.refusedByCheck);
    PrintDistribution("found, right field", d.right);
    PrintDistribution("found, field off", d.off);
    PrintDistribution("field grown 6 px", d.grown);
    PrintDistribution("field with its bar", d.withBar);
    PrintDistribution("the whole picture", d.picture);
    PrintDistribution("a band lost (stepped)", d.bandLost);
    std::printf("    whole set-up, median of the maps' medians: %.4f s (the check alone %.4f s)\n",
                Percentile(d.seconds, 0.5), Percentile(d.checkSeconds, 0.5));
  }
  return 0;
}
