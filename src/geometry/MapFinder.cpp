#include "geometry/MapFinder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <unordered_map>
#include <vector>

namespace zs {

namespace {

// Colour differences are the largest of the three channels' differences: cheap,
// and what JPEG noise and anti-aliasing are best bounded by.
constexpr int kInkDelta = 18;             // a pixel this far from the background is drawn on it
constexpr int kBackgroundChroma = 24;     // the background is white, grey or black
constexpr double kBackgroundShare = 0.4;  // of the picture's border pixels
constexpr int kLineDelta = 24;            // a pixel this close to its line's median is of its colour
constexpr double kUniformShare = 0.8;     // a line is of one colour over this share of it
constexpr double kFrameShare = 0.95;      // and a frame line over this share (a map's black edge is less)
constexpr int kFrameChroma = 40;          // and black or grey
constexpr int kFrameContrast = 40;        // and unlike the map inside it
constexpr int kSameLine = 12;             // frame lines this close are one colour
constexpr int kMaxFrame = 4;              // frame lines at a side at most
constexpr double kDividerShare = 0.95;    // a line across the map parting off a bar is this much one colour
constexpr int kMinSide = 16;              // shortest side of a field
constexpr double kMinAreaShare = 0.02;    // smallest field against the picture
constexpr double kMinInkShare = 0.6;      // of a field's pixels unlike the background
constexpr double kOneColourShare = 0.95;
constexpr double kStripedShare = 0.9;  // a field whose rows or columns are this often one colour each is a
                                       // bar  // a field this much of one colour is a panel, no map
constexpr int kFieldGap = 1;           // lines beside the field (its frame) where no bar is looked for
constexpr int kMinBarLength = 20;      // and a bar is at least this long
constexpr int kMinBarWidth = 3;        // and this wide
constexpr int kAcrossDelta = 12;       // neighbouring lines of a bar differ by less (mean)
constexpr int kBarSpan = 60;           // a bar's colours span at least this
constexpr int kBarSegments = 16;       // along the bar, for the test that colours do not return
constexpr int kReturnGap = 4;          // segments this far apart
constexpr int kReturnDelta = 16;       // differ by more than this
constexpr int kRunSlack = 2;           // neighbouring lines of a bar start and end this close
constexpr double kTieShare = 0.9;      // a second bar this long is as likely as the first

int Delta(TColor a, TColor b) {
  return std::max(
      {std::abs(RedOf(a) - RedOf(b)), std::abs(GreenOf(a) - GreenOf(b)), std::abs(BlueOf(a) - BlueOf(b))});
}

int Chroma(TColor c) {
  return std::max({RedOf(c), GreenOf(c), BlueOf(c)}) - std::min({RedOf(c), GreenOf(c), BlueOf(c)});
}

TColor MedianColour(std::vector<TColor>& colours) {
  std::array<std::vector<int>, 3> channel;
  for (auto& c : channel) c.reserve(colours.size());
  for (const TColor c : colours) {
    channel[0].push_back(RedOf(c));
    channel[1].push_back(GreenOf(c));
    channel[2].push_back(BlueOf(c));
  }
  std::array<int, 3> m{};
  for (int i = 0; i < 3; ++i) {
    auto mid = channel[i].begin() + static_cast<std::ptrdiff_t>(channel[i].size() / 2);
    std::nth_element(channel[i].begin(), mid, channel[i].end());
    m[i] = *mid;
  }
  return MakeColor(m[0], m[1], m[2]);
}

// The picture's pixels, its background, and which pixels lie inside whatever is
// drawn on the background.
class Scan {
 public:
  explicit Scan(const PictureBuffer& picture) : w_(picture.Width()), h_(picture.Height()) {
    pixels_.resize(static_cast<std::size_t>(w_) * h_);
    for (int y = 0; y < h_; ++y) {
      const std::uint8_t* row = picture.Row(y);
      for (int x = 0; x < w_; ++x, row += 3) pixels_[Index(x, y)] = MakeColor(row[2], row[1], row[0]);
    }
    FindBackground();
    FillInside();
  }

