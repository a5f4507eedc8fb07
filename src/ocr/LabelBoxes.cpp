// Where the labels beside a colour bar are: the bar's edge across its line, the
// strip of background beyond it, the ink in that strip as connected pieces, the
// tick marks against the bar, and the pieces gathered into one box per label.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "ocr/LegendOcr.h"

namespace zs {

namespace {

// Pixels addressed along the bar (a) and across it (c).
int Luminance(TColor c) { return (299 * RedOf(c) + 587 * GreenOf(c) + 114 * BlueOf(c)) / 1000; }

// The luminance with light ink on dark paper turned round, so that ink is dark.
int InkLuminance(const PictureBuffer& picture, int x, int y, bool lightInk) {
  const int lum = Luminance(picture.ReadPixel(x, y));
  return lightInk ? 255 - lum : lum;
}

struct BarFrame {
  const PictureBuffer& picture;
  bool upright = true;
  bool lightInk = false;  // labels lighter than their dark surroundings
  TColor At(int a, int c) const { return upright ? picture.ReadPixel(c, a) : picture.ReadPixel(a, c); }
  int Lum(int a, int c) const {
    const int lum = Luminance(At(a, c));
    return lightInk ? 255 - lum : lum;
  }
};

int Distance2(TColor p, TColor q) {
  const int dr = RedOf(p) - RedOf(q), dg = GreenOf(p) - GreenOf(q), db = BlueOf(p) - BlueOf(q);
  return dr * dr + dg * dg + db * db;
}

struct Piece {
  int a0 = 0, a1 = 0, c0 = 0, c1 = 0;  // inclusive extents along and across
  int area = 0;
  double weight = 0, weightedA = 0;  // for a tick's centre along the bar
  bool touchesBar = false;
  int dots = 0, dashes = 0;  // of a label: its decimal points (or commas) and minus signs
};

struct Side {
  std::vector<LabelBox> boxes;
  int gap = 1 << 30;  // median distance from the bar's edge to the labels
};

// The first offset from the line on side `s` at which fewer than half of the
// pixels along the bar keep the colour of the line's own pixel: the bar's edge.
int BarEdge(const BarFrame& f, int aLo, int aHi, int cMid, int s) {
  for (int o = 1; o <= 80; ++o) {
    int same = 0, total = 0;
    for (int a = aLo; a <= aHi; ++a, ++total)
      same += Distance2(f.At(a, cMid), f.At(a, cMid + s * o)) < 60 * 60;
    if (2 * same < total) return o;
  }
  return -1;
}

// Connected pieces of ink (8 neighbours) in `count` columns from c0 outward (c0 + s * k).
std::vector<Piece> InkPieces(const BarFrame& f, int aLo, int aHi, int c0, int count, int s, int inkBelow) {
  const int na = aHi - aLo + 1, nc = count;
  std::vector<std::uint8_t> ink(static_cast<std::size_t>(na) * nc);
  std::vector<int> weight(ink.size());
  for (int i = 0; i < na; ++i)
    for (int k = 0; k < nc; ++k) {
      const int lum = f.Lum(aLo + i, c0 + s * k);
      ink[i * nc + k] = lum < inkBelow;
      weight[i * nc + k] = std::max(0, 255 - lum);
    }
  std::vector<Piece> pieces;
  std::vector<int> stack;
  for (int start = 0; start < na * nc; ++start) {
    if (!ink[start]) continue;
    Piece p{start / nc, start / nc, start % nc, start % nc};
    ink[start] = 0;
    stack.assign(1, start);
    while (!stack.empty()) {
      const int at = stack.back();
      stack.pop_back();
      const int i = at / nc, k = at % nc;
      p.a0 = std::min(p.a0, i), p.a1 = std::max(p.a1, i), p.c0 = std::min(p.c0, k), p.c1 = std::max(p.c1, k);
      ++p.area;
      p.weight += weight[at];
      p.weightedA += weight[at] * (aLo + i);
      for (int di = -1; di <= 1; ++di)
        for (int dk = -1; dk <= 1; ++dk) {
          const int ni = i + di, nk = k + dk;
          if (ni < 0 || nk < 0 || ni >= na || nk >= nc || !ink[ni * nc + nk]) continue;
          ink[ni * nc + nk] = 0;
          stack.push_back(ni * nc + nk);
        }
    }
    p.touchesBar = p.c0 == 0;
    p.a0 += aLo, p.a1 += aLo;
    pieces.push_back(p);
  }
  return pieces;
}

int Median(std::vector<int> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// The text's height in pixels: the median height of the pieces that are glyphs
// (pieces of 4 pixels or more in both directions; a minus or a point is smaller).
int GlyphHeight(const std::vector<Piece>& glyphs, bool upright) {
  std::vector<int> h;
  for (const Piece& g : glyphs) {
    const int along = g.a1 - g.a0 + 1, across = g.c1 - g.c0 + 1;
    const int height = upright ? along : across, width = upright ? across : along;
    if (height >= 4 && width >= 2) h.push_back(height);
  }
  return Median(h);
}

// Joins glyphs into labels: on an upright bar the glyphs of one text line (their
// rows overlap); on a level bar the glyphs of one row closer than half a glyph.
//
// Under a level bar with tick marks each glyph goes to its nearest tick instead:
// a label stands centred on its tick, and a lone narrow digit or a faint point
// leaves gaps that the distance rule would take for the space between labels.
std::vector<Piece> Gather(std::vector<Piece> glyphs, bool upright, int s, int height,
                          const std::vector<double>& ticks) {
  std::vector<int> group(glyphs.size());
  std::iota(group.begin(), group.end(), 0);
  auto root = [&](int i) {
    while (group[i] != i) i = group[i] = group[group[i]];
    return i;
  };
  if (!upright && ticks.size() >= 2) {
    std::vector<int> first(ticks.size(), -1);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      const double centre = 0.5 * (glyphs[i].a0 + glyphs[i].a1);
      const auto nearest = std::min_element(ticks.begin(), ticks.end(), [&](double p, double q) {
        return std::abs(p - centre) < std::abs(q - centre);
      });
      int& g = first[nearest - ticks.begin()];
      if (g < 0) g = static_cast<int>(i);
      group[i] = g;
    }
  }
  for (std::size_t i = 0; i < glyphs.size() && (upright || ticks.size() < 2); ++i)
    for (std::size_t j = i + 1; j < glyphs.size(); ++j) {
      const Piece &p = glyphs[i], &q = glyphs[j];
      const bool alongOverlap = p.a0 <= q.a1 && q.a0 <= p.a1;
      const bool acrossOverlap = p.c0 <= q.c1 && q.c0 <= p.c1;
      const int alongGap = std::max(p.a0, q.a0) - std::min(p.a1, q.a1);
      const int acrossGap = std::max(p.c0, q.c0) - std::min(p.c1, q.c1);
      const bool join = upright ? alongOverlap && acrossGap <= height
                                : acrossOverlap && alongGap <= std::max(3, height * 3 / 5);
      if (join) group[root(static_cast<int>(i))] = root(static_cast<int>(j));
    }
  std::vector<Piece> labels;
  std::vector<int> slot(glyphs.size(), -1);
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const int r = root(static_cast<int>(i));
    if (slot[r] < 0) {
      slot[r] = static_cast<int>(labels.size());
      labels.push_back(glyphs[i]);
      continue;
    }
    Piece& l = labels[slot[r]];
    const Piece& g = glyphs[i];
    l.a0 = std::min(l.a0, g.a0), l.a1 = std::max(l.a1, g.a1), l.c0 = std::min(l.c0, g.c0),
    l.c1 = std::max(l.c1, g.c1);
    l.area += g.area;
  }
  // The points and minus signs of each label, told by their shape and height on
  // the line: what the recogniser's text must have at least as many of.
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    Piece& l = labels[slot[root(static_cast<int>(i))]];
    const Piece& g = glyphs[i];
    // Up the page: along an upright bar's rows; across a level one, outward when s < 0.
    const int v0 = upright ? g.a0 : (s > 0 ? g.c0 : -g.c1), v1 = upright ? g.a1 : (s > 0 ? g.c1 : -g.c0);
    const int lv0 = upright ? l.a0 : (s > 0 ? l.c0 : -l.c1), lv1 = upright ? l.a1 : (s > 0 ? l.c1 : -l.c0);
    const int tall = v1 - v0 + 1, wide = upright ? g.c1 - g.c0 + 1 : g.a1 - g.a0 + 1;
    const int small = std::max(2, height / 4), lineHeight = lv1 - lv0 + 1;
    if (lineHeight < height * 2 / 3) continue;  // a label of points and dashes only: nothing to tell
    const double middle = 0.5 * (v0 + v1) - lv0;
    if (tall <= small && wide <= small && middle > 0.6 * lineHeight) ++l.dots;
    // A typeset minus is as wide as a digit or wider, at the height of the digits'
    // middle or a little below.
    if (tall <= small && wide >= 2 * tall + 1 && wide <= height * 3 / 2 && middle > 0.25 * lineHeight &&
        middle < 0.8 * lineHeight)
      ++l.dashes;
  }
  return labels;
}

