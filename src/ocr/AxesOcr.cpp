#include "ocr/AxesOcr.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "legend/LegendPick.h"
#include "ocr/LegendOcr.h"

namespace zs {

namespace {

// How far beyond the field's ends the strip beside an edge reaches: an end
// label stands half its width (x) or height (y) past the edge.
constexpr int kAlongMarginX = 100;
constexpr int kAlongMarginY = 40;

int Luminance(TColor c) { return (299 * RedOf(c) + 587 * GreenOf(c) + 114 * BlueOf(c)) / 1000; }

// The paper: the commonest colour of the picture's border.
TColor PaperColour(const PictureBuffer& p) {
  std::map<TColor, int> count;
  for (int x = 0; x < p.Width(); ++x) ++count[p.ReadPixel(x, 0)], ++count[p.ReadPixel(x, p.Height() - 1)];
  for (int y = 0; y < p.Height(); ++y) ++count[p.ReadPixel(0, y)], ++count[p.ReadPixel(p.Width() - 1, y)];
  return std::max_element(count.begin(), count.end(), [](auto& a, auto& b) { return a.second < b.second; })
      ->first;
}

// One edge of the field and the strip beside it.
struct Edge {
  bool upright = false;  // the y axis: left or right of the field
  int side = 1;          // +1: below or right of the field; -1: above or left
  const char* where = "";
};

constexpr Edge kBelow{false, 1, "below"}, kAbove{false, -1, "above"};
constexpr Edge kLeft{true, -1, "left of"}, kRight{true, 1, "right of"};

// The strip's pixels kept, clipped to the picture (inclusive edges).
FieldRect StripOf(const PictureBuffer& p, const FieldRect& f, const Edge& e) {
  FieldRect r;
  if (e.upright) {
    r = {e.side < 0 ? 0 : f.right + 1, f.top - kAlongMarginY, e.side < 0 ? f.left - 1 : p.Width() - 1,
         f.bottom + kAlongMarginY};
  } else {
    r = {f.left - kAlongMarginX, e.side < 0 ? 0 : f.bottom + 1, f.right + kAlongMarginX,
         e.side < 0 ? f.top - 1 : p.Height() - 1};
  }
  return {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, p.Width() - 1),
          std::min(r.bottom, p.Height() - 1)};
}

// The frame's tick marks made paper: the lines beside the edge up to the first
// one without ink, when that comes within 12 pixels. The label finder gathers a
// level axis's glyphs by their nearest tick, and a frame whose ticks stand inside
// the field shows only stubs of some of them outside it.
void EraseTicks(PictureBuffer& out, const FieldRect& f, const Edge& e, TColor paper) {
  const int paperLum = Luminance(paper);
  const auto at = [&](int d, int a) {
    return e.upright ? PixelPoint{e.side < 0 ? f.left - d : f.right + d, a}
                     : PixelPoint{a, e.side < 0 ? f.top - d : f.bottom + d};
  };
  const int aLo = e.upright ? f.top - 2 : f.left - 2, aHi = e.upright ? f.bottom + 2 : f.right + 2;
  for (int d = 1; d <= 12; ++d) {
    bool ink = false;
    for (int a = aLo; a <= aHi && !ink; ++a) {
      const PixelPoint q = at(d, a);
      ink = std::abs(Luminance(out.ReadPixel(q.x, q.y)) - paperLum) > 40;
    }
    if (ink) continue;
    for (int k = 1; k < d; ++k)
      for (int a = aLo; a <= aHi; ++a) {
        const PixelPoint q = at(k, a);
        if (q.x >= 0 && q.y >= 0 && q.x < out.Width() && q.y < out.Height()) out.SetPixel(q.x, q.y, paper);
      }
    return;
  }
}

// The field with the frame along one edge: the lines beyond that edge (4 at
// most) of which nearly every pixel differs from the paper, a frame line and the
// pale rows a smoothed line leaves beside it. A field taken inside its frame's
// smoothed edge otherwise shows the label finder a pale line and a dark one
// before the labels.
FieldRect WithFrame(const PictureBuffer& p, FieldRect f, const Edge& e, TColor paper) {
  const int paperLum = Luminance(paper);
  const int lo = e.upright ? f.top : f.left, hi = e.upright ? f.bottom : f.right;
  for (int d = 1; d <= 6; ++d) {
    const int across =
        e.upright ? (e.side < 0 ? f.left - 1 : f.right + 1) : (e.side < 0 ? f.top - 1 : f.bottom + 1);
    if (across < 0 || across >= (e.upright ? p.Width() : p.Height())) break;
    int framed = 0;
    for (int a = std::max(lo, 0); a <= std::min(hi, (e.upright ? p.Height() : p.Width()) - 1); ++a) {
      const TColor c = e.upright ? p.ReadPixel(across, a) : p.ReadPixel(a, across);
      framed += std::abs(Luminance(c) - paperLum) > 6;
    }
    if (framed < 0.9 * (hi - lo + 1)) break;
    (e.upright ? (e.side < 0 ? f.left : f.right) : (e.side < 0 ? f.top : f.bottom)) = across;
  }
  return f;
}

// The paper inside the holes of the strip's glyphs made plain paper, with any ink
// standing alone in them: a monospaced font's dotted zero then reads as the 0 it
// is, not as 6 or 8. The holes are the paper that the paper around the strip's
// edges does not reach; the ink that touches that outer paper stays. No digit
// has ink alone in a hole but such a zero.
void ClearHoles(PictureBuffer& out, const FieldRect& s, TColor paper) {
  const int w = s.right - s.left + 1, h = s.bottom - s.top + 1;
  if (w <= 2 || h <= 2) return;
  const int paperLum = Luminance(paper);
  // 0 ink, 1 paper not reached yet, 2 the outer paper.
  std::vector<std::uint8_t> kind(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      kind[y * w + x] = paperLum - Luminance(out.ReadPixel(s.left + x, s.top + y)) > 100 ? 0 : 1;
  std::vector<int> stack;
  const auto reach = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= w || y >= h || kind[y * w + x] != 1) return;
    kind[y * w + x] = 2;
    stack.push_back(y * w + x);
  };
  for (int x = 0; x < w; ++x) reach(x, 0), reach(x, h - 1);
  for (int y = 0; y < h; ++y) reach(0, y), reach(w - 1, y);
  while (!stack.empty()) {
    const int at = stack.back();
    stack.pop_back();
    reach(at % w - 1, at / w), reach(at % w + 1, at / w), reach(at % w, at / w - 1),
        reach(at % w, at / w + 1);
  }
  // An ink piece (8-connected) that no outer paper touches stands in a hole.
  std::vector<std::uint8_t> seen(kind.size());
  std::vector<int> piece;
  for (int start = 0; start < w * h; ++start) {
    if (kind[start] != 0 || seen[start]) continue;
    piece.assign(1, start);
    seen[start] = 1;
    bool outer = false;
    for (std::size_t k = 0; k < piece.size(); ++k) {
      const int px = piece[k] % w, py = piece[k] / w;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int x = px + dx, y = py + dy;
          if (x < 0 || y < 0 || x >= w || y >= h) {
            outer = true;
            continue;
          }
          const int at = y * w + x;
          if (kind[at] == 2) outer = true;
          if (kind[at] == 0 && !seen[at]) seen[at] = 1, piece.push_back(at);
        }
    }
    if (!outer)
      for (const int at : piece) kind[at] = 1;
  }
  for (int at = 0; at < w * h; ++at)
    if (kind[at] == 1) out.SetPixel(s.left + at % w, s.top + at / w, paper);
}