  int Width() const { return w_; }
  int Height() const { return h_; }
  TColor At(int x, int y) const { return pixels_[Index(x, y)]; }
  bool HasBackground() const { return hasBackground_; }
  TColor Background() const { return background_; }
  bool Ink(int x, int y) const { return !hasBackground_ || Delta(At(x, y), background_) > kInkDelta; }
  bool Inside(int x, int y) const { return inside_[Index(x, y)] != 0; }

 private:
  std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y) * w_ + x; }

  // The most common colour of the border, when it is neutral and most of the
  // border is near it; a coloured border is the map's own.
  void FindBackground() {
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

  // Background reached from the picture's border is outside; the rest, drawn
  // pixels and the background they enclose, is inside.
  void FillInside() {
    inside_.assign(pixels_.size(), 1);
    if (!hasBackground_) return;
    std::vector<int> stack;
    auto visit = [&](int x, int y) {
      if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
      const std::size_t i = Index(x, y);
      if (!inside_[i] || Ink(x, y)) return;
      inside_[i] = 0;
      stack.push_back(static_cast<int>(i));
    };
    for (int x = 0; x < w_; ++x) visit(x, 0), visit(x, h_ - 1);
    for (int y = 0; y < h_; ++y) visit(0, y), visit(w_ - 1, y);
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      const int x = i % w_, y = i / w_;
      visit(x - 1, y), visit(x + 1, y), visit(x, y - 1), visit(x, y + 1);
    }
  }

  int w_, h_;
  std::vector<TColor> pixels_;
  std::vector<std::uint8_t> inside_;
  bool hasBackground_ = false;
  TColor background_ = clWhite;
};

long Area(const FieldRect& r) {
  return static_cast<long>(r.right - r.left + 1) * static_cast<long>(r.bottom - r.top + 1);
}