// The labels on side `s` of the bar: the strip from the bar's edge out to where
// something that is not background fills most of a column (a frame, the map).
Side ReadSide(BarFrame f, int aLo, int aHi, int cMid, int s) {
  Side side;
  const int edge = BarEdge(f, aLo, aHi, cMid, s);
  if (edge < 0) return side;
  const int cEdge = cMid + s * edge;
  // Past the bar's ends: a level bar's end labels stand half their width beyond.
  const int margin = f.upright ? 30 : 80, sLo = aLo - margin, sHi = aHi + margin;
  // The strip ends at the picture's edge (beyond it the picture reads as white,
  // which on a dark theme would be taken for ink).
  const int across = (f.upright ? f.picture.Width() : f.picture.Height()) - 1;
  const int room = s > 0 ? across - cEdge : cEdge;
  // Background: the median luminance of the strip nearest the bar.
  std::vector<int> lums;
  for (int k = 0; k < std::min(60, room + 1); k += 2)
    for (int a = sLo; a <= sHi; a += 2) lums.push_back(Luminance(f.At(a, cEdge + s * k)));
  if (lums.empty()) return side;
  // Dark surroundings (a dark theme) have light labels: read turned round.
  f.lightInk = Median(lums) < 100;
  const int background = f.lightInk ? 255 - Median(lums) : Median(lums);
  // Dark enough to be a glyph's core; a small font's decimal point is a grey blot.
  const int inkBelow = background * 3 / 4;
  auto busyColumn = [&](int k) {
    int busy = 0;
    for (int a = sLo; a <= sHi; ++a) busy += std::abs(f.Lum(a, cEdge + s * k) - background) > 40;
    return 2 * busy > sHi - sLo + 1;
  };
  int k0 = 0;
  while (k0 < 5 && busyColumn(k0)) ++k0;  // the bar's frame
  int k1 = k0;
  while (k1 < k0 + 140 && k1 <= room && !busyColumn(k1)) ++k1;
  if (k1 - k0 < 3) return side;

  const std::vector<Piece> pieces = InkPieces(f, sLo, sHi, cEdge + s * k0, k1 - k0, s, inkBelow);
  std::vector<Piece> glyphs, ticks;
  for (const Piece& p : pieces) {
    if (p.touchesBar) {
      if (p.a1 - p.a0 <= 3 && p.c1 - p.c0 <= 10) ticks.push_back(p);
    } else if (p.c0 <= 2 && p.a1 - p.a0 <= 3 && p.c1 - p.c0 <= 10) {
      ticks.push_back(p);  // a tick whose faint first pixel is not ink
    } else {
      glyphs.push_back(p);
    }
  }
  const int height = GlyphHeight(glyphs, f.upright);
  if (height < 4) return side;
  std::vector<double> tickPlaces;
  for (const Piece& t : ticks) tickPlaces.push_back(t.weightedA / t.weight);
  if (!f.upright) {
    // Only the row of text nearest the bar: a title below it is not a label.
    int top = 1 << 30;
    for (const Piece& g : glyphs) top = std::min(top, g.c0);
    std::erase_if(glyphs, [&](const Piece& g) { return g.c0 > top + height; });
  }
  std::vector<Piece> labels = Gather(glyphs, f.upright, s, height, tickPlaces);
  // Keep the labels of the line nearest the bar; an axis title lies farther out.
  int nearest = 1 << 30;
  for (const Piece& l : labels) nearest = std::min(nearest, l.c0);
  std::vector<int> gaps;
  for (const Piece& l : labels) {
    const int alongSize = l.a1 - l.a0 + 1;
    if (l.c0 > nearest + (f.upright ? 2 * height : height)) continue;
    if (f.upright && alongSize > 2 * height) continue;
    if (l.area < 3 || l.a1 < aLo - 12 || l.a0 > aHi + 12) continue;
    LabelBox box;
    const int c0 = cEdge + s * (k0 + l.c0), c1 = cEdge + s * (k0 + l.c1);
    box.along = 0.5 * (l.a0 + l.a1);
    if (box.along < aLo - 12 || box.along > aHi + 12) continue;  // a title or text beyond the bar
    // Of the ticks beside it, the longest (a logarithmic bar's minor ticks stand
    // beside its labels too), then the nearest to its middle.
    const double middle = box.along;
    int longest = -1;
    for (std::size_t t = 0; t < ticks.size(); ++t) {
      const double at = tickPlaces[t];
      if (at < l.a0 - 1 || at > l.a1 + 1 || std::abs(at - middle) > 0.5 * alongSize) continue;
      const int length = ticks[t].c1 - ticks[t].c0;
      if (longest < 0 || length > longest ||
          (length == longest && std::abs(at - middle) < std::abs(box.along - middle)))
        box.along = at, longest = length;
    }
    if (f.upright) {
      box.left = std::min(c0, c1), box.right = std::max(c0, c1), box.top = l.a0, box.bottom = l.a1;
    } else {
      box.left = l.a0, box.right = l.a1, box.top = std::min(c0, c1), box.bottom = std::max(c0, c1);
    }
    box.lightInk = f.lightInk;
    box.dots = l.dots;
    box.dashes = l.dashes;
    side.boxes.push_back(box);
    gaps.push_back(k0 + l.c0);
  }
  side.gap = gaps.empty() ? side.gap : Median(gaps);
  std::sort(side.boxes.begin(), side.boxes.end(),
            [](const LabelBox& p, const LabelBox& q) { return p.along < q.along; });
  return side;
}

