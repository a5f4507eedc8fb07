// The bar's extent along the line and its ends to a fraction of a pixel.
#include <algorithm>
#include <cmath>

#include "colour/LegendPickInternal.h"

namespace zs::legend {

namespace {

// Where the bar stops: the frame's black or dark grey, or the white background.
bool Background(const LabColor& lab) {
  return std::hypot(lab.a, lab.b) < kEndChroma && lab.L > kBackgroundLightness;
}
}  // namespace

// The white beside the bar as JPEG tints it.
bool Whitish(const LabColor& lab) {
  return std::hypot(lab.a, lab.b) < kBackgroundChroma && lab.L > kWhitishLightness;
}
bool FrameLike(const LabColor& lab) {
  return std::hypot(lab.a, lab.b) < kEndChroma && lab.L < kFrameLightness;
}

namespace {

// Whether the bar has stopped at sample i, going in direction step: a white
// stretch kBackgroundRun pixels long (a smooth bar may pass near white), or a dark
// one kFrameRun pixels long (a thin frame is passed, as a bar may start in black).
bool EndsBar(const std::vector<LabColor>& lab, int i, int step) {
  auto stretch = [&](int length, bool (*is)(const LabColor&)) {
    for (int k = 0; k < length; ++k) {
      const int j = i + k * step;
      if (j < 0 || j >= static_cast<int>(lab.size())) return k > 0;
      if (!is(lab[j])) return false;
    }
    return true;
  };
  return stretch(kBackgroundRun, Background) || stretch(kFrameRun, FrameLike);
}

// A pixel `p` split into the bar's colour `c`, black and the background's colour
// (least squares in RGB, which is how a renderer blends them); without a
// background to tell apart, into the bar's colour and black.
struct Shares {
  double bar = 0, dark = 0;
};

Shares Split(const Rgb& p, const Rgb& c, const std::optional<Rgb>& background) {
  const Rgb w = background.value_or(Rgb{});
  const double cc = c.r * c.r + c.g * c.g + c.b * c.b, ww = w.r * w.r + w.g * w.g + w.b * w.b;
  const double cw = c.r * w.r + c.g * w.g + c.b * w.b;
  const double pc = p.r * c.r + p.g * c.g + p.b * c.b, pw = p.r * w.r + p.g * w.g + p.b * w.b;
  const double det = cc * ww - cw * cw;
  double a = 0, b = 0;
  if (background && det > 1e-3 * cc * ww) {
    a = (pc * ww - pw * cw) / det;
    b = (pw * cc - pc * cw) / det;
  } else if (cc > 0) {
    a = pc / cc;
  }
  a = std::clamp(a, 0.0, 1.0);
  b = std::clamp(b, 0.0, 1.0 - a);
  return {a, background ? 1.0 - a - b : 0.0};
}

}  // namespace

// The bar that runs through the drag's middle, out to where it stops on each
// side, without the white that JPEG tints, the frame (up to kFrameWidth pixels)
// and the blurred edge: pixels whose colour breaks off from the bar's or lies far
// from it two pixels further in.
BarSpan FindBarSpan(const std::vector<TColor>& samples, const std::vector<LabColor>& lab, int dragBegin,
                    int dragEnd) {
  BarSpan span;
  const int n = static_cast<int>(samples.size());
  const int middle = (dragBegin + dragEnd) / 2;
  if (EndsBar(lab, middle, 1) || EndsBar(lab, middle, -1)) return span;
  int first = middle;
  while (first > 0 && !EndsBar(lab, first - 1, -1)) --first;
  int last = middle;
  while (last + 1 < n && !EndsBar(lab, last + 1, 1)) ++last;
  if (first == 0 || last == n - 1) return span;  // no end within reach
  // A crisp picture's background is one colour; JPEG speckles it, and blurs the
  // frame into the bar further than anti-aliasing does.
  for (int i = 0; i < n && !span.speckled; ++i)
    if ((i < first || i > last) && Whitish(lab[i]) && samples[i] != clWhite) span.speckled = true;
  const int edgeWidth = span.speckled ? kEdgeWidth : 1;
  auto trimOuter = [&](int& end, int inward) {
    while (last - first > kMinBar && Whitish(lab[end])) end += inward;
    for (int frame = 0; frame < kFrameWidth && last - first > kMinBar && FrameLike(lab[end]); ++frame)
      end += inward;
  };
  auto trimEdge = [&](int& end, int inward) {
    for (int edge = 0; edge < edgeWidth && last - first > kMinBar; ++edge) {
      const double out = DeltaE2000(lab[end], lab[end + inward]);
      const double in = DeltaE2000(lab[end + inward], lab[end + 2 * inward]);
      const bool blend = out > 2 * in + 1;  // the bar's colour breaks off at this pixel
      if (!Whitish(lab[end]) && !blend && DeltaE2000(lab[end], lab[end + 2 * inward]) <= kEdgeDelta) break;
      end += inward;
    }
  };
  // Then the pixels that hold less than kPureShare of the bar's colour next to
  // them, beside black and the white: the frame's and the background's blend
  // with the bar.
  auto trimBlend = [&](int& end, int inward) {
    for (int k = 0; k < kFrameWidth + 1 && last - first > kMinBar; ++k) {
      // The bar's colour next to it: the next pixel's when the next two are one
      // colour, else carried on through them; a grey pixel (black and white) is
      // also held against the next pixel's colour.
      const Rgb p = RgbOf(samples[end]), in1 = RgbOf(samples[end + inward]);
      const Rgb white{255, 255, 255};
      const bool flat = DeltaE2000(lab[end + inward], lab[end + 2 * inward]) < kMergeDelta;
      double share = Split(p, flat ? in1 : Mix(RgbOf(samples[end + 2 * inward]), in1, 2.0), white).bar;
      if (std::hypot(lab[end].a, lab[end].b) < kEndChroma) share = std::min(share, Split(p, in1, white).bar);
      if (share >= kPureShare) break;
      end += inward;
    }
  };
  trimOuter(first, 1);
  trimOuter(last, -1);
  if (!span.speckled) {
    trimBlend(first, 1);
    trimBlend(last, -1);
  }
  trimEdge(first, 1);
  trimEdge(last, -1);
  span.first = first;
  span.last = last;
  span.ok = last - first >= kMinBar;
  return span;
}

// Where the bar ends past sample `inner`, a pixel of its own colour, going `step`
// (+1 or -1): past `inner`'s edge by the bar's shares of the pixels out to the
// background summed, plus half the black's, a frame drawn over the bar's edge
// covering half of it.
double LocateEnd(const std::vector<TColor>& samples, const std::vector<LabColor>& lab, int inner, int step,
                 const std::function<Rgb(double)>& barColour) {
  const int n = static_cast<int>(samples.size());
  auto inside = [n](int i) { return i >= 0 && i < n; };
  int out = inner + step;
  for (int k = 0; k < kEndSearch && inside(out + step) && !Whitish(lab[out]); ++k) out += step;
  std::optional<Rgb> background;
  if (Whitish(lab[out])) {
    std::vector<TColor> around;
    for (int k = 0; k < 3 && inside(out + k * step); ++k) around.push_back(samples[out + k * step]);
    background = RgbOf(MedianColour(around, 0, static_cast<int>(around.size())));
  }
  double bar = 0, dark = 0;
  for (int t = inner + step; t != out + 2 * step && inside(t); t += step) {
    const Shares shares = Split(RgbOf(samples[t]), barColour(t), background);
    bar += shares.bar;
    dark += shares.dark;
  }
  return inner + step * (0.5 + bar + dark / 2);
}

}  // namespace zs::legend
