// The legend pick on maps with a known bar: random drags along each bar, as a hand
// makes them, against the bar's true colours (a stepped bar's bands, a smooth
// bar's colour map at 64 places against the picked polyline).
//
//   bench_legend_pick MANIFEST [DRAGS_PER_PICTURE] [SEED] [short | plot]
//   bench_legend_pick MANIFEST line
//
// MANIFEST is written by tests/data/legend/make_legend_fixtures.py. Each drag's ends
// lie anywhere across the bar (so the line may slant) and overshoot the bar's ends
// by -4 to +40 pixels; with "short" they stop 0 to 1 cell short instead; with
// "plot" they are lines across the map (and its frame) instead, where every
// accepted pick is a wrong one ("found" is then that share). Half of
// the drags run from the high end to the low one. Prints, per encoding and kind
// of bar: the share of drags that gave the bar's count; of those, the share whose every
// colour is within CIEDE2000 2.75 of the true one; the largest and mean CIEDE2000
// of a picked colour to the true one; the picks with a colour off by more than 5
// (ZS_BENCH_LIMIT sets another limit, ZS_BENCH_VERBOSE lists them and the
// refusals); and, for bars of 16 bands, the share of the map's nodes (40 x 30,
// 5 x 5 pixels, scale values 1..16) whose thickness with the picked scale equals
// that with the true scale, exactly and within 0.05.
//
// With "line", one pick per picture along the bar's true middle line from end
// to end, as the map finder gives it: a row per picture with the truth, what was
// read (count, smooth, the ends' distance to the true ends, the worst colour) or
// the refusal, and a verdict (right, refused, wrong); then the three counts.
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/PictureBuffer.h"
#include "colour/Ciede2000.h"
#include "decode/PictureDecode.h"
#include "legend/LegendPick.h"
#include "sampling/NodeSampling.h"

namespace {

struct Entry {
  std::string file, encoding, kind, orientation;
  int bar[4] = {};  // left top right bottom, inclusive
  int plot[4] = {};
  double ends[4] = {};              // the bar's true low and high end (x y x y)
  std::vector<zs::TColor> colours;  // low end to high end: the bands, or 256 map entries
};

zs::TColor FromHex(const std::string& h) {
  const unsigned v = static_cast<unsigned>(std::stoul(h.substr(1), nullptr, 16));
  return zs::MakeColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

std::vector<Entry> ReadManifest(const std::string& path) {
  std::ifstream in(path);
  std::vector<Entry> entries;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    Entry e;
    s >> e.file >> e.encoding >> e.kind >> e.orientation;
    for (int& v : e.bar) s >> v;
    for (int& v : e.plot) s >> v;
    int count = 0;
    for (double& v : e.ends) s >> v;
    s >> count;
    e.colours.resize(static_cast<std::size_t>(count));
    for (auto& c : e.colours) {
      std::string h;
      s >> h;
      c = FromHex(h);
    }
    entries.push_back(e);
  }
  return entries;
}

// Node thicknesses over the map's plot with the scale's values 1..16.
std::vector<long double> MapValues(const zs::PictureBuffer& picture, const Entry& e,
                                   const std::vector<zs::TColor>& colours) {
  zs::ScaleSnapshot scale(static_cast<int>(colours.size()));
  scale.colours = colours;
  for (int i = 0; i < scale.Size(); ++i) scale.values[i] = static_cast<float>(i + 1);
  zs::NodeSampler sampler;
  std::vector<long double> out;
  const int nx = 40, ny = 30, s = 2;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const int cx = e.plot[0] + 4 + (e.plot[2] - e.plot[0] - 8) * i / (nx - 1);
      const int cy = e.plot[1] + 4 + (e.plot[3] - e.plot[1] - 8) * j / (ny - 1);
      out.push_back(sampler.NodeThickness(picture, scale, {cx - s, cy - s, cx + s, cy + s}));
    }
  return out;
}