// The picture as paper but the strip, the field one solid colour, the boxes of the
// other axis's labels made paper too.
PictureBuffer Isolated(const PictureBuffer& p, const FieldRect& field, const Edge& e, TColor paper,
                       const std::vector<LabelBox>& masked, bool withoutTicks = false) {
  const FieldRect f = WithFrame(p, field, e, paper);
  PictureBuffer out(p.Width(), p.Height(), PictureBuffer::Uninitialised{});
  // On dark paper the copy is the negative: the label finder looks for dark ink on
  // light paper.
  const bool dark = Luminance(paper) < 128;
  const auto shown = [dark](TColor c) {
    return dark ? MakeColor(255 - RedOf(c), 255 - GreenOf(c), 255 - BlueOf(c)) : c;
  };
  const TColor solid = MakeColor(128, 128, 128);
  const FieldRect s = StripOf(p, f, e);
  auto inBox = [&](int x, int y) {
    return std::any_of(masked.begin(), masked.end(), [&](const LabelBox& b) {
      return x >= b.left - 1 && x <= b.right + 1 && y >= b.top - 1 && y <= b.bottom + 1;
    });
  };
  // Paper everywhere, one row copied into each (the picture's rows are blue,
  // green, red bytes), then the strip and the field over it.
  const TColor back = shown(paper);
  std::vector<std::uint8_t> paperRow(out.RowBytes());
  for (std::size_t i = 0; i + 2 < paperRow.size(); i += 3)
    paperRow[i] = BlueOf(back), paperRow[i + 1] = GreenOf(back), paperRow[i + 2] = RedOf(back);
  for (int y = 0; y < p.Height(); ++y) std::copy(paperRow.begin(), paperRow.end(), out.Row(y));
  for (int y = s.top; y <= s.bottom; ++y)
    for (int x = s.left; x <= s.right; ++x)
      if (!inBox(x, y)) out.SetPixel(x, y, shown(p.ReadPixel(x, y)));
  for (int y = std::max(f.top, 0); y <= std::min(f.bottom, p.Height() - 1); ++y)
    for (int x = std::max(f.left, 0); x <= std::min(f.right, p.Width() - 1); ++x) out.SetPixel(x, y, solid);
  if (withoutTicks) EraseTicks(out, f, e, shown(paper));
  ClearHoles(out, s, shown(paper));
  return out;
}

