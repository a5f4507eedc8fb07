// Finding the field and the colour bar on maps with a known plot area and bar.
//
//   bench_find_map MANIFEST [REPEATS]
//
// MANIFEST is written by tests/data/findmap/make_findmap_fixtures.py --bench. Per
// renderer (the file name up to its last '-'): the share of maps whose field is the
// true plot area, and within 1 pixel of the true plot area on every edge; the fields that reach into the bar
// or past the plot area by more than a pixel (into the labels); the share whose
// bar is found along the true one; the share whose found line picks the same
// colours as a line drawn by hand along the bar's centre, and the share within
// CIEDE2000 1 of them (maps where the hand's line itself is refused are counted
// apart); and the refusals of pictures meant to
// be refused. Then, side by side on one core, the time of both finds per picture
// against decoding it and against one legend pick (REPEATS runs each, the median);
// ZS_BENCH_VERBOSE lists every miss.
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "colour/Ciede2000.h"
#include "decode/PictureDecode.h"
#include "geometry/MapFinder.h"
#include "legend/LegendPick.h"
#include "map_manifest.h"

namespace {

using Entry = zs::bench::MapEntry;

bool Overlap(const zs::FieldRect& a, const zs::FieldRect& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// Within `slack` pixels of the rectangle.
bool Near(const zs::FieldRect& r, zs::PixelPoint p, int slack) {
  return p.x >= r.left - slack && p.x <= r.right + slack && p.y >= r.top - slack && p.y <= r.bottom + slack;
}

// Every colour within CIEDE2000 1 of the other pick's: what a hand's line a pixel
// aside changes on a JPEG.
bool NearColours(const zs::LegendPickResult& a, const zs::LegendPickResult& b) {
  for (std::size_t i = 0; i < a.colours.size(); ++i)
    if (zs::DeltaE2000(zs::SrgbToLab(a.colours[i]), zs::SrgbToLab(b.colours[i])) > 1.0) return false;
  return true;
}

struct Tally {
  int maps = 0, fieldExact = 0, fieldWithin = 0, fieldOver = 0, bars = 0, barFound = 0, sameColours = 0,
      nearColours = 0;
  int handRefused = 0;
  int toRefuse = 0, refused = 0;
};

template <typename F>
double MedianSeconds(int repeats, F&& f) {
  std::vector<double> t;
  for (int i = 0; i < repeats; ++i) {
    const auto start = std::chrono::steady_clock::now();
    f();
    t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::nth_element(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(t.size() / 2), t.end());
  return t[t.size() / 2];
}

std::string Rect(const zs::FieldRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// A line drawn by hand along the bar's centre, from its first colour to its last.
std::pair<zs::PixelPoint, zs::PixelPoint> HandLine(const Entry& e) {
  const zs::FieldRect& b = e.bar;
  if (e.orientation == "vertical")
    return {{(b.left + b.right) / 2, b.bottom}, {(b.left + b.right) / 2, b.top}};
  return {{b.left, (b.top + b.bottom) / 2}, {b.right, (b.top + b.bottom) / 2}};
}

// One map's finds against its truth, added to its renderer's tally.
void Score(const Entry& e, const zs::PictureBuffer& picture, Tally& t, bool verbose) {
  const bool hasBar = e.orientation != "none";
  const zs::MapFindResult r = zs::FindMap(picture, hasBar || !e.ok);
  if (!e.ok) {
    ++t.toRefuse;
    if (!r.ok) ++t.refused;
    if (r.ok && verbose) std::printf("  %s: not refused\n", e.file.c_str());
    return;
  }
  ++t.maps;
  const zs::MapFindResult field = r.ok ? r : zs::FindMap(picture, false);
  const zs::FieldRect &f = field.field, &g = e.field;
  const bool within = field.ok && std::abs(f.left - g.left) <= 1 && std::abs(f.top - g.top) <= 1 &&
                      std::abs(f.right - g.right) <= 1 && std::abs(f.bottom - g.bottom) <= 1;
  const bool over = field.ok && (f.left < g.left - 1 || f.top < g.top - 1 || f.right > g.right + 1 ||
                                 f.bottom > g.bottom + 1 || (hasBar && Overlap(f, e.bar)));
  t.fieldWithin += within;
  t.fieldExact +=
      field.ok && f.left == g.left && f.top == g.top && f.right == g.right && f.bottom == g.bottom;
  t.fieldOver += over;
  if (verbose && !within)
    std::printf("  %s: field %s, true %s%s\n", e.file.c_str(),
                field.ok ? Rect(f).c_str() : field.message.c_str(), Rect(g).c_str(),
                over ? " (reaches out)" : "");
  if (!hasBar) return;
  ++t.bars;
  const bool vertical = e.orientation == "vertical";
  // Along the bar: across it within its colours, each end within 3 pixels of the bar's.
  const bool found = r.ok && r.bar && r.bar->vertical == vertical && Near(e.bar, r.bar->from, 3) &&
                     Near(e.bar, r.bar->to, 3) &&
                     (vertical ? r.bar->from.x >= e.bar.left && r.bar->from.x <= e.bar.right
                               : r.bar->from.y >= e.bar.top && r.bar->from.y <= e.bar.bottom);
  t.barFound += found;
  const auto [from, to] = HandLine(e);
  const zs::LegendPickResult hand = zs::PickLegend(picture, from, to);
  if (!hand.ok) {
    ++t.handRefused;
    return;
  }
  const zs::LegendPickResult pick =
      r.bar ? zs::PickLegend(picture, r.bar->from, r.bar->to) : zs::LegendPickResult{};
  const bool same = pick.ok && pick.colours == hand.colours;
  t.sameColours += same;
  t.nearColours += pick.ok && NearColours(pick, hand);
  if (verbose && !same)
    std::printf("  %s: bar %s, true %s%s\n", e.file.c_str(),
                r.bar ? Rect(r.bar->rect).c_str() : r.message.c_str(), Rect(e.bar).c_str(),
                found ? " (other colours)" : "");
}

double Share(int part, int whole) { return whole ? 100.0 * part / whole : 0.0; }

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_find_map MANIFEST [REPEATS]\n");
    return 2;
  }
  const std::string manifest = argv[1];
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const bool verbose = std::getenv("ZS_BENCH_VERBOSE") != nullptr;
  const std::string dir = manifest.substr(0, manifest.find_last_of('/') + 1);
  std::map<std::string, Tally> tallies;
  double findTime = 0, decodeTime = 0, pickTime = 0, worstFind = 0;
  int timed = 0;
  for (const Entry& e : zs::bench::ReadMapManifest(manifest)) {
    const std::string path = dir + e.file;
    const std::string renderer = e.file.substr(0, e.file.find_last_of('-'));
    const zs::PictureBuffer picture = zs::LoadPicture(path, 1);
    Score(e, picture, tallies[renderer], verbose);
    if (!e.ok) continue;
    const double find = MedianSeconds(repeats, [&] { (void)zs::FindMap(picture, true); });
    findTime += find;
    worstFind = std::max(worstFind, find);
    decodeTime += MedianSeconds(repeats, [&] { (void)zs::LoadPicture(path, 1); });
    const auto [from, to] = HandLine(e);
    pickTime += MedianSeconds(repeats, [&] { (void)zs::PickLegend(picture, from, to); });
    ++timed;
  }
  std::printf("%-12s %5s %7s %9s %8s %7s %9s %9s %9s %8s\n", "renderer", "maps", "exact", "field<=1",
              "reaches", "bar", "same pick", "pick dE<1", "hand-ref", "refused");
  for (const auto& [name, t] : tallies)
    std::printf("%-12s %5d %6.1f%% %8.1f%% %8d %6.1f%% %8.1f%% %8.1f%% %9d %5d/%d\n", name.c_str(), t.maps,
                Share(t.fieldExact, t.maps), Share(t.fieldWithin, t.maps), t.fieldOver,
                Share(t.barFound, t.bars), Share(t.sameColours, t.bars - t.handRefused),
                Share(t.nearColours, t.bars - t.handRefused), t.handRefused, t.refused, t.toRefuse);
  if (timed > 0)
    std::printf(
        "per picture on one core (median of %d): both finds %.2f ms (slowest %.2f ms), decoding %.2f ms, "
        "one legend pick %.2f ms; finds / decoding %.2f\n",
        repeats, 1e3 * findTime / timed, 1e3 * worstFind, 1e3 * decodeTime / timed, 1e3 * pickTime / timed,
        findTime / decodeTime);
  return 0;
}
