#include "geometry/MapScan.h"

#include <array>
#include <unordered_map>
#include <utility>

namespace zs::mapscan {

namespace {
constexpr int kBackgroundChroma = 24;     // the background is white, grey or black
constexpr double kBackgroundShare = 0.4;  // of the picture's border pixels
constexpr int kBridge = 2;                // background lines this thin between drawn pixels are inside
}  // namespace

TColor MedianColour(std::vector<TColor>& colours) {
  // A histogram a channel: the colours are many (a line of a large picture) and
  // each channel has 256 values.
  std::array<std::array<int, 256>, 3> count{};
  for (const TColor c : colours) ++count[0][RedOf(c)], ++count[1][GreenOf(c)], ++count[2][BlueOf(c)];
  std::array<int, 3> m{};
  const long half = static_cast<long>(colours.size() / 2);
  for (int i = 0; i < 3; ++i) {
    long seen = 0;
    int v = 0;
    while (v < 255 && seen + count[i][v] <= half) seen += count[i][v++];
    m[i] = v;
  }
  return MakeColor(m[0], m[1], m[2]);
}

Scan::Scan(const PictureBuffer& picture) : picture_(picture), w_(picture.Width()), h_(picture.Height()) {
  FindBackground();
  FillOutside();
}

// The most common colour of the border, when it is neutral and most of the
// border is near it; a coloured border is the map's own.
void Scan::FindBackground() {
  std::unordered_map<TColor, int> count;
  std::vector<TColor> border;
  for (int x = 0; x < w_; ++x) border.insert(border.end(), {At(x, 0), At(x, h_ - 1)});
  for (int y = 1; y + 1 < h_; ++y) border.insert(border.end(), {At(0, y), At(w_ - 1, y)});
  for (const TColor c : border) ++count[c];
  const auto mode = std::max_element(count.begin(), count.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
  const long near = std::count_if(border.begin(), border.end(),
                                  [&](TColor c) { return Delta(c, mode->first) <= kInkDelta; });
  hasBackground_ = Chroma(mode->first) <= kBackgroundChroma &&
                   static_cast<double>(near) >= kBackgroundShare * static_cast<double>(border.size());
  background_ = mode->first;
}

// Which pixels the outside may pass: background, but not a line of it at most
// kBridge pixels across between drawn pixels (white grid lines over a map, the
// gap between a map and its frame). A bit a pixel, made a row at a time from the
// drawn pixels of the rows kBridge around it.
std::vector<std::uint64_t> Scan::Passable() const {
  std::vector<std::uint64_t> passable((static_cast<std::size_t>(w_) * h_ + 63) / 64, 0);
  const int rows = 2 * kBridge + 1;
  std::vector<std::uint8_t> ink(static_cast<std::size_t>(rows) * w_);
  auto inkRow = [&](int y) { return ink.data() + static_cast<std::size_t>(y % rows) * w_; };
  auto fill = [&](int y) {
    std::uint8_t* row = inkRow(y);
    for (int x = 0; x < w_; ++x) row[x] = Ink(x, y) ? 1 : 0;
  };
  for (int y = 0; y < std::min(h_, kBridge); ++y) fill(y);
  for (int y = 0; y < h_; ++y) {
    if (y + kBridge < h_) fill(y + kBridge);
    const std::uint8_t* row = inkRow(y);
    auto near = [&](int x, int y0, int dx, int dy) {
      for (int k = 1; k <= kBridge; ++k) {
        const int px = x + k * dx, py = y0 + k * dy;
        if (px < 0 || py < 0 || px >= w_ || py >= h_) return false;
        if (inkRow(py)[px]) return true;
      }
      return false;
    };
    for (int x = 0; x < w_; ++x) {
      if (row[x]) continue;
      if ((near(x, y, -1, 0) && near(x, y, 1, 0)) || (near(x, y, 0, -1) && near(x, y, 0, 1))) continue;
      const std::size_t i = Index(x, y);
      passable[i >> 6] |= std::uint64_t{1} << (i & 63);
    }
  }
  return passable;
}

// Background reached from the picture's border is outside; the rest, drawn
// pixels and the background they enclose, is inside. A span fill: each seed
// grows to its row's whole run of passable pixels, and seeds the runs above and
// below it, so that the stack holds runs, not pixels.
void Scan::FillOutside() {
  outside_.assign((static_cast<std::size_t>(w_) * h_ + 63) / 64, 0);
  if (!hasBackground_) return;
  const std::vector<std::uint64_t> passable = Passable();
  std::vector<std::pair<int, int>> stack;
  auto open = [&](int x, int y) {
    const std::size_t i = Index(x, y);
    return ((passable[i >> 6] >> (i & 63)) & 1u) != 0 && Inside(x, y);
  };
  auto seedRuns = [&](int y, int from, int to) {
    if (y < 0 || y >= h_) return;
    for (int x = from; x <= to; ++x) {
      if (!open(x, y)) continue;
      stack.emplace_back(x, y);
      while (x + 1 <= to && open(x + 1, y)) ++x;
    }
  };
  seedRuns(0, 0, w_ - 1);
  seedRuns(h_ - 1, 0, w_ - 1);
  for (int y = 1; y + 1 < h_; ++y) {
    if (open(0, y)) stack.emplace_back(0, y);
    if (open(w_ - 1, y)) stack.emplace_back(w_ - 1, y);
  }
  while (!stack.empty()) {
    const auto [x0, y] = stack.back();
    stack.pop_back();
    if (!open(x0, y)) continue;
    int left = x0, right = x0;
    while (left > 0 && open(left - 1, y)) --left;
    while (right + 1 < w_ && open(right + 1, y)) ++right;
    for (int x = left; x <= right; ++x) SetOutside(Index(x, y));
    seedRuns(y - 1, left, right);
    seedRuns(y + 1, left, right);
  }
}

std::vector<TColor> SideLine(const Scan& s, const FieldRect& r, Side side, int depth) {
  std::vector<TColor> line;
  if (side == Side::Top || side == Side::Bottom) {
    const int y = side == Side::Top ? r.top + depth : r.bottom - depth;
    for (int x = r.left; x <= r.right; ++x) line.push_back(s.At(x, y));
  } else {
    const int x = side == Side::Left ? r.left + depth : r.right - depth;
    for (int y = r.top; y <= r.bottom; ++y) line.push_back(s.At(x, y));
  }
  return line;
}

std::optional<TColor> UniformColour(const std::vector<TColor>& line, double share) {
  std::vector<TColor> copy = line;
  const TColor median = MedianColour(copy);
  const long near =
      std::count_if(line.begin(), line.end(), [&](TColor c) { return Delta(c, median) <= kLineDelta; });
  if (static_cast<double>(near) < share * static_cast<double>(line.size())) return std::nullopt;
  return median;
}

}  // namespace zs::mapscan