// The line the label finder takes for the edge's bar: inside the solid field, two
// pixels from the edge, running from the field's outer edge where the axis starts
// (left, top) to the other.
std::array<PicturePoint, 2> LineOf(const FieldRect& f, const Edge& e) {
  if (e.upright) {
    const double x = e.side < 0 ? f.left + 2 : f.right - 2;
    return {PicturePoint{x, f.top - 0.5}, PicturePoint{x, f.bottom + 0.5}};
  }
  const double y = e.side > 0 ? f.bottom - 2 : f.top + 2;
  return {PicturePoint{f.left - 0.5, y}, PicturePoint{f.right + 0.5, y}};
}

// The boxes of an axis's own labels: those centred within the field's extent
// along the edge (a neighbouring axis's end label reaches in only at a corner).
std::vector<LabelBox> OwnBoxes(std::vector<LabelBox> boxes, const FieldRect& f, const Edge& e) {
  std::erase_if(boxes, [&](const LabelBox& b) {
    const double middle = e.upright ? 0.5 * (b.top + b.bottom) : 0.5 * (b.left + b.right);
    return e.upright ? middle < f.top - 3 || middle > f.bottom + 3
                     : middle < f.left - 3 || middle > f.right + 3;
  });
  return boxes;
}

struct EdgeBoxes {
  Edge edge;
  std::vector<LabelBox> boxes;
  std::vector<LabelBox> barLabels;  // the colour bar's labels between it and the field, left out
};

// Whether the column of labels beside the edge stands nearer the colour bar than
// the field: the bar's own labels, facing the field from the bar's side of it.
// The gaps are the column's: from its nearest ink to the field's edge and to the
// bar's. A column that reaches past the bar's ends is the axis's.
bool NearerTheBar(const std::vector<LabelBox>& boxes, const FieldRect& f, const FieldRect& bar,
                  const Edge& e) {
  if (boxes.empty()) return false;
  const bool overlaps =
      e.upright ? bar.bottom >= f.top && bar.top <= f.bottom : bar.right >= f.left && bar.left <= f.right;
  const bool beyond = e.upright ? (e.side < 0 ? bar.right < f.left : bar.left > f.right)
                                : (e.side < 0 ? bar.bottom < f.top : bar.top > f.bottom);
  if (!overlaps || !beyond) return false;
  int toField = 1 << 30, toBar = 1 << 30;
  for (const LabelBox& b : boxes) {
    // A label centred beyond the bar's ends is not the bar's: the column is the axis's.
    const double middle = e.upright ? 0.5 * (b.top + b.bottom) : 0.5 * (b.left + b.right);
    if (e.upright ? middle < bar.top - 4 || middle > bar.bottom + 4
                  : middle < bar.left - 4 || middle > bar.right + 4)
      return false;
    const int nearSide = e.upright ? (e.side < 0 ? b.right : b.left) : (e.side < 0 ? b.bottom : b.top);
    const int farSide = e.upright ? (e.side < 0 ? b.left : b.right) : (e.side < 0 ? b.top : b.bottom);
    const int fieldEdge = e.upright ? (e.side < 0 ? f.left : f.right) : (e.side < 0 ? f.top : f.bottom);
    const int barEdge = e.upright ? (e.side < 0 ? bar.right : bar.left) : (e.side < 0 ? bar.bottom : bar.top);
    toField = std::min(toField, std::abs(fieldEdge - nearSide));
    toBar = std::min(toBar, std::abs(farSide - barEdge));
  }
  return toBar < toField;
}

// The ink in the rectangle (clipped to the picture): its pixels far from the
// paper, outside the colour bar and the `labels`.
int InkCount(const PictureBuffer& p, FieldRect r, TColor paper, const std::optional<FieldRect>& bar,
             const std::vector<LabelBox>& labels = {}) {
  int ink = 0;
  const auto inLabel = [&](int x, int y) {
    return std::any_of(labels.begin(), labels.end(), [&](const LabelBox& b) {
      return x >= b.left - 1 && x <= b.right + 1 && y >= b.top - 1 && y <= b.bottom + 1;
    });
  };
  for (int y = std::max(r.top, 0); y <= std::min(r.bottom, p.Height() - 1); ++y)
    for (int x = std::max(r.left, 0); x <= std::min(r.right, p.Width() - 1); ++x) {
      if (bar && x >= bar->left - 2 && x <= bar->right + 2 && y >= bar->top - 2 && y <= bar->bottom + 2)
        continue;
      ink += std::abs(Luminance(p.ReadPixel(x, y)) - Luminance(paper)) > 60 && !inLabel(x, y);
    }
  return ink;
}

// Whether it holds ink: 3 pixels or more.
bool InkIn(const PictureBuffer& p, FieldRect r, TColor paper, const std::optional<FieldRect>& bar,
           const std::vector<LabelBox>& labels = {}) {
  return InkCount(p, r, paper, bar, labels) >= 3;
}