struct Tally {
  int drags = 0, picked = 0, within = 0, wrong = 0;
  double maxDelta = 0, sumDelta = 0;
  long nodes = 0, nodesEqual = 0, nodesNear = 0;
  int sumDeltaCount = 0;
};

// A pick is close when every colour is within this of the true one.
constexpr double kClose = 2.75;

// The colour of a smooth pick's polyline at share u of the way from its start.
zs::TColor PolylineAt(const std::vector<zs::TColor>& entries, double u) {
  const double x = u * (entries.size() - 1);
  const int i = std::min(static_cast<int>(x), static_cast<int>(entries.size()) - 2);
  const zs::TColor a = entries[i], b = entries[i + 1];
  auto mix = [&](int p, int q) { return static_cast<int>(std::lround(p + (x - i) * (q - p))); };
  return zs::MakeColor(mix(zs::RedOf(a), zs::RedOf(b)), mix(zs::GreenOf(a), zs::GreenOf(b)),
                       mix(zs::BlueOf(a), zs::BlueOf(b)));
}

double DeltaE(zs::TColor a, zs::TColor b) { return zs::DeltaE2000(zs::SrgbToLab(a), zs::SrgbToLab(b)); }

// One pick per picture along the bar's true line: right when it has the true
// count (a smooth bar: read as smooth), every colour within kLineClose and both
// ends within a cell's fifth (2 pixels for a smooth bar).
constexpr double kLineClose = 5.0;