// The widest run of empty columns inside a label's box (ink darker than halfway
// from the box's lightest to its darkest pixel): {first column, last column}, or
// {-1, -1} when none is as wide as a word's space (0.3 of the text's height).
std::pair<int, int> WordGap(const PictureBuffer& picture, const LabelBox& b) {
  int darkest = 255, lightest = 0;
  for (int y = b.top; y <= b.bottom; ++y)
    for (int x = b.left; x <= b.right; ++x) {
      const int lum = InkLuminance(picture, x, y, b.lightInk);
      darkest = std::min(darkest, lum), lightest = std::max(lightest, lum);
    }
  const int inkBelow = (darkest + lightest) / 2;
  const int height = b.bottom - b.top + 1;
  std::pair<int, int> widest{-1, -1};
  bool seen = false;  // ink before the gap: a gap at the box's edge is no space between words
  for (int x = b.left, start = -1; x <= b.right; ++x) {
    bool ink = false;
    for (int y = b.top; y <= b.bottom && !ink; ++y) ink = InkLuminance(picture, x, y, b.lightInk) < inkBelow;
    if (!ink && start < 0 && seen) start = x;
    seen = seen || ink;
    if (ink && start >= 0) {
      if (x - start > widest.second - widest.first + 1 && 10 * (x - start) >= 3 * height)
        widest = {start, x - 1};
      start = -1;
    }
  }
  return widest;
}