int LabelHeight(const std::vector<LabelBox>& boxes) {
  if (boxes.empty()) return 0;
  std::vector<int> h;
  for (const LabelBox& b : boxes) h.push_back(b.bottom - b.top + 1);
  std::nth_element(h.begin(), h.begin() + h.size() / 2, h.end());
  return h[h.size() / 2];
}

// Whether a band of colour lies between the field (and its frame) and the boxes:
// a line there of which half the field's extent differs from the paper. The
// labels beyond it are a colour bar's that was not found, not the axis's.
bool BandBetween(const PictureBuffer& p, const FieldRect& f, const Edge& e, TColor paper,
                 const std::vector<LabelBox>& boxes) {
  if (boxes.empty()) return false;
  const FieldRect framed = WithFrame(p, f, e, paper);
  int edge =
      e.upright ? (e.side < 0 ? framed.left : framed.right) : (e.side < 0 ? framed.top : framed.bottom);
  int nearest = e.side < 0 ? -(1 << 30) : 1 << 30;
  for (const LabelBox& b : boxes) {
    const int side = e.upright ? (e.side < 0 ? b.right : b.left) : (e.side < 0 ? b.bottom : b.top);
    nearest = e.side < 0 ? std::max(nearest, side) : std::min(nearest, side);
  }
  const int lo = e.upright ? f.top : f.left, hi = e.upright ? f.bottom : f.right;
  const int limit = e.upright ? p.Width() : p.Height();
  for (int across = edge + e.side; (nearest - across) * e.side > 0; across += e.side) {
    if (across < 0 || across >= limit) break;
    int coloured = 0;
    for (int a = std::max(lo, 0); a <= std::min(hi, (e.upright ? p.Height() : p.Width()) - 1); ++a) {
      const TColor c = e.upright ? p.ReadPixel(across, a) : p.ReadPixel(a, across);
      coloured += std::max({std::abs(RedOf(c) - RedOf(paper)), std::abs(GreenOf(c) - GreenOf(paper)),
                            std::abs(BlueOf(c) - BlueOf(paper))}) > 40;
    }
    if (2 * coloured >= hi - lo + 1) return true;
  }
  return false;
}

// Whether every box lies between the field's edge and the colour bar beyond it.
bool Between(const std::vector<LabelBox>& boxes, const FieldRect& f, const FieldRect& bar, const Edge& e) {
  return std::all_of(boxes.begin(), boxes.end(), [&](const LabelBox& b) {
    if (e.upright)
      return e.side < 0 ? b.left > bar.right && b.right < f.left : b.right < bar.left && b.left > f.right;
    return e.side < 0 ? b.top > bar.bottom && b.bottom < f.top : b.bottom < bar.top && b.top > f.bottom;
  });
}

// Whether a row (a column) of text stands on the colour bar's far side from the
// field: then the bar's labels are there, and those between it and the field
// are the axis's.
bool TextBeyondBar(const PictureBuffer& p, const FieldRect& bar, const Edge& e, TColor paper, int h) {
  const int reach = 3 * std::max(h, 4);
  FieldRect r = e.upright ? FieldRect{e.side < 0 ? bar.left - reach : bar.right + 3, bar.top,
                                      e.side < 0 ? bar.left - 3 : bar.right + reach, bar.bottom}
                          : FieldRect{bar.left, e.side < 0 ? bar.top - reach : bar.bottom + 3, bar.right,
                                      e.side < 0 ? bar.top - 3 : bar.bottom + reach};
  return InkCount(p, r, paper, std::nullopt) >= 3 * h;
}

// The first of the two edges with two labels or more beside it; the first edge
// when neither has.
EdgeBoxes FindAxisBoxes(const PictureBuffer& p, const FieldRect& f, const std::optional<FieldRect>& bar,
                        TColor paper, Edge first, Edge second, const std::vector<LabelBox>& masked) {
  std::vector<LabelBox> barLabels;  // the first edge's, named in its refusal
  for (const Edge& e : {first, second}) {
    const PictureBuffer strip = Isolated(p, f, e, paper, masked);
    const auto line = LineOf(f, e);
    EdgeBoxes found{e, FindLabelBoxes(strip, line[0], line[1]), {}};
    if (BandBetween(p, f, e, paper, found.boxes)) std::swap(found.boxes, found.barLabels);
    if (bar && NearerTheBar(found.boxes, f, *bar, e) &&
        !(Between(found.boxes, f, *bar, e) && TextBeyondBar(p, *bar, e, paper, LabelHeight(found.boxes))))
      std::swap(found.boxes, found.barLabels);
    if (found.boxes.size() >= 2) return found;
    if (e.side == first.side) barLabels = found.barLabels;
  }
  return {first, {}, barLabels};
}

constexpr const char* kPowersUnread = "labels written as powers of ten not read as such";