// The largest rectangle of inside pixels (the histogram method, one pass).
FieldRect LargestInsideRectangle(const Scan& s) {
  const int w = s.Width();
  std::vector<int> height(static_cast<std::size_t>(w) + 1, 0);
  std::vector<int> stack;
  FieldRect best{0, 0, -1, -1};
  long bestArea = 0;
  for (int y = 0; y < s.Height(); ++y) {
    for (int x = 0; x < w; ++x) height[x] = s.Inside(x, y) ? height[x] + 1 : 0;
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

// A line of the field at one side, `depth` lines in from its edge.
enum class Side { Top, Bottom, Left, Right };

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

// The line's colour when most of it is one colour.
std::optional<TColor> UniformColour(const std::vector<TColor>& line, double share = kUniformShare) {
  std::vector<TColor> copy = line;
  const TColor median = MedianColour(copy);
  const long near =
      std::count_if(line.begin(), line.end(), [&](TColor c) { return Delta(c, median) <= kLineDelta; });
  if (static_cast<double>(near) < share * static_cast<double>(line.size())) return std::nullopt;
  return median;
}

// A black or grey line across the whole rectangle, near a side but not its frame,
// with no line of its colour two lines to either side, parts off what lies beyond
// it (a colour bar drawn against the map, sharing its frame): the rectangle ends
// before the line.
FieldRect CutAtDivider(const Scan& s, FieldRect r) {
  auto divider = [&](Side side, int depth) {
    const std::optional<TColor> c = UniformColour(SideLine(s, r, side, depth), kDividerShare);
    if (!c || Chroma(*c) > kFrameChroma) return false;
    for (const int d : {depth - 2, depth + 2}) {
      const std::optional<TColor> n = UniformColour(SideLine(s, r, side, d));
      if (n && Delta(*n, *c) <= kFrameContrast) return false;
    }
    return true;
  };
  for (const Side side : {Side::Right, Side::Left, Side::Bottom, Side::Top}) {
    const bool across = side == Side::Right || side == Side::Left;
    const int room = across ? r.right - r.left + 1 : r.bottom - r.top + 1;
    for (int depth = kMaxFrame + 1; depth < room / 4; ++depth) {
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
  int blended = 0;       // lines of other colours outside the last colour (anti-aliasing)
  int last = 0;          // lines of the last colour
  bool goesOn = false;   // the last colour goes on into the map
  bool mapsOwn = false;  // and is lighter than the line before it: the map's
};

FrameLines FrameAt(const Scan& s, const FieldRect& r, Side side) {
  const int room = (side == Side::Top || side == Side::Bottom) ? r.bottom - r.top : r.right - r.left;
  std::vector<TColor> frame;
  while (static_cast<int>(frame.size()) < std::min(kMaxFrame, room / 4)) {
    const std::optional<TColor> c =
        UniformColour(SideLine(s, r, side, static_cast<int>(frame.size())), kFrameShare);
    if (!c || Chroma(*c) > kFrameChroma) break;
    frame.push_back(*c);
  }
  const int n = static_cast<int>(frame.size());
  if (n == 0) return {};
  int first = n - 1;
  while (first > 0 && Delta(frame[first - 1], frame[n - 1]) <= kSameLine) --first;
  const std::optional<TColor> next = UniformColour(SideLine(s, r, side, n));
  const bool goesOn = next && Delta(*next, frame[n - 1]) <= kFrameContrast;
  auto lightness = [](TColor c) { return RedOf(c) + GreenOf(c) + BlueOf(c); };
  return {first, n - first, goesOn,
          goesOn && first > 0 && lightness(frame[first]) > lightness(frame[first - 1])};
}

// The rectangle without its frame. A frame is as thick on every side it has, as
// the sides where it ends in a step to the map tell (one line when none does): a
// side whose last colour goes on into the map (a map whose edge is the frame's
// black) keeps what is beyond that.
FieldRect WithoutFrame(const Scan& s, FieldRect r) {
  const std::array<Side, 4> sides{Side::Top, Side::Bottom, Side::Left, Side::Right};
  std::array<FrameLines, 4> lines{};
  int thickness = kMaxFrame + 1;
  for (int i = 0; i < 4; ++i) {
    lines[i] = FrameAt(s, r, sides[i]);
    if (lines[i].last > 0 && !lines[i].goesOn) thickness = std::min(thickness, lines[i].last);
  }
  if (thickness > kMaxFrame) thickness = 1;
  auto depth = [&](int i) {
    return lines[i].blended + (lines[i].mapsOwn ? 0 : std::min(lines[i].last, thickness));
  };
  return FieldRect{r.left + depth(2), r.top + depth(0), r.right - depth(3), r.bottom - depth(1)};
}

// Why the rectangle is no map; empty when it is one.
std::string MapRefusal(const Scan& s, const FieldRect& r) {
  const std::string none = "no map found: no rectangle of map colours";
  if (r.right - r.left + 1 < kMinSide || r.bottom - r.top + 1 < kMinSide ||
      static_cast<double>(Area(r)) < kMinAreaShare * s.Width() * s.Height())
    return none;
  std::vector<TColor> colours;
  long ink = 0;
  for (int y = r.top; y <= r.bottom; y += 2)
    for (int x = r.left; x <= r.right; x += 2) {
      colours.push_back(s.At(x, y));
      if (s.Ink(x, y)) ++ink;
    }
  const double n = static_cast<double>(colours.size());
  if (static_cast<double>(ink) < kMinInkShare * n) return none + " (mostly background)";
  std::vector<TColor> copy = colours;
  const TColor median = MedianColour(copy);
  const long same =
      std::count_if(colours.begin(), colours.end(), [&](TColor c) { return Delta(c, median) <= 12; });
  if (static_cast<double>(same) > kOneColourShare * n) return none + " (one colour)";
  // Rows (or columns) each of one colour: a colour bar alone, or stripes.
  for (const Side side : {Side::Top, Side::Left}) {
    const int count = side == Side::Top ? r.bottom - r.top + 1 : r.right - r.left + 1;
    const int step = std::max(1, count / 64);  // a sample of the lines tells
    int uniform = 0, seen = 0;
    for (int depth = 0; depth < count; depth += step, ++seen)
      uniform += UniformColour(SideLine(s, r, side, depth)).has_value();
    if (uniform > kStripedShare * seen) return none + " (only stripes, as of a colour bar)";
  }
  return {};
}

// The picture seen as lines across which a bar lies: columns for a vertical bar
// (positions along it are rows), rows for a horizontal one.
struct Lines {
  const Scan& s;
  bool vertical;
  int Count() const { return vertical ? s.Width() : s.Height(); }
  int Length() const { return vertical ? s.Height() : s.Width(); }
  TColor At(int line, int pos) const { return vertical ? s.At(line, pos) : s.At(pos, line); }
  bool Inside(int line, int pos) const { return vertical ? s.Inside(line, pos) : s.Inside(pos, line); }
};

struct Run {
  int begin = 0;  // positions, inclusive
  int end = 0;
};

// A group of neighbouring lines holding runs that start and end alike.
struct Strip {
  int first = 0, last = 0;  // lines
  Run run;                  // positions common to all its lines
  Run tail;                 // the last line's run
};

struct BarCandidate {
  FoundBar bar;
  int length = 0;
  int firstLine = 0, lastLine = 0;
};

std::vector<Strip> FindStrips(const Lines& l, Run excluded, int minLength) {
  std::vector<Strip> done, open;
  for (int line = 0; line < l.Count(); ++line) {
    std::vector<Strip> next;
    if (line < excluded.begin || line > excluded.end) {
      for (int pos = 0; pos < l.Length();) {
        if (!l.Inside(line, pos)) {
          ++pos;
          continue;
        }
        Run run{pos, pos};
        while (run.end + 1 < l.Length() && l.Inside(line, run.end + 1)) ++run.end;
        pos = run.end + 1;
        if (run.end - run.begin + 1 < minLength) continue;
        auto same = std::find_if(open.begin(), open.end(), [&](const Strip& s) {
          return std::abs(s.tail.begin - run.begin) <= kRunSlack &&
                 std::abs(s.tail.end - run.end) <= kRunSlack;
        });
        if (same == open.end()) {
          next.push_back(Strip{line, line, run, run});
          continue;
        }
        Strip s = *same;
        open.erase(same);
        s.last = line;
        s.tail = run;
        s.run = Run{std::max(s.run.begin, run.begin), std::min(s.run.end, run.end)};
        next.push_back(s);
      }
    }
    done.insert(done.end(), open.begin(), open.end());
    open = std::move(next);
  }
  done.insert(done.end(), open.begin(), open.end());
  return done;
}

// The widest band of the strip's lines that are alike across and vary along.
std::optional<Run> BarLines(const Lines& l, const Strip& s) {
  const int p0 = s.run.begin + 2, p1 = s.run.end - 2;
  if (p1 - p0 < kMinBarLength / 2) return std::nullopt;
  auto varies = [&](int line) {
    std::array<int, 3> lo{255, 255, 255}, hi{0, 0, 0};
    for (int p = p0; p <= p1; ++p) {
      const TColor c = l.At(line, p);
      const std::array<int, 3> v{RedOf(c), GreenOf(c), BlueOf(c)};
      for (int i = 0; i < 3; ++i) lo[i] = std::min(lo[i], v[i]), hi[i] = std::max(hi[i], v[i]);
    }
    return std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]}) >= kBarSpan / 2;
  };
  auto alike = [&](int a, int b) {
    long sum = 0;
    for (int p = p0; p <= p1; ++p) sum += Delta(l.At(a, p), l.At(b, p));
    return sum <= static_cast<long>(kAcrossDelta) * (p1 - p0 + 1);
  };
  std::optional<Run> best;
  for (int line = s.first; line <= s.last;) {
    if (!varies(line)) {
      ++line;
      continue;
    }
    Run band{line, line};
    while (band.end < s.last && varies(band.end + 1) && alike(band.end, band.end + 1)) ++band.end;
    if (!best || band.end - band.begin > best->end - best->begin) best = band;
    line = band.end + 1;
  }
  if (!best || best->end - best->begin + 1 < kMinBarWidth) return std::nullopt;
  return best;
}

// The bar's colours along it (the median across its middle lines), its ends left
// out where its outer lines differ from its middle (the triangles or rounded ends
// some bars have) and then its frame; nullopt when the colours do not change, or
// come back.
std::optional<Run> BarExtent(const Lines& l, const Strip& s, Run lines) {
  const int mid = (lines.begin + lines.end) / 2;
  const int half = std::max(0, (lines.end - lines.begin) / 4);
  std::vector<TColor> along;
  std::vector<TColor> across;
  for (int p = s.run.begin; p <= s.run.end; ++p) {
    across.clear();
    for (int line = mid - half; line <= mid + half; ++line) across.push_back(l.At(line, p));
    along.push_back(MedianColour(across));
  }
  int b = 0, e = static_cast<int>(along.size()) - 1;
  auto unlike = [&](int i) {
    const int p = s.run.begin + i;
    return std::max(Delta(l.At(lines.begin, p), along[i]), Delta(l.At(lines.end, p), along[i])) >
           kFrameContrast;
  };
  // A bar framed on both sides ends where its frame does.
  std::vector<TColor> first, last;
  for (int p = s.run.begin; p <= s.run.end; ++p)
    first.push_back(l.At(s.first, p)), last.push_back(l.At(s.last, p));
  const std::optional<TColor> frameA = UniformColour(first), frameB = UniformColour(last);
  auto unframed = [&](int i) {
    return frameA && frameB && Chroma(*frameA) <= kFrameChroma && Chroma(*frameB) <= kFrameChroma &&
           (Delta(first[i], *frameA) > kLineDelta || Delta(last[i], *frameB) > kLineDelta);
  };
  while (e - b > kMinBarLength && (unlike(b) || unframed(b))) ++b;
  while (e - b > kMinBarLength && (unlike(e) || unframed(e))) --e;
  auto isFrame = [&](int i, int inward) {
    const int j = std::clamp(i + 3 * inward, 0, static_cast<int>(along.size()) - 1);
    return Chroma(along[i]) <= kFrameChroma && Delta(along[i], along[j]) > kFrameContrast;
  };
  for (int k = 0; k < kMaxFrame && e - b > kMinBarLength && isFrame(b, 1); ++k) ++b;
  for (int k = 0; k < kMaxFrame && e - b > kMinBarLength && isFrame(e, -1); ++k) --e;
  const int n = e - b + 1;
  if (n < kMinBarLength || lines.end - lines.begin + 1 > n / 3) return std::nullopt;
  std::array<TColor, kBarSegments> seg{};
  for (int k = 0; k < kBarSegments; ++k) {
    const int from = b + n * (4 * k + 1) / (4 * kBarSegments), to = b + n * (4 * k + 3) / (4 * kBarSegments);
    std::vector<TColor> part(along.begin() + from, along.begin() + std::max(from + 1, to));
    seg[k] = MedianColour(part);
  }
  int span = 0;
  for (int k = 0; k < kBarSegments; ++k)
    for (int m = k + 1; m < kBarSegments; ++m) {
      span = std::max(span, Delta(seg[k], seg[m]));
      if (m - k >= kReturnGap && Delta(seg[k], seg[m]) <= kReturnDelta) return std::nullopt;
    }
  if (span < kBarSpan) return std::nullopt;
  return Run{s.run.begin + b, s.run.begin + e};
}

void CollectBars(const Scan& scan, const FieldRect& field, bool vertical, std::vector<BarCandidate>& out) {
  const Lines l{scan, vertical};
  const Run excluded = vertical ? Run{field.left - kFieldGap, field.right + kFieldGap}
                                : Run{field.top - kFieldGap, field.bottom + kFieldGap};
  const int side = vertical ? field.bottom - field.top + 1 : field.right - field.left + 1;
  for (const Strip& s : FindStrips(l, excluded, std::max(kMinBarLength, side / 4))) {
    if (s.last - s.first + 1 < kMinBarWidth) continue;
    const std::optional<Run> lines = BarLines(l, s);
    if (!lines) continue;
    const std::optional<Run> extent = BarExtent(l, s, *lines);
    if (!extent) continue;
    BarCandidate c;
    c.length = extent->end - extent->begin + 1;
    c.firstLine = lines->begin;
    c.lastLine = lines->end;
    c.bar.vertical = vertical;
    // Between the middle of the strip, frame included (which JPEG's blur at the
    // bar's sides does not move), and that of the bar's colours (which a faint
    // anti-aliased side does not move), to the nearer pixel.
    const int centre =
        std::clamp((s.first + s.last + lines->begin + lines->end + 2) / 4, lines->begin, lines->end);
    if (vertical) {
      c.bar.rect = FieldRect{lines->begin, extent->begin, lines->end, extent->end};
      c.bar.from = PixelPoint{centre, extent->end};
      c.bar.to = PixelPoint{centre, extent->begin};
    } else {
      c.bar.rect = FieldRect{extent->begin, lines->begin, extent->end, lines->end};
      c.bar.from = PixelPoint{extent->begin, centre};
      c.bar.to = PixelPoint{extent->end, centre};
    }
    out.push_back(c);
  }
}

// The bar beside the field, or why there is none.
MapFindResult BarBeside(const Scan& scan, const FieldRect& f) {
  MapFindResult result;
  result.field = f;
  std::vector<BarCandidate> bars;
  CollectBars(scan, f, true, bars);
  CollectBars(scan, f, false, bars);
  std::sort(bars.begin(), bars.end(),
            [](const BarCandidate& a, const BarCandidate& b) { return a.length > b.length; });
  // Pieces of the longest bar (a strip that noise broke in two) are no second bar.
  auto overlaps = [&](const BarCandidate& c) {
    const FieldRect &a = bars[0].bar.rect, &b = c.bar.rect;
    return a.left <= b.right + kMinBarWidth && b.left <= a.right + kMinBarWidth &&
           a.top <= b.bottom + kMinBarWidth && b.top <= a.bottom + kMinBarWidth;
  };
  if (!bars.empty()) bars.erase(std::remove_if(bars.begin() + 1, bars.end(), overlaps), bars.end());
  if (bars.empty()) {
    result.message = "no colour bar found beside the map";
  } else if (bars.size() > 1 && bars[1].length >= kTieShare * bars[0].length) {
    result.message = "two colour bars are equally likely; give the legend's line";
  } else {
    result.bar = bars[0].bar;
    result.ok = true;
  }
  return result;
}

}  // namespace

MapFindResult FindMap(const PictureBuffer& picture, bool findBar) {
  MapFindResult result;
  if (picture.Empty()) {
    result.message = "no map found: the picture is empty";
    return result;
  }
  const Scan scan(picture);
  FieldRect f = LargestInsideRectangle(scan);
  if (f.right >= f.left && f.bottom >= f.top) {
    f = WithoutFrame(scan, CutAtDivider(scan, f));
  }
  result.message = MapRefusal(scan, f);
  if (!result.message.empty()) return result;
  if (findBar) return BarBeside(scan, f);
  result.field = f;
  result.ok = true;
  return result;
}

MapFindResult FindBar(const PictureBuffer& picture, const FieldRect& field) {
  if (picture.Empty())
    return MapFindResult{false, field, std::nullopt, "no colour bar found: the picture is empty"};
  return BarBeside(Scan(picture), field);
}

}  // namespace zs