int LineMode(const std::string& manifest) {
  const std::string base = manifest.substr(0, manifest.find_last_of('/') + 1);
  int right = 0, refused = 0, wrong = 0;
  for (const Entry& e : ReadManifest(manifest)) {
    const zs::PictureBuffer picture = zs::LoadPicture(QString::fromStdString(base + e.file));
    const zs::PixelPoint from{static_cast<int>(std::lround(e.ends[0])),
                              static_cast<int>(std::lround(e.ends[1]))};
    const zs::PixelPoint to{static_cast<int>(std::lround(e.ends[2])),
                            static_cast<int>(std::lround(e.ends[3]))};
    const auto r = zs::PickLegend(picture, from, to);
    const bool smooth = e.colours.size() == 256;
    std::printf("%-34s %-8s %3zu  ", e.file.c_str(), e.kind.c_str(), e.colours.size());
    if (!r.ok) {
      ++refused;
      std::printf("refused: %s\n", r.message.c_str());
      continue;
    }
    const double length = std::hypot(e.ends[2] - e.ends[0], e.ends[3] - e.ends[1]);
    const double startOff = std::hypot(r.start.x - e.ends[0], r.start.y - e.ends[1]);
    const double endOff = std::hypot(r.end.x - e.ends[2], r.end.y - e.ends[3]);
    double worst = 0;
    if (smooth) {
      for (int k = 0; k <= 100; ++k)
        worst = std::max(worst,
                         DeltaE(PolylineAt(r.colours, k / 100.0), e.colours[std::min(255, k * 256 / 100)]));
    } else if (r.colours.size() == e.colours.size()) {
      for (std::size_t i = 0; i < e.colours.size(); ++i)
        worst = std::max(worst, DeltaE(r.colours[i], e.colours[i]));
    }
    const double endLimit = smooth ? 2.0 : std::max(1.0, 0.2 * length / e.colours.size());
    const bool ok = r.continuous == smooth && (smooth || r.colours.size() == e.colours.size()) &&
                    worst <= kLineClose && startOff <= endLimit && endOff <= endLimit;
    (ok ? right : wrong)++;
    std::printf("%s %3zu%s ends %.1f %.1f dE %.1f\n", ok ? "right" : "WRONG", r.colours.size(),
                r.continuous ? " smooth" : "", startOff, endOff, worst);
  }
  std::printf("right %d, refused %d, wrong %d\n", right, refused, wrong);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc == 3 && std::string(argv[2]) == "line") return LineMode(argv[1]);
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_legend_pick MANIFEST [DRAGS] [SEED] [short]\n");
    return 2;
  }
  const std::string manifest = argv[1];
  const int drags = argc > 2 ? std::atoi(argv[2]) : 50;
  std::mt19937 rng(argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 1u);
  const bool shortDrags = argc > 4 && std::string(argv[4]) == "short";
  const bool plotDrags = argc > 4 && std::string(argv[4]) == "plot";
  const std::string base = manifest.substr(0, manifest.find_last_of('/') + 1);

  std::map<std::string, Tally> tallies;
  for (const Entry& e : ReadManifest(manifest)) {
    const zs::PictureBuffer picture = zs::LoadPicture(QString::fromStdString(base + e.file));
    // The node values are compared for 16 entries, the scale's count.
    const bool sixteen = e.colours.size() == zs::kDefaultScaleSize;
    const auto trueValues = sixteen ? MapValues(picture, e, e.colours) : std::vector<long double>{};
    const bool vertical = e.orientation == "vertical";
    // Along: the bar's axis from its low end; across: the other axis.
    const double lowEnd = vertical ? e.bar[3] : e.bar[0];
    const double highEnd = vertical ? e.bar[1] : e.bar[2];
    const double acrossMin = (vertical ? e.bar[0] : e.bar[1]) + 2;
    const double acrossMax = std::max(acrossMin, (vertical ? e.bar[2] : e.bar[3]) - 2.0);
    const double sign = highEnd > lowEnd ? 1 : -1;
    const double cell = std::fabs(highEnd - lowEnd) / std::min<std::size_t>(e.colours.size(), 16);
    std::uniform_real_distribution<double> across(acrossMin, acrossMax);
    std::uniform_real_distribution<double> over(shortDrags ? -cell : -4.0, shortDrags ? 0.0 : 40.0);
    Tally& t = tallies[e.encoding + " " + e.kind];
    if (plotDrags) {
      // Lines across the map, at least a bar's length long: each pick is a guess.
      std::uniform_real_distribution<double> px(e.plot[0] - 20, e.plot[2] + 20),
          py(e.plot[1] - 20, e.plot[3] + 20);
      for (int d = 0; d < drags; ++d) {
        zs::PixelPoint a, b;
        do {
          a = {static_cast<int>(px(rng)), static_cast<int>(py(rng))};
          b = {static_cast<int>(px(rng)), static_cast<int>(py(rng))};
        } while (std::hypot(a.x - b.x, a.y - b.y) < std::fabs(highEnd - lowEnd) * 0.8);
        ++t.drags;
        if (zs::PickLegend(picture, a, b).ok) {
          ++t.picked;
          if (std::getenv("ZS_BENCH_VERBOSE"))
            std::printf("%s (%d,%d)-(%d,%d) picked on the map\n", e.file.c_str(), a.x, a.y, b.x, b.y);
        }
      }
      continue;
    }
    for (int d = 0; d < drags; ++d) {
      double a0 = lowEnd - sign * over(rng), a1 = highEnd + sign * over(rng);
      double c0 = across(rng), c1 = across(rng);
      const bool reversed = d % 2 == 1;
      if (reversed) {
        std::swap(a0, a1);
        std::swap(c0, c1);
      }
      auto point = [&](double along, double acr) {
        return vertical
                   ? zs::PixelPoint{static_cast<int>(std::lround(acr)), static_cast<int>(std::lround(along))}
                   : zs::PixelPoint{static_cast<int>(std::lround(along)), static_cast<int>(std::lround(acr))};
      };
      const auto r = zs::PickLegend(picture, point(a0, c0), point(a1, c1));
      ++t.drags;
      if (!r.ok) {
        if (std::getenv("ZS_BENCH_VERBOSE"))
          std::printf("%s (%d,%d)-(%d,%d) refused: %s\n", e.file.c_str(), point(a0, c0).x, point(a0, c0).y,
                      point(a1, c1).x, point(a1, c1).y, r.message.c_str());
        continue;
      }
      const bool smooth = e.colours.size() == 256;
      if (!smooth && r.colours.size() != e.colours.size()) {
        if (std::getenv("ZS_BENCH_VERBOSE"))
          std::printf("%s: %zu colours, not %zu\n", e.file.c_str(), r.colours.size(), e.colours.size());
        continue;
      }
      ++t.picked;
      // A smooth bar's truth: the colour map at 64 places, against the picked polyline.
      auto truth = e.colours;
      std::vector<zs::TColor> picked = r.colours;
      if (smooth) {
        truth.clear();
        picked.clear();
        for (int k = 0; k < 64; ++k) {
          const double u = k / 63.0;
          truth.push_back(e.colours[std::min(255, static_cast<int>(u * 256))]);
          const double x = u * (r.colours.size() - 1);
          const int i = std::min(static_cast<int>(x), static_cast<int>(r.colours.size()) - 2);
          const zs::TColor a = r.colours[i], b = r.colours[i + 1];
          auto mix = [&](int p, int q) { return static_cast<int>(std::lround(p + (x - i) * (q - p))); };
          picked.push_back(zs::MakeColor(mix(zs::RedOf(a), zs::RedOf(b)), mix(zs::GreenOf(a), zs::GreenOf(b)),
                                         mix(zs::BlueOf(a), zs::BlueOf(b))));
        }
      }
      if (reversed) std::reverse(truth.begin(), truth.end());
      double worst = 0;
      for (std::size_t i = 0; i < truth.size(); ++i) {
        const double de = zs::DeltaE2000(zs::SrgbToLab(picked[i]), zs::SrgbToLab(truth[i]));
        worst = std::max(worst, de);
        t.sumDelta += de;
        ++t.sumDeltaCount;
      }
      t.maxDelta = std::max(t.maxDelta, worst);
      if (worst <= kClose) ++t.within;
      if (worst > (std::getenv("ZS_BENCH_LIMIT") ? std::atof(std::getenv("ZS_BENCH_LIMIT")) : 5.0)) {
        ++t.wrong;
        if (std::getenv("ZS_BENCH_VERBOSE")) {
          std::printf("%s (%d,%d)-(%d,%d) %s:", e.file.c_str(), point(a0, c0).x, point(a0, c0).y,
                      point(a1, c1).x, point(a1, c1).y, r.continuous ? "continuous" : "stepped");
          for (std::size_t i = 0; i < truth.size(); ++i)
            std::printf(" %.1f", zs::DeltaE2000(zs::SrgbToLab(picked[i]), zs::SrgbToLab(truth[i])));
          std::printf("\n");
        }
      }
      if (!sixteen) continue;
      if (reversed) std::reverse(picked.begin(), picked.end());
      const auto values = MapValues(picture, e, picked);
      for (std::size_t i = 0; i < values.size(); ++i) {
        ++t.nodes;
        if (values[i] == trueValues[i]) ++t.nodesEqual;
        if (std::fabs(static_cast<double>(values[i] - trueValues[i])) <= 0.05) ++t.nodesNear;
      }
    }
  }
  std::printf("%-16s %6s %8s %8s %7s %7s %6s %8s %8s\n", "pictures", "drags", "found", "<=2.75", "max dE",
              "mean dE", "off>5", "nodes ==", "|d|<=.05");
  for (const auto& [name, t] : tallies)
    std::printf("%-16s %6d %7.2f%% %7.2f%% %7.2f %7.2f %6d %7.2f%% %7.2f%%\n", name.c_str(), t.drags,
                100.0 * t.picked / t.drags, t.picked ? 100.0 * t.within / t.picked : 0.0, t.maxDelta,
                t.sumDeltaCount ? t.sumDelta / t.sumDeltaCount : 0.0, t.wrong,
                t.nodes ? 100.0 * t.nodesEqual / t.nodes : 0.0,
                t.nodes ? 100.0 * t.nodesNear / t.nodes : 0.0);
  return 0;
}