// A label written as 10 to a power: its last glyph (a run of inked columns) stands
// raised, its foot above the middle of the label's box, and shorter than the box.
bool RaisedLast(const PictureBuffer& p, const LabelBox& b, TColor paper) {
  // The copy's paper: the negative of dark paper.
  const int inkBelow = std::max(Luminance(paper), 255 - Luminance(paper)) * 3 / 4;
  const int h = b.bottom - b.top + 1;
  int runs = 0, runTop = 0, runBottom = 0;
  bool inRun = false;
  for (int x = b.left; x <= b.right + 1; ++x) {
    int top = -1, bottom = -1;
    for (int y = b.top; y <= b.bottom && x <= b.right; ++y)
      if (Luminance(p.ReadPixel(x, y)) < inkBelow) bottom = y, top = top < 0 ? y : top;
    if (top >= 0) {
      if (!inRun) ++runs, runTop = top, runBottom = bottom;
      runTop = std::min(runTop, top), runBottom = std::max(runBottom, bottom);
      inRun = true;
    } else {
      inRun = false;
    }
  }
  return runs >= 2 && h >= 6 && runBottom < b.top + 0.6 * h && runBottom - runTop + 1 < 0.8 * h;
}

// Whether a level axis's labels share one line of text: each box's top and bottom
// within a quarter of the labels' height (2 pixels at least) of the others'. With
// five labels or more one between the ends may stand off it (a label typeset as
// 5 times 10 to a power among plain ones): it is read with the others and the fit
// takes it or leaves it out as misread. A multiplier stands at an end.
bool OnOneLine(const std::vector<LabelBox>& boxes) {
  if (boxes.empty()) return true;
  std::vector<int> tops, bottoms;
  for (const LabelBox& b : boxes) tops.push_back(b.top), bottoms.push_back(b.bottom);
  std::sort(tops.begin(), tops.end());
  std::sort(bottoms.begin(), bottoms.end());
  const int top = tops[tops.size() / 2], bottom = bottoms[bottoms.size() / 2];
  const int slack = std::max(2, (bottom - top + 1) / 4);
  std::vector<std::size_t> off;
  for (std::size_t i = 0; i < boxes.size(); ++i)
    if (std::abs(boxes[i].top - top) > slack || std::abs(boxes[i].bottom - bottom) > slack) off.push_back(i);
  return off.empty() || (off.size() == 1 && boxes.size() >= 5 && off[0] > 0 && off[0] + 1 < boxes.size());
}

AxisValues ReadAxisOnce(const PictureBuffer& p, const FieldRect& f, TColor paper, const EdgeBoxes& found,
                        const std::vector<LabelBox>& masked, const Edge& other, bool withoutTicks) {
  const Edge& e = found.edge;
  const std::string none = std::string("no numbers ") + e.where + " or " + other.where + " the field" +
                           (found.barLabels.empty() ? "" : " (those there are the colour bar's)");
  AxisValues refused;
  if (found.boxes.empty()) {
    refused.message = none;
    return refused;
  }
  const PictureBuffer strip = Isolated(p, f, e, paper, masked, withoutTicks);
  const auto line = LineOf(f, e);
  const LegendLabelsRead read = ReadLegendLabels(strip, line[0], line[1]);
  if (!read.ok) {
    refused.message = read.message;
    return refused;
  }
  const std::vector<LabelBox> boxes = FindLabelBoxes(strip, line[0], line[1]);
  // Labels typeset as 10 to a power must read so ("10^3"): read as plain numbers
  // (103, 104, ...) they would fit a linear axis of wrong values.
  const auto raised = std::count_if(boxes.begin(), boxes.end(),
                                    [&](const LabelBox& b) { return RaisedLast(strip, b, paper); });
  const auto powers = std::count_if(read.labels.begin(), read.labels.end(), [](const LegendLabel& l) {
    return l.text.find('^') != std::string::npos;
  });
  if (raised >= 2 && 2 * raised >= static_cast<long>(boxes.size()) && powers < raised - 1) {
    refused.labels = static_cast<int>(boxes.size());
    refused.message = std::string(kPowersUnread) + " (" + std::to_string(raised) + " of " +
                      std::to_string(boxes.size()) + " labels " + e.where + " the field raised, " +
                      std::to_string(powers) + " read as 10^n)";
    return refused;
  }
  if (!e.upright && !OnOneLine(boxes)) {
    refused.labels = static_cast<int>(boxes.size());
    refused.message = std::string("the labels ") + e.where +
                      " the field do not stand on one line (other text among them, such as a multiplier?)";
    return refused;
  }
  const double length = e.upright ? f.bottom - f.top + 1 : f.right - f.left + 1;
  AxisValues axis = FitAxisValues(read.labels, length);
  if (!axis.ok) axis.message += std::string(" (") + e.where + " the field)";
  return axis;
}