// Marks the unit after each label's number: a word after a space that all labels
// but one end with, and within a fifth (or 2 pixels) of one width in all of them.
void SplitUnits(const PictureBuffer& picture, std::vector<LabelBox>& boxes) {
  if (boxes.size() < 2) return;
  std::vector<std::pair<int, int>> gaps;
  std::vector<int> widths;
  for (const LabelBox& b : boxes) {
    gaps.push_back(WordGap(picture, b));
    if (gaps.back().first >= 0) widths.push_back(b.right - gaps.back().second);
  }
  if (widths.size() + 1 < boxes.size() || widths.size() < 2) return;
  const int median = Median(widths);
  int alike = 0;
  for (const int w : widths) alike += std::abs(w - median) <= std::max(2, median / 5);
  if (alike + 1 < static_cast<int>(boxes.size())) return;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    LabelBox& b = boxes[i];
    if (gaps[i].first < 0 || std::abs(b.right - gaps[i].second - median) > std::max(2, median / 5)) continue;
    b.unitLeft = gaps[i].second + 1;
    b.unitRight = b.right;
    b.right = gaps[i].first - 1;
  }
}

// Marks a raised exponent at the end of each label: the last columns whose ink
// all lies in the upper 60 % of the box, after columns that reach its foot (the
// base's digits). The base's top is then its own ink's.
void SplitExponents(const PictureBuffer& picture, std::vector<LabelBox>& boxes) {
  for (LabelBox& b : boxes) {
    int darkest = 255, lightest = 0;
    for (int y = b.top; y <= b.bottom; ++y)
      for (int x = b.left; x <= b.right; ++x) {
        const int lum = InkLuminance(picture, x, y, b.lightInk);
        darkest = std::min(darkest, lum), lightest = std::max(lightest, lum);
      }
    const int inkBelow = (darkest + lightest) / 2, height = b.bottom - b.top + 1;
    if (height < 8) continue;
    auto lowest = [&](int x) {  // the column's lowest ink row, -1 for none
      for (int y = b.bottom; y >= b.top; --y)
        if (InkLuminance(picture, x, y, b.lightInk) < inkBelow) return y;
      return -1;
    };
    int x = b.right, raisedColumns = 0, raisedBottom = -1;
    for (; x >= b.left; --x) {
      const int low = lowest(x);
      if (low < 0) continue;
      if (low > b.bottom - height * 2 / 5) break;
      ++raisedColumns, raisedBottom = std::max(raisedBottom, low);
    }
    // Not the top bar of a 7 or a 5's overhang: an exponent is a third of the
    // label's height at least.
    if (x < b.left || raisedColumns < 2 || 3 * (raisedBottom - b.top + 1) < height) continue;
    int baseTop = b.bottom;
    for (int c = b.left; c <= x; ++c)
      for (int y = b.top; y <= b.bottom; ++y)
        if (InkLuminance(picture, c, y, b.lightInk) < inkBelow) baseTop = std::min(baseTop, y);
    if (baseTop - b.top < std::max(2, height / 8)) continue;  // not raised above the base: a 7's bar
    b.exponentLeft = x + 1, b.exponentRight = b.right, b.exponentTop = b.top, b.exponentBottom = raisedBottom;
    b.right = x, b.top = baseTop;
    b.dashes = 0;  // a minus sign is the exponent's
  }
}

}  // namespace

