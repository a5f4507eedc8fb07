#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <vector>

#include "geometry/MapFinder.h"
#include "geometry/MapScan.h"

namespace zs {

namespace mapscan {

namespace {

constexpr int kFieldGap = 1;       // lines beside the field (its frame) where no bar is looked for
constexpr int kMinBarLength = 20;  // and a bar is at least this long
constexpr int kMinBarWidth = 3;    // and this wide
constexpr int kAcrossDelta = 12;   // neighbouring lines of a bar differ by less (mean)
constexpr int kBarSpan = 60;       // a bar's colours span at least this
constexpr int kBarSegments = 16;   // along the bar, for the test that colours do not return
constexpr int kReturnGap = 4;      // segments this far apart
constexpr int kReturnDelta = 16;   // differ by more than this
constexpr int kRunSlack = 2;       // neighbouring lines of a bar start and end this close
constexpr int kTaperSlack = 2;     // lines across fewer than the bar's middle: a tapering end
constexpr double kTieShare = 0.9;  // a second bar this long is as likely as the first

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
// come back (one colour, another, then the first again).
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
  // A frame pixel unlike the frame's colour that is still black or grey and
  // unlike the background is the frame too (its anti-aliased shade changes along
  // it where the line falls between pixels).
  auto off = [&](TColor c, TColor frame) {
    return Delta(c, frame) > kLineDelta &&
           (Chroma(c) > kFrameChroma || (l.s.HasBackground() && Delta(c, l.s.Background()) <= kInkDelta));
  };
  auto unframed = [&](int i) {
    return frameA && frameB && Chroma(*frameA) <= kFrameChroma && Chroma(*frameB) <= kFrameChroma &&
           (off(first[i], *frameA) || off(last[i], *frameB));
  };
  while (e - b > kMinBarLength && (unlike(b) || unframed(b))) ++b;
  while (e - b > kMinBarLength && (unlike(e) || unframed(e))) --e;
  auto isFrame = [&](int i, int inward) {
    const int j = std::clamp(i + 3 * inward, 0, static_cast<int>(along.size()) - 1);
    return Chroma(along[i]) <= kFrameChroma && Delta(along[i], along[j]) > kFrameContrast;
  };
  for (int k = 0; k < kMaxFrame && e - b > kMinBarLength && isFrame(b, 1); ++k) ++b;
  for (int k = 0; k < kMaxFrame && e - b > kMinBarLength && isFrame(e, -1); ++k) --e;
  // Ends that taper (triangles for values past the bar's range, rounded ends)
  // are no part of it: fewer lines across are of the bar's colour there than
  // along its middle. (A bar is at most a third as thick as it is long.)
  const int centre = (lines.begin + lines.end) / 2, reach = (e - b) / 3 + kMaxFrame;
  auto thickness = [&](int i) {
    const int p = s.run.begin + i;
    auto ofBar = [&](int line) { return Delta(l.At(line, p), along[i]) <= kLineDelta; };
    int lo = centre, hi = centre;
    while (lo > std::max(0, centre - reach) && ofBar(lo - 1)) --lo;
    while (hi < std::min(l.Count() - 1, centre + reach) && ofBar(hi + 1)) ++hi;
    return hi - lo + 1;
  };
  if (e - b > 2 * kMinBarLength) {
    std::vector<int> middle;
    for (int i = b + (e - b) / 4; i <= e - (e - b) / 4; ++i) middle.push_back(thickness(i));
    std::nth_element(middle.begin(), middle.begin() + static_cast<std::ptrdiff_t>(middle.size() / 2),
                     middle.end());
    const int full = middle[middle.size() / 2];
    while (e - b > kMinBarLength && thickness(b) < full - kTaperSlack) ++b;
    while (e - b > kMinBarLength && thickness(e) < full - kTaperSlack) --e;
  }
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
      if (m - k < kReturnGap || Delta(seg[k], seg[m]) > kReturnDelta) continue;
      // Alike segments far apart: the colours came back when one between them
      // is unlike both; a bar of few bands has long runs of one colour.
      for (int j = k + 1; j < m; ++j)
        if (Delta(seg[j], seg[k]) > kBarSpan / 2 && Delta(seg[j], seg[m]) > kBarSpan / 2) return std::nullopt;
    }
  if (span < kBarSpan) return std::nullopt;
  return Run{s.run.begin + b, s.run.begin + e};
}

void CollectBars(const Scan& scan, const FieldRect& field, bool vertical, std::vector<BarCandidate>& out) {
  const Lines l{scan, vertical};
  const Run excluded = vertical ? Run{field.left - kFieldGap, field.right + kFieldGap}
                                : Run{field.top - kFieldGap, field.bottom + kFieldGap};
  const int side = vertical ? field.bottom - field.top + 1 : field.right - field.left + 1;
  // A bar as short as a sixth of the field beside it (a short bar below a wide map).
  for (const Strip& s : FindStrips(l, excluded, std::max(kMinBarLength, side / 6))) {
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

}  // namespace

MapFindResult BarBeside(const Scan& scan, const FieldRect& f, const std::vector<FieldRect>& panels) {
  MapFindResult result;
  result.field = f;
  std::vector<BarCandidate> bars;
  CollectBars(scan, f, true, bars);
  CollectBars(scan, f, false, bars);
  auto onPanel = [&](const BarCandidate& c) {
    const FieldRect& b = c.bar.rect;
    return std::any_of(panels.begin(), panels.end(), [&](const FieldRect& p) {
      return b.left <= p.right && p.left <= b.right && b.top <= p.bottom && p.top <= b.bottom;
    });
  };
  bars.erase(std::remove_if(bars.begin(), bars.end(), onPanel), bars.end());
  std::sort(bars.begin(), bars.end(),
            [](const BarCandidate& a, const BarCandidate& b) { return a.length > b.length; });
  // Pieces of the longest bar (a strip that noise broke in two) are no second bar.
  // So are strips beside it of the same orientation and ends (a bar that a line
  // of JPEG's noise or a tick mark along it parted), a few lines off.
  auto overlaps = [&](const BarCandidate& c) {
    const FieldRect &a = bars[0].bar.rect, &b = c.bar.rect;
    if (a.left <= b.right + kMinBarWidth && b.left <= a.right + kMinBarWidth &&
        a.top <= b.bottom + kMinBarWidth && b.top <= a.bottom + kMinBarWidth)
      return true;
    if (c.bar.vertical != bars[0].bar.vertical) return false;
    const bool v = c.bar.vertical;
    const int gap = v ? std::max(a.left, b.left) - std::min(a.right, b.right)
                      : std::max(a.top, b.top) - std::min(a.bottom, b.bottom);
    const int ends = v ? std::max(std::abs(a.top - b.top), std::abs(a.bottom - b.bottom))
                       : std::max(std::abs(a.left - b.left), std::abs(a.right - b.right));
    return gap <= 2 * kMaxFrame && ends <= kMaxFrame;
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

}  // namespace mapscan

MapFindResult FindBar(const PictureBuffer& picture, const FieldRect& field) {
  if (picture.Empty())
    return MapFindResult{false, field, std::nullopt, "no colour bar found: the picture is empty"};
  // Other panels of the field's size (a faceted figure sharing one bar) are
  // maps, not bars.
  const mapscan::Scan scan(picture);
  using mapscan::kMaxFrame;
  const FieldRect around{field.left - kMaxFrame, field.top - kMaxFrame, field.right + kMaxFrame,
                         field.bottom + kMaxFrame};
  return mapscan::BarBeside(scan, field, mapscan::LikePanels(scan, around, field));
}

}  // namespace zs