// The axis read with the frame's ticks, and when its numbers do not fit, once more
// without them (EraseTicks); the first reading's refusal when neither fits.
AxisValues ReadAxis(const PictureBuffer& p, const FieldRect& f, TColor paper, const EdgeBoxes& found,
                    std::vector<LabelBox> masked, const Edge& other) {
  masked.insert(masked.end(), found.barLabels.begin(), found.barLabels.end());
  // A label cut along the axis by the picture's edge (within 4 pixels of it: its
  // faint edge lost) has its middle off its tick, and so has one that the other
  // axis's labels, blanked, reach within 3 pixels of at a corner (their box may
  // hold some of its glyphs): left out.
  const std::size_t others = masked.size();
  for (const LabelBox& b : found.boxes) {
    const bool cut = found.edge.upright ? b.top <= 4 || b.bottom >= p.Height() - 5
                                        : b.left <= 4 || b.right >= p.Width() - 5;
    const bool touched = std::any_of(masked.begin(), masked.begin() + others, [&](const LabelBox& m) {
      return m.left <= b.right + 3 && m.right >= b.left - 3 && m.top <= b.bottom + 3 && m.bottom >= b.top - 3;
    });
    if (cut || touched) masked.push_back(b);
  }
  // A y label cut across by the picture's edge has lost its first (or last)
  // digits: "1.2e+03" shows "2e+03", and the rest, cut alike, fit a wrong scale.
  // One that only touches the edge (a picture cropped to its ink) cannot be told
  // from a cut one: labels touching it are taken only beside two or more whole
  // ones (narrower, clear of the edge), whose scale a cut label would not fit.
  // (An x label at the picture's bottom or top loses rows of its digits, which
  // then read wrong or doubtful.)
  const Edge& e = found.edge;
  const auto touching = std::count_if(found.boxes.begin(), found.boxes.end(), [&](const LabelBox& b) {
    return e.upright && (e.side < 0 ? b.left <= 0 : b.right >= p.Width() - 1);
  });
  if (touching > 0 && static_cast<long>(found.boxes.size()) - touching < 2) {
    AxisValues cut;
    cut.labels = static_cast<int>(found.boxes.size());
    cut.message = std::string("the labels ") + e.where + " the field are cut by the picture's edge";
    return cut;
  }
  const AxisValues first = ReadAxisOnce(p, f, paper, found, masked, other, false);
  if (first.ok || found.boxes.empty() || first.message.rfind(kPowersUnread, 0) == 0) return first;
  const AxisValues again = ReadAxisOnce(p, f, paper, found, masked, other, true);
  return again.ok ? again : first;
}

// Text where a plotting program writes an axis's multiplier or offset ("1e6",
// "+1e3", "x10^-5"), which the labels' numbers do not carry: beyond the x labels at
// the field's right end, and above the field's top edge at the y labels' end of
// it, clear of the frame. Empty when there is none; else which axis.
std::string ScaleTextNear(const PictureBuffer& p, const FieldRect& f, TColor paper,
                          const std::optional<FieldRect>& bar, const EdgeBoxes& x, const EdgeBoxes& y) {
  const int hx = LabelHeight(x.boxes), hy = LabelHeight(y.boxes);
  int outer = x.edge.side > 0 ? 0 : 1 << 30;
  for (const LabelBox& b : x.boxes)
    outer = x.edge.side > 0 ? std::max(outer, b.bottom) : std::min(outer, b.top);
  const FieldRect xZone = x.edge.side > 0
                              ? FieldRect{f.right - 4 * hx, outer + 2, f.right + 2 * hx, outer + 5 * hx / 2}
                              : FieldRect{f.right - 4 * hx, outer - 5 * hx / 2, f.right + 2 * hx, outer - 2};
  // A colour bar across the zone bounds it: its own labels stand beyond it, its
  // tick marks up to 8 pixels from it.
  const auto before = [&](FieldRect zone, bool below) {
    if (bar && bar->right >= zone.left && bar->left <= zone.right) {
      if (below && bar->top > f.bottom) zone.bottom = std::min(zone.bottom, bar->top - 9);
      if (!below && bar->bottom < f.top) zone.top = std::max(zone.top, bar->bottom + 9);
    }
    return zone;
  };
  // Below the labels, a comma's tail (0,8) reaches past their boxes' foot by up to
  // a quarter of their height: the labels' own, not text (which is taller).
  std::vector<LabelBox> tails = x.boxes;
  if (x.edge.side > 0)
    for (LabelBox& b : tails) b.bottom += std::max(2, hx / 4);
  if (InkIn(p, before(xZone, x.edge.side > 0), paper, bar, tails)) return "x";
  // Above the frame and its tick marks: from the first row above the field
  // without a pixel of ink (within 12 rows; else 4 rows up, 7 with the x labels
  // above the field, whose ticks stand there). With the x labels above the
  // field the text stands between them and the ticks, and the x labels are not
  // counted.
  const int zoneLeft = y.edge.side < 0 ? f.left : f.right - 6 * hy;
  const int zoneRight = y.edge.side < 0 ? f.left + 6 * hy : f.right;
  // Counted from the frame's outer line (a field taken a pixel inside it sees the
  // frame's pale edge first).
  const int top = WithFrame(p, f, kAbove, paper).top;
  int clear = x.edge.side < 0 ? 7 : 4;
  for (int d = 1; d <= 12; ++d)
    if (InkCount(p, FieldRect{zoneLeft, top - d, zoneRight, top - d}, paper, bar) == 0) {
      clear = std::max(clear, d + 1);
      break;
    }
  const FieldRect yZone = before(FieldRect{zoneLeft, f.top - 5 * hy / 2, zoneRight, top - clear}, false);
  // The y axis's own end label reaches above the field by half its height.
  std::vector<LabelBox> labels = OwnBoxes(y.boxes, f, y.edge);
  if (x.edge.side < 0) labels.insert(labels.end(), x.boxes.begin(), x.boxes.end());
  return InkIn(p, yZone, paper, bar, labels) ? "y" : "";
}

