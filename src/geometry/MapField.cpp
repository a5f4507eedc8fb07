#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "geometry/MapFinder.h"
#include "geometry/MapScan.h"

namespace zs::mapscan {

namespace {

constexpr double kFrameShare =
    0.95;                      // a frame line is of one colour over this share (a map's black edge is less)
constexpr int kSameLine = 12;  // frame lines this close are one colour
constexpr double kDividerShare = 0.95;    // a line across the map parting off a bar is this much one colour
constexpr int kMinSide = 16;              // shortest side of a field
constexpr double kMinAreaShare = 0.02;    // smallest field against the picture
constexpr double kMinInkShare = 0.6;      // of a field's pixels unlike the background
constexpr double kOneColourShare = 0.95;  // a field this much of one colour is a panel, no map
constexpr int kPatternDelta = 32;         // and unlike by this
constexpr double kPatternShare = 0.5;     // of a field's pixels unlike their neighbours: a pattern
constexpr double kLikeSide = 0.8;         // panels whose sides are this alike are of like size
constexpr int kMaxPanels = 12;
constexpr double kGoesOnShare = 0.15;  // a map's colours go on beyond a side over this share of it
constexpr int kMinGoesOn = 5;          // pixels in a run
constexpr std::size_t kTickWidth = 3;  // pixels across a tick mark
constexpr double kBlendShare = 0.8;    // of a line's pixels between a frame and the map
constexpr double kOpenShare = 0.06;    // and a side is open where they go on over this share
constexpr double kGapShare = 0.9;      // a line across the field this much background is a gap
constexpr int kGapLines = 3;           // in a band of this many lines            // panels named at most
// A field whose rows or columns are this often one colour each is striped, and a
// bar when its short side is also under kBarShape of its long one.
constexpr double kStripedShare = 0.9;
constexpr double kBarShape = 0.5;

// The largest rectangle of inside pixels outside the `taken` rectangles (the
// histogram method, one pass).
FieldRect LargestInsideRectangle(const Scan& s, const std::vector<FieldRect>& taken = {}) {
  const int w = s.Width();
  std::vector<int> height(static_cast<std::size_t>(w) + 1, 0);
  std::vector<int> stack;
  FieldRect best{0, 0, -1, -1};
  long bestArea = 0;
  for (int y = 0; y < s.Height(); ++y) {
    for (int x = 0; x < w; ++x) height[x] = s.Inside(x, y) ? height[x] + 1 : 0;
    for (const FieldRect& t : taken)
      if (y >= t.top && y <= t.bottom)
        for (int x = std::max(0, t.left); x <= std::min(w - 1, t.right); ++x) height[x] = 0;
    stack.clear();
    for (int x = 0; x <= w; ++x) {
      while (!stack.empty() && height[stack.back()] >= height[x]) {
        const int h = height[stack.back()];
        stack.pop_back();
        const int left = stack.empty() ? 0 : stack.back() + 1;
        if (static_cast<long>(h) * (x - left) > bestArea) {
          bestArea = static_cast<long>(h) * (x - left);
          best = FieldRect{left, y - h + 1, x - 1, y};
        }
      }
      stack.push_back(x);
    }
  }
  return best;
}

// Frame lines at a side at most: kMaxFrame, more on a large picture (a figure
// drawn or scaled to thousands of pixels draws its lines as thick).
int MaxFrame(const Scan& s) { return std::max(kMaxFrame, std::min(s.Width(), s.Height()) / 400); }

// A black or grey line across the whole rectangle, near a side but not its frame,
// with no line of its colour two lines to either side, parts off what lies beyond
// it (a colour bar drawn against the map, sharing its frame): the rectangle ends
// before the line.
FieldRect CutAtDivider(const Scan& s, FieldRect r) {
  auto divider = [&](Side side, int depth) {
    const std::optional<TColor> c = UniformColour(SideLine(s, r, side, depth), kDividerShare);
    if (!c || Chroma(*c) > kFrameChroma) return false;
    // A line near the background colour across the map is a grid line.
    if (s.HasBackground() && Delta(*c, s.Background()) <= kFrameContrast) return false;
    for (const int d : {depth - 2, depth + 2}) {
      const std::optional<TColor> n = UniformColour(SideLine(s, r, side, d));
      if (n && Delta(*n, *c) <= kFrameContrast) return false;
    }
    return true;
  };
  for (const Side side : {Side::Right, Side::Left, Side::Bottom, Side::Top}) {
    const bool across = side == Side::Right || side == Side::Left;
    const int room = across ? r.right - r.left + 1 : r.bottom - r.top + 1;
    for (int depth = MaxFrame(s) + 1; depth < room / 4; ++depth) {
      if (!divider(side, depth)) continue;
      (side == Side::Right    ? r.right
       : side == Side::Left   ? r.left
       : side == Side::Bottom ? r.bottom
                              : r.top) +=
          (side == Side::Right || side == Side::Bottom) ? -(depth + 1) : depth + 1;
      break;
    }
  }
  return r;
}

// The black or grey lines at one side of the rectangle, each of one colour: the
// frame, and perhaps the map's own edge where it has the frame's colour.
struct FrameLines {
  int blended = 0;          // lines of other colours outside the last colour (anti-aliasing)
  int last = 0;             // lines of the last colour
  bool goesOn = false;      // the last colour goes on into the map
  bool mapsOwn = false;     // and is lighter than the line before it: the map's
  TColor colour = clBlack;  // the last colour
};

// The line's colour when it is a frame line: black or grey over nearly all of it,
// tick marks crossing it (black or grey, darker) included.
std::optional<TColor> FrameColour(const std::vector<TColor>& line) {
  std::vector<TColor> copy = line;
  const TColor median = MedianColour(copy);
  if (Chroma(median) > kFrameChroma) return std::nullopt;
  auto sum = [](TColor c) { return RedOf(c) + GreenOf(c) + BlueOf(c); };
  // Tick marks are thin: a run of darker pixels no longer than kTickWidth.
  long on = 0;
  for (std::size_t i = 0; i < line.size();) {
    if (Delta(line[i], median) <= kLineDelta) {
      ++on, ++i;
      continue;
    }
    std::size_t j = i;
    while (j < line.size() && Delta(line[j], median) > kLineDelta && Chroma(line[j]) <= kFrameChroma &&
           sum(line[j]) < sum(median))
      ++j;
    if (j > i && j - i <= kTickWidth) on += static_cast<long>(j - i);
    i = std::max(j, i + 1);
  }
  if (static_cast<double>(on) < kFrameShare * static_cast<double>(line.size())) return std::nullopt;
  return median;
}

// Lines inside a frame that blend its colour into the map's (anti-aliasing of a
// frame line that falls between pixels): each pixel between the frame's colour
// and the map's two lines further in, and unlike the map's. At most two.
int InnerBlends(const Scan& s, const FieldRect& r, Side side, int depth, TColor frame) {
  const int room = (side == Side::Top || side == Side::Bottom) ? r.bottom - r.top : r.right - r.left;
  int k = 0;
  for (; k < 2 && depth + k + 2 < room / 4; ++k) {
    const std::vector<TColor> line = SideLine(s, r, side, depth + k),
                              map = SideLine(s, r, side, depth + k + 2);
    long seen = 0, blend = 0;
    auto sum = [](TColor c) { return RedOf(c) + GreenOf(c) + BlueOf(c); };
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (Delta(frame, map[i]) <= 2 * kFrameContrast) continue;
      ++seen;
      auto between = [&](int p, int f, int m) {
        return p >= std::min(f, m) - kInkDelta && p <= std::max(f, m) + kInkDelta;
      };
      // A dark frame's line falling between pixels leaves its grey outside it
      // and a darker shade of the map inside: darker than the map will do.
      const TColor c = line[i], m = map[i];
      const bool darker = sum(frame) < sum(m) && RedOf(c) <= RedOf(m) + kInkDelta &&
                          GreenOf(c) <= GreenOf(m) + kInkDelta && BlueOf(c) <= BlueOf(m) + kInkDelta;
      if ((darker ||
           (between(RedOf(c), RedOf(frame), RedOf(m)) && between(GreenOf(c), GreenOf(frame), GreenOf(m)) &&
            between(BlueOf(c), BlueOf(frame), BlueOf(m)))) &&
          Delta(c, m) > kInkDelta)
        ++blend;
    }
    if (seen < static_cast<long>(line.size()) / 4 || blend < kBlendShare * static_cast<double>(seen)) break;
  }
  return k;
}

FrameLines FrameAt(const Scan& s, const FieldRect& r, Side side) {
  const int room = (side == Side::Top || side == Side::Bottom) ? r.bottom - r.top : r.right - r.left;
  // Up to two lines outside the frame that blend it into what lies beyond (a bar
  // against the map) are the frame's.
  int lead = 0;
  while (lead < 2 && lead < room / 4 && !FrameColour(SideLine(s, r, side, lead))) ++lead;
  if (lead > 0 && (lead >= room / 4 || !FrameColour(SideLine(s, r, side, lead)))) lead = 0;
  std::vector<TColor> frame;
  while (static_cast<int>(frame.size()) < std::min(MaxFrame(s), room / 4 - lead)) {
    const std::optional<TColor> c = FrameColour(SideLine(s, r, side, lead + static_cast<int>(frame.size())));
    if (!c) break;
    frame.push_back(*c);
  }
  const int n = static_cast<int>(frame.size());
  if (n == 0) return {};
  int first = n - 1;
  while (first > 0 && Delta(frame[first - 1], frame[n - 1]) <= kSameLine) --first;
  first += lead;
  const std::optional<TColor> next = UniformColour(SideLine(s, r, side, lead + n));
  const bool goesOn = next && Delta(*next, frame[n - 1]) <= kFrameContrast;
  auto lightness = [](TColor c) { return RedOf(c) + GreenOf(c) + BlueOf(c); };
  return {first, n + lead - first, goesOn,
          goesOn && first > lead && lightness(frame[first - lead]) > lightness(frame[first - lead - 1]),
          frame[n - 1]};
}

// The rectangle without its frame. A frame is as thick on every side it has, as
// the sides where it ends in a step to the map tell (one line when none does): a
// side whose last colour goes on into the map (a map whose edge is the frame's
// black) keeps what is beyond that.
FieldRect WithoutFrame(const Scan& s, FieldRect r) {
  const std::array<Side, 4> sides{Side::Top, Side::Bottom, Side::Left, Side::Right};
  std::array<FrameLines, 4> lines{};
  const int maxFrame = MaxFrame(s);
  int thickness = maxFrame + 1;
  for (int i = 0; i < 4; ++i) {
    lines[i] = FrameAt(s, r, sides[i]);
    if (lines[i].last > 0 && !lines[i].goesOn) thickness = std::min(thickness, lines[i].last);
  }
  if (thickness > maxFrame) thickness = 1;
  auto depth = [&](int i) {
    if (lines[i].mapsOwn) return lines[i].blended;
    const int d = lines[i].blended + std::min(lines[i].last, thickness);
    return lines[i].last > 0 && !lines[i].goesOn ? d + InnerBlends(s, r, sides[i], d, lines[i].colour) : d;
  };
  return FieldRect{r.left + depth(2), r.top + depth(0), r.right - depth(3), r.bottom - depth(1)};
}

constexpr const char* kStripes = " (only stripes, as of a colour bar)";

// Why the rectangle is no map; empty when it is one.
std::string MapRefusal(const Scan& s, const FieldRect& r, bool stripesAreBar = true) {
  const std::string none = "no map found: no rectangle of map colours";
  if (r.right - r.left + 1 < kMinSide || r.bottom - r.top + 1 < kMinSide ||
      static_cast<double>(Area(r)) < kMinAreaShare * s.Width() * s.Height())
    return none;
  // Every second pixel each way, fewer on a large field: a million tell. Each
  // sampled row starts one pixel further on, so that a pattern as fine as the
  // step (a 1-pixel checkerboard) is not seen in one of its colours only.
  int step = 2;
  while (static_cast<double>(Area(r)) / (static_cast<double>(step) * step) > 1e6) ++step;
  std::vector<TColor> colours;
  long ink = 0, unlike = 0;
  for (int y = r.top, i = 0; y <= r.bottom; y += step, ++i)
    for (int x = r.left + i % step; x <= r.right; x += step) {
      const TColor c = s.At(x, y);
      colours.push_back(c);
      if (s.Ink(x, y)) ++ink;
      // A map's neighbouring pixels are mostly alike; a fine pattern's or noise's
      // are far unlike both their right and their lower neighbour.
      if (x < r.right && y < r.bottom && Delta(c, s.At(x + 1, y)) > kPatternDelta &&
          Delta(c, s.At(x, y + 1)) > kPatternDelta)
        ++unlike;
    }
  const double n = static_cast<double>(colours.size());
  if (static_cast<double>(unlike) > kPatternShare * n)
    return none + " (a fine pattern such as a checkerboard or noise)";
  if (static_cast<double>(ink) < kMinInkShare * n) return none + " (mostly background)";
  std::vector<TColor> copy = colours;
  const TColor median = MedianColour(copy);
  const long same =
      std::count_if(colours.begin(), colours.end(), [&](TColor c) { return Delta(c, median) <= 12; });
  if (static_cast<double>(same) > kOneColourShare * n) return none + " (one colour)";
  // Rows (or columns) each of one colour: a colour bar alone, or stripes. A bar is
  // narrow across; a map whose value changes one way only (a ramp) is striped
  // too, but large both ways (or, when long, has a bar beside it: ThinBarBeside).
  const int w = r.right - r.left + 1, h = r.bottom - r.top + 1;
  if (!stripesAreBar || std::min(w, h) >= kBarShape * std::max(w, h)) return {};
  for (const Side side : {Side::Top, Side::Left}) {
    const int count = side == Side::Top ? r.bottom - r.top + 1 : r.right - r.left + 1;
    const int step = std::max(1, count / 64);  // a sample of the lines tells
    int uniform = 0, seen = 0;
    for (int depth = 0; depth < count; depth += step, ++seen)
      uniform += UniformColour(SideLine(s, r, side, depth)).has_value();
    if (uniform > kStripedShare * seen) return none + kStripes;
  }
  return {};
}

std::string Edges(const FieldRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// The rectangle grown over the map's colours that go on beyond it: a map without
// a frame whose edge has the background's colour in places (white at one end of
// its colours) lets the outside in there, and the largest rectangle of inside
// pixels is then a part of the map. A side moves out while the line beyond it
// goes on drawn where its own line is drawn, in much the same colour, over a
// good share of it.
// The share of the line beyond the rectangle's side that is drawn where the side
// is, in much the same colour, in runs: the map going on (not JPEG's faint ringing beside
// a dark edge, not the background).
double GoesOnShare(const Scan& s, const FieldRect& r, Side side) {
  const bool row = side == Side::Top || side == Side::Bottom;
  const int edge = side == Side::Top      ? r.top
                   : side == Side::Bottom ? r.bottom
                   : side == Side::Left   ? r.left
                                          : r.right;
  const int next = edge + (side == Side::Top || side == Side::Left ? -1 : 1);
  const int lines = row ? s.Height() : s.Width();
  if (edge < 0 || edge >= lines || next < 0 || next >= lines) return 0;
  const int from = row ? r.left : r.top, to = row ? r.right : r.bottom;
  auto goes = [&](int x0, int y0, int x1, int y1) {
    return s.Ink(x0, y0) && s.Ink(x1, y1) && Delta(s.At(x0, y0), s.At(x1, y1)) <= kLineDelta;
  };
  // In runs of kMinGoesOn or more: tick marks beside a frame are thin.
  int on = 0, run = 0;
  for (int k = from; k <= to + 1; ++k) {
    if (k <= to && (row ? goes(k, edge, k, next) : goes(edge, k, next, k))) {
      ++run;
      continue;
    }
    if (run >= kMinGoesOn) on += run;
    run = 0;
  }
  return static_cast<double>(on) / (to - from + 1);
}

const char* SideName(Side side) {
  return side == Side::Top ? "top" : side == Side::Bottom ? "bottom" : side == Side::Left ? "left" : "right";
}

FieldRect GrownOverMap(const Scan& s, FieldRect r) {
  if (!s.HasBackground()) return r;
  for (bool grown = true; grown;) {
    grown = false;
    for (const Side side : {Side::Top, Side::Bottom, Side::Left, Side::Right}) {
      if (GoesOnShare(s, r, side) < kGoesOnShare) continue;
      grown = true;
      (side == Side::Top      ? r.top
       : side == Side::Bottom ? r.bottom
       : side == Side::Left   ? r.left
                              : r.right) += side == Side::Top || side == Side::Left ? -1 : 1;
    }
  }
  return r;
}

// Why the grown rectangle is not bounded on every side by a frame, tick marks or
// the end of the map's colours: a side where some of them still go on (a map
// whose colours there are near the background's), which the field would cut.
std::string OpenSideRefusal(const Scan& s, const FieldRect& r) {
  if (!s.HasBackground()) return {};
  for (const Side side : {Side::Top, Side::Bottom, Side::Left, Side::Right}) {
    // Three lines on: JPEG's blur at a frameless map's edge is thinner.
    FieldRect on = r;
    (side == Side::Top      ? on.top
     : side == Side::Bottom ? on.bottom
     : side == Side::Left   ? on.left
                            : on.right) += side == Side::Top || side == Side::Left ? -2 : 2;
    const double share = std::min(GoesOnShare(s, r, side), GoesOnShare(s, on, side));
    if (share >= kOpenShare)
      return "no clear map found: the map's colours go on past the " + std::string(SideName(side)) +
             " side of " + Edges(r) + " (" + std::to_string(static_cast<int>(100 * share + 0.5)) +
             " % of it), near the background's colour; give --field";
  }
  return {};
}

// A band of lines across the field, at least kGapLines wide and away from its
// edges, almost wholly of the background, between two lines almost wholly drawn:
// the gap between the straight edges of two maps side by side (panels whose
// labels join them), which no one map has. White grid lines are thinner; the
// background's colour inside a map (white at one end of its colours) does not end
// in straight lines on both sides.
std::string GapRefusal(const Scan& s, const FieldRect& r) {
  if (!s.HasBackground()) return {};
  for (const bool column : {true, false}) {
    const int first = column ? r.left : r.top, last = column ? r.right : r.bottom;
    const int from = column ? r.top : r.left, to = column ? r.bottom : r.right;
    std::vector<double> share;  // of each line's pixels that are background
    for (int line = first; line <= last; ++line) {
      int background = 0;
      for (int k = from; k <= to; ++k) background += !(column ? s.Ink(line, k) : s.Ink(k, line));
      share.push_back(static_cast<double>(background) / (to - from + 1));
    }
    const int n = last - first + 1, margin = std::max(kGapLines, n / 10);
    auto drawnNear = [&](int i, int step) {
      for (int k = 1; k <= kMaxFrame; ++k)
        if (i + k * step >= 0 && i + k * step < n && share[i + k * step] <= 1 - kGapShare) return true;
      return false;
    };
    for (int i = margin; i < n - margin;) {
      if (share[i] < kGapShare) {
        ++i;
        continue;
      }
      int j = i;
      while (j + 1 < n && share[j + 1] >= kGapShare) ++j;
      if (j - i + 1 >= kGapLines && drawnNear(i, -1) && drawnNear(j, 1))
        return "no one map found: the rectangle of map colours " + Edges(r) + " is parted by a gap at " +
               (column ? "x = " : "y = ") + std::to_string(first + i) + ".." + std::to_string(first + j) +
               " (maps side by side?); give --field";
      i = j + 1;
    }
  }
  return {};
}

// The rectangle without lines of background at its sides: a gap between the map
// and a bar parted off it, enclosed where their tick marks meet.
FieldRect WithoutBackgroundLines(const Scan& s, FieldRect r,
                                 std::array<bool, 4> at = {true, true, true, true}) {
  if (!s.HasBackground()) return r;
  auto background = [&](Side side) {
    if (!at[static_cast<int>(side)]) return false;
    const bool row = side == Side::Top || side == Side::Bottom;
    if ((row ? r.bottom - r.top : r.right - r.left) < kMinSide) return false;
    const std::vector<TColor> line = SideLine(s, r, side, 0);
    const long on = std::count_if(line.begin(), line.end(),
                                  [&](TColor c) { return Delta(c, s.Background()) <= kInkDelta; });
    return static_cast<double>(on) >= kGapShare * static_cast<double>(line.size());
  };
  for (bool trimmed = true; trimmed;) {
    trimmed = false;
    for (const Side side : {Side::Top, Side::Bottom, Side::Left, Side::Right}) {
      if (!background(side)) continue;
      trimmed = true;
      (side == Side::Top      ? r.top
       : side == Side::Bottom ? r.bottom
       : side == Side::Left   ? r.left
                              : r.right) += side == Side::Top || side == Side::Left ? 1 : -1;
    }
  }
  return r;
}

// Whether a long striped rectangle has a colour bar beside it that is thin against
// it: a long ramp map (a wall thinning along a pipe), not a bar alone.
bool ThinBarBeside(const Scan& scan, const FieldRect& f) {
  const MapFindResult b = BarBeside(scan, f);
  if (!b.ok || !b.bar) return false;
  const FieldRect& r = b.bar->rect;
  const int across = b.bar->vertical ? r.right - r.left + 1 : r.bottom - r.top + 1;
  return across < kBarShape * std::min(f.right - f.left + 1, f.bottom - f.top + 1);
}

// The rectangle's map without its frame, and why it is no map (empty when it is).
std::pair<FieldRect, std::string> MapIn(const Scan& scan, FieldRect f) {
  if (f.right < f.left || f.bottom < f.top) return {f, MapRefusal(scan, f)};
  const FieldRect grown = GrownOverMap(scan, f);
  const FieldRect cut = CutAtDivider(scan, grown);
  f = WithoutFrame(scan, WithoutBackgroundLines(scan, cut));
  // Where a bar was parted off, a gap left inside its frame line (whose
  // anti-aliased edge kept the cut off it) has the map's frame beyond it.
  const FieldRect inner = WithoutBackgroundLines(
      scan, f,
      {cut.top != grown.top, cut.bottom != grown.bottom, cut.left != grown.left, cut.right != grown.right});
  if (Edges(inner) != Edges(f)) f = WithoutFrame(scan, inner);
  std::string refusal = MapRefusal(scan, f);
  if (refusal.ends_with(kStripes) && ThinBarBeside(scan, f)) refusal = MapRefusal(scan, f, false);
  if (refusal.empty()) refusal = OpenSideRefusal(scan, grown);
  if (refusal.empty()) refusal = GapRefusal(scan, f);
  return {f, refusal};
}

bool LikeSize(const FieldRect& a, const FieldRect& b) {
  auto like = [](int p, int q) { return std::min(p, q) >= kLikeSide * std::max(p, q); };
  return like(a.right - a.left + 1, b.right - b.left + 1) && like(a.bottom - a.top + 1, b.bottom - b.top + 1);
}

}  // namespace

std::vector<FieldRect> LikePanels(const Scan& scan, const FieldRect& found, const FieldRect& field) {
  auto grown = [](const FieldRect& r) { return FieldRect{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2}; };
  std::vector<FieldRect> taken{grown(found)}, panels;
  for (int tries = 0; tries < 2 * kMaxPanels && static_cast<int>(panels.size()) + 1 < kMaxPanels; ++tries) {
    const FieldRect next = LargestInsideRectangle(scan, taken);
    if (next.right < next.left || !LikeSize(next, found)) break;
    taken.push_back(grown(next));
    const auto [map, refusal] = MapIn(scan, next);
    if (refusal.empty() && LikeSize(map, field)) panels.push_back(map);
  }
  return panels;
}

namespace {

std::string PanelsRefusal(const Scan& scan, const FieldRect& found, const FieldRect& field) {
  std::vector<FieldRect> panels = LikePanels(scan, found, field);
  panels.push_back(field);
  if (panels.size() < 2) return {};
  std::sort(panels.begin(), panels.end(), [](const FieldRect& a, const FieldRect& b) {
    return a.top != b.top ? a.top < b.top : a.left < b.left;
  });
  std::string text = (panels.size() == kMaxPanels ? "at least " : "") + std::to_string(panels.size()) +
                     " map panels of like size: ";
  for (std::size_t i = 0; i < panels.size(); ++i)
    text += (i == 0 ? "" : i + 1 == panels.size() ? " and " : ", ") + Edges(panels[i]);
  return text + "; give --field";
}

}  // namespace

}  // namespace zs::mapscan

namespace zs {

MapFindResult FindMap(const PictureBuffer& picture, bool findBar) {
  using namespace mapscan;
  MapFindResult result;
  if (picture.Empty()) {
    result.message = "no map found: the picture is empty";
    return result;
  }
  const Scan scan(picture);
  const FieldRect found = LargestInsideRectangle(scan);
  const auto [f, refusal] = MapIn(scan, found);
  result.message = refusal.empty() ? PanelsRefusal(scan, found, f) : refusal;
  if (!result.message.empty()) return result;
  if (findBar) return BarBeside(scan, f);
  result.field = f;
  result.ok = true;
  return result;
}

}  // namespace zs