std::vector<std::vector<LabelBox>> FindLabelBoxSides(const PictureBuffer& picture, PicturePoint from,
                                                     PicturePoint to) {
  const double dx = to.x - from.x, dy = to.y - from.y;
  const BarFrame f{picture, std::abs(dy) >= std::abs(dx)};
  const double a0 = f.upright ? from.y : from.x, a1 = f.upright ? to.y : to.x;
  const int cMid = static_cast<int>(std::lround(f.upright ? 0.5 * (from.x + to.x) : 0.5 * (from.y + to.y)));
  const int aLo = static_cast<int>(std::ceil(std::min(a0, a1))) + 2;
  const int aHi = static_cast<int>(std::floor(std::max(a0, a1))) - 2;
  if (aHi - aLo < 8) return {};
  std::vector<Side> sides;
  for (int s : {1, -1}) {
    Side side = ReadSide(f, aLo, aHi, cMid, s);
    if (side.boxes.size() >= 2) sides.push_back(std::move(side));
  }
  std::stable_sort(sides.begin(), sides.end(), [](const Side& p, const Side& q) { return p.gap < q.gap; });
  std::vector<std::vector<LabelBox>> boxes;
  for (Side& side : sides) {
    SplitUnits(picture, side.boxes);
    SplitExponents(picture, side.boxes);
    boxes.push_back(std::move(side.boxes));
  }
  return boxes;
}

std::vector<LabelBox> FindLabelBoxes(const PictureBuffer& picture, PicturePoint from, PicturePoint to) {
  std::vector<std::vector<LabelBox>> sides = FindLabelBoxSides(picture, from, to);
  return sides.empty() ? std::vector<LabelBox>{} : std::move(sides.front());
}

}  // namespace zs