// Below this mean confidence (0..100) an axis's title is not taken.
constexpr int kTitleConfidence = 80;

// Where the title of an axis may stand: the lines beyond its labels' outer side,
// from 2 pixels to 5 labels' heights away, across the field's extent along the
// edge and a label's height past each end.
struct TitleZone {
  const Edge& edge;
  int outer = 0;       // the labels' outermost pixel line
  int lo = 0, hi = 0;  // along the edge, inclusive
  int reach = 0;       // lines beyond `outer` looked at
};

// The count of ink pixels on the line `d` beyond the labels, and their extent
// along it; the colour bar and `masked` (the other axis's labels) are not ink.
struct LineInk {
  int count = 0, first = 1 << 30, last = -1;
};
LineInk InkOnLine(const PictureBuffer& p, const TitleZone& z, int d, TColor paper,
                  const std::optional<FieldRect>& bar, const std::vector<LabelBox>& masked) {
  LineInk ink;
  const int across = z.outer + z.edge.side * d;
  for (int a = std::max(z.lo, 0); a <= z.hi; ++a) {
    const int x = z.edge.upright ? across : a, y = z.edge.upright ? a : across;
    if (x < 0 || y < 0 || x >= p.Width() || y >= p.Height()) continue;
    if (bar && x >= bar->left - 2 && x <= bar->right + 2 && y >= bar->top - 2 && y <= bar->bottom + 2)
      continue;
    const bool inBox = std::any_of(masked.begin(), masked.end(), [&](const LabelBox& b) {
      return x >= b.left - 1 && x <= b.right + 1 && y >= b.top - 1 && y <= b.bottom + 1;
    });
    if (inBox || std::abs(Luminance(p.ReadPixel(x, y)) - Luminance(paper)) <= 60) continue;
    ++ink.count, ink.first = std::min(ink.first, a), ink.last = std::max(ink.last, a);
  }
  return ink;
}

// The title beyond an axis's labels (below the x labels, beside the y labels,
// there usually turned to run up the picture; none looked for above x labels at
// the field's top, where the figure's title stands): the first band of ink
// lines beyond them, one line of text high (0.6 to 2.5 labels' heights), clear
// of the zone's ends, read as words; the y title both ways turned. Empty when
// there is none, or it is not read with confidence, or is one character.
std::string ReadTitle(const PictureBuffer& p, const FieldRect& f, TColor paper,
                      const std::optional<FieldRect>& bar, const EdgeBoxes& axis,
                      const std::vector<LabelBox>& masked) {
  const std::vector<LabelBox> own = OwnBoxes(axis.boxes, f, axis.edge);
  const Edge& e = axis.edge;
  // Above x labels at the top stands the figure's title more often than the axis's.
  if (!e.upright && e.side < 0) return {};
  const int h = LabelHeight(own);
  if (own.empty() || h < 4) return {};
  TitleZone z{e};
  z.outer = e.side > 0 ? -(1 << 30) : 1 << 30;
  for (const LabelBox& b : own) {
    const int outerSide = e.upright ? (e.side > 0 ? b.right : b.left) : (e.side > 0 ? b.bottom : b.top);
    z.outer = e.side > 0 ? std::max(z.outer, outerSide) : std::min(z.outer, outerSide);
  }
  z.lo = (e.upright ? f.top : f.left) - h;
  z.hi = (e.upright ? f.bottom : f.right) + h;
  z.reach = 5 * h;
  int first = -1, last = -1, lo = 1 << 30, hi = -1;
  for (int d = 2, gap = 0; d <= z.reach; ++d) {
    const LineInk ink = InkOnLine(p, z, d, paper, bar, masked);
    if (ink.count == 0) {
      if (first >= 0 && ++gap >= 2) break;
      continue;
    }
    gap = 0;
    if (first < 0) first = d;
    last = d, lo = std::min(lo, ink.first), hi = std::max(hi, ink.last);
  }
  const int thick = last - first + 1;
  if (first < 0 || last + 2 > z.reach || thick < 0.6 * h || thick > 2.5 * h || lo <= z.lo || hi >= z.hi)
    return {};
  const int near = z.outer + e.side * first, far = z.outer + e.side * last;
  // Ink beyond the colour bar is the bar's (its labels, its title), not the axis's.
  if (bar) {
    const int barNear =
        e.upright ? (e.side > 0 ? bar->left : bar->right) : (e.side > 0 ? bar->top : bar->bottom);
    const bool along = e.upright ? bar->bottom >= f.top && bar->top <= f.bottom
                                 : bar->right >= f.left && bar->left <= f.right;
    if (along && (barNear - z.outer) * e.side > 0 && (near - barNear) * e.side > 0) return {};
  }
  LabelBox box;
  box.lightInk = Luminance(paper) < 128;
  if (e.upright)
    box.left = std::min(near, far), box.right = std::max(near, far), box.top = lo, box.bottom = hi;
  else
    box.top = std::min(near, far), box.bottom = std::max(near, far), box.left = lo, box.right = hi;
  WordsRead title = ReadWords(p, box, e.upright ? 1 : 0);
  if (e.upright && title.confidence < kTitleConfidence) {
    const WordsRead down = ReadWords(p, box, 3);
    if (down.confidence > title.confidence) title = down;
  }
  const bool letters = std::any_of(title.text.begin(), title.text.end(),
                                   [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
  // A title of one character ("x", "y") is read poorly (x for X) and says no more
  // than the header's own name.
  return title.confidence >= kTitleConfidence && letters && title.text.size() >= 2 ? title.text
                                                                                   : std::string();
}

}  // namespace

AxesValues ReadAxes(const PictureBuffer& picture, const FieldRect& field,
                    const std::optional<FieldRect>& bar) {
  AxesValues axes;
  if (field.right - field.left < 10 || field.bottom - field.top < 10) {
    axes.message = "the field " + std::to_string(field.right - field.left + 1) + " x " +
                   std::to_string(field.bottom - field.top + 1) + " px is too small to have axes";
    return axes;
  }
  const TColor paper = PaperColour(picture);
  // The y axis's boxes first, then the x axis's with those left out, then the y
  // axis's again with the x axis's left out: the end labels of one axis reach into
  // the other's strip at the corners.
  // The colour bar is paper in every strip: beside an axis's labels it would be
  // taken for more of their ink. So are its own labels, beyond it as seen from the
  // field: the bar to the picture's edge on that side, 20 pixels past its ends
  // (an end label stands half its height past them).
  std::vector<LabelBox> barBox;
  if (bar) {
    LabelBox b{bar->left - 2, bar->top - 2, bar->right + 2, bar->bottom + 2};
    const int w = picture.Width(), h = picture.Height();
    if (bar->left > field.right) b.right = w - 1, b.top -= 20, b.bottom += 20;
    if (bar->right < field.left) b.left = 0, b.top -= 20, b.bottom += 20;
    if (bar->top > field.bottom) b.bottom = h - 1, b.left -= 20, b.right += 20;
    if (bar->bottom < field.top) b.top = 0, b.left -= 20, b.right += 20;
    barBox.push_back(b);
  }
  const auto with = [&](std::vector<LabelBox> boxes) {
    boxes.insert(boxes.end(), barBox.begin(), barBox.end());
    return boxes;
  };
  const EdgeBoxes yFirst = FindAxisBoxes(picture, field, bar, paper, kLeft, kRight, barBox);
  const std::vector<LabelBox> yOwn = OwnBoxes(yFirst.boxes, field, yFirst.edge);
  const EdgeBoxes xFound = FindAxisBoxes(picture, field, bar, paper, kBelow, kAbove, with(yOwn));
  const std::vector<LabelBox> xOwn = OwnBoxes(xFound.boxes, field, xFound.edge);
  const EdgeBoxes yFound = FindAxisBoxes(picture, field, bar, paper, kLeft, kRight, with(xOwn));
  axes.x = ReadAxis(picture, field, paper, xFound, with(yOwn), xFound.edge.side > 0 ? kAbove : kBelow);
  if (!axes.x.ok) {
    axes.message = "the x axis: " + axes.x.message;
    return axes;
  }
  axes.y = ReadAxis(picture, field, paper, yFound, with(xOwn), yFound.edge.side < 0 ? kRight : kLeft);
  if (!axes.y.ok) {
    axes.message = "the y axis: " + axes.y.message;
    return axes;
  }
  if (const std::string which = ScaleTextNear(picture, field, paper, bar, xFound, yFound); !which.empty()) {
    axes.message = "the " + which +
                   " axis: text at the end of its numbers, where a multiplier or an offset " +
                   "(1e6, +1e3) stands, which its labels do not carry";
    return axes;
  }
  axes.x.title = ReadTitle(picture, field, paper, bar, xFound, yOwn);
  axes.y.title = ReadTitle(picture, field, paper, bar, yFound, xOwn);
  axes.ok = true;
  return axes;
}

}  // namespace zs
