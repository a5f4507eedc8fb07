// The bar's extent along the line and its ends to a fraction of a pixel.
#include <algorithm>
#include <cmath>

#include "legend/LegendPickInternal.h"

namespace zs::legend {

bool Paper::Background(const LabColor& c) const {
  return std::hypot(c.a - lab.a, c.b - lab.b) < kEndChroma && std::abs(c.L - lab.L) < kBackgroundLightness;
}

bool Paper::Whitish(const LabColor& c) const {
  return std::hypot(c.a - lab.a, c.b - lab.b) < kBackgroundChroma &&
         std::abs(c.L - lab.L) < kWhitishLightness;
}

bool Paper::FrameLike(const LabColor& c) const {
  if (std::hypot(c.a, c.b) >= kEndChroma) return false;
  if (!Dark()) return c.L < kFrameLightness;
  // A dark paper's frame is white or light grey, or black on a dark grey.
  return c.L > lab.L + 100 - kFrameLightness || c.L < lab.L - 15;
}

namespace {

// Whether the bar has stopped at sample i, going in direction step: a stretch of
// paper kBackgroundRun pixels long (a smooth bar may pass near white). A dark
// stretch does not stop it: a bar's end band may be as dark as its frame.
bool EndsBar(const Paper& paper, const std::vector<LabColor>& lab, int i, int step) {
  for (int k = 0; k < kBackgroundRun; ++k) {
    const int j = i + k * step;
    if (j < 0 || j >= static_cast<int>(lab.size())) return k > 0;
    if (!paper.Background(lab[j])) return false;
  }
  return true;
}

// How far out across the line from `p` the colour leaves the line's: the bar's side.
int SideAt(const PictureBuffer& picture, PicturePoint p, double nx, double ny, int reach) {
  auto at = [&](int d) {
    return SrgbToLab(picture.ReadPixel(static_cast<int>(std::lround(p.x + d * nx)),
                                       static_cast<int>(std::lround(p.y + d * ny))));
  };
  const LabColor own = at(0);
  int side = 1;
  while (side <= reach && DeltaE2000(at(side), own) < kPaperLeave) ++side;
  return side;
}

// The paper one probe meets going out across the line from `p`: past where the
// colour leaves the line's (the bar's side) and up to kFrameWidth + 1 pixels more
// (its frame), the first kPaperRun pixels in a row of one colour (within
// kPaperSame of their median, or within kNoisyPaper when none are: JPEG's paper).
std::optional<TColor> ProbePaper(const PictureBuffer& picture, PicturePoint p, double nx, double ny,
                                 int reach, int& sideAt) {
  auto at = [&](int d) {
    return picture.ReadPixel(static_cast<int>(std::lround(p.x + d * nx)),
                             static_cast<int>(std::lround(p.y + d * ny)));
  };
  const int side = SideAt(picture, p, nx, ny, reach);
  sideAt = side;
  // The first run of one colour; failing that, the most even run further out.
  double leastSpread = kNoisyPaper;
  std::optional<TColor> best;
  for (int d = side; d <= std::min(reach, side + kFrameWidth + kPaperSearch); ++d) {
    std::vector<TColor> run;
    for (int k = 0; k < kPaperRun; ++k) run.push_back(at(d + k));
    const TColor median = MedianColour(run, 0, kPaperRun);
    double spread = 0;
    for (const TColor c : run) spread = std::max(spread, DeltaE(c, median));
    if (spread < kPaperSame && d <= side + kFrameWidth + 1) return median;
    if (spread < leastSpread) {
      leastSpread = spread;
      best = median;
    }
  }
  return best;
}

// A pixel `p` split into the bar's colour `c`, the frame's `f` and the
// background's colour (least squares in RGB, which is how a renderer blends
// them); without a background to tell apart, into the bar's colour and the frame's.
struct Shares {
  double bar = 0, dark = 0;
};

Shares Split(const Rgb& pixel, const Rgb& colour, const std::optional<Rgb>& paper, const Rgb& f) {
  // Relative to the frame's colour, which is then the origin.
  const Rgb p{pixel.r - f.r, pixel.g - f.g, pixel.b - f.b}, c{colour.r - f.r, colour.g - f.g, colour.b - f.b};
  const std::optional<Rgb> background =
      paper ? std::optional<Rgb>(Rgb{paper->r - f.r, paper->g - f.g, paper->b - f.b}) : std::nullopt;
  const Rgb w = background.value_or(Rgb{});
  const double cc = c.r * c.r + c.g * c.g + c.b * c.b, ww = w.r * w.r + w.g * w.g + w.b * w.b;
  const double cw = c.r * w.r + c.g * w.g + c.b * w.b;
  const double pc = p.r * c.r + p.g * c.g + p.b * c.b, pw = p.r * w.r + p.g * w.g + p.b * w.b;
  const double det = cc * ww - cw * cw;
  double a = 0, b = 0;
  if (background && det > 1e-3 * cc * ww) {
    a = (pc * ww - pw * cw) / det;
    b = (pw * cc - pc * cw) / det;
  } else if (background && ww > 0) {
    // A grey bar between the frame's black and a white paper: the pixel is the
    // bar's colour and the paper's when it lies beyond the bar's towards the
    // paper, else the bar's and the frame's.
    const Rgb d{w.r - c.r, w.g - c.g, w.b - c.b};
    const double dd = d.r * d.r + d.g * d.g + d.b * d.b;
    const double t = dd > 0 ? ((p.r - c.r) * d.r + (p.g - c.g) * d.g + (p.b - c.b) * d.b) / dd : 0;
    if (t >= 0) {
      a = 1 - std::min(t, 1.0);
      b = 1 - a;
    } else {
      a = cc > 0 ? pc / cc : 0;
    }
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
// A pixel off the paper within a pixel or two of where the sides lie at the middle.
bool SidesFramed(const PictureBuffer& picture, const Line& line, const Paper& paper, int t) {
  const PicturePoint p = line.At(t);
  const double nx = -line.dy, ny = line.dx;
  for (int k = 0; k < 2; ++k) {
    const int sign = k == 0 ? -1 : 1;
    bool framed = false;
    for (int d = paper.side[k] - 2; d <= paper.side[k] + 2 && !framed; ++d)
      framed = d > 0 &&
               DeltaE2000(SrgbToLab(picture.ReadPixel(static_cast<int>(std::lround(p.x + sign * d * nx)),
                                                      static_cast<int>(std::lround(p.y + sign * d * ny)))),
                          paper.lab) > kPaperLeave;
    if (!framed) return false;
  }
  return true;
}

Paper FindPaper(const PictureBuffer& picture, const Line& line) {
  const double nx = -line.dy, ny = line.dx;
  const int reach = std::max(kMinReach, line.length / 4);
  std::vector<TColor> seen;
  std::vector<int> seenSide;
  std::vector<int> sides[2];
  for (double share : {0.25, 0.5, 0.75})
    for (int side : {-1, 1}) {
      int at = 0;
      if (const auto c = ProbePaper(picture, line.At(line.reach + share * line.length), side * nx, side * ny,
                                    reach, at)) {
        seen.push_back(*c);
        seenSide.push_back(side);
      }
      sides[side > 0].push_back(at);
    }
  Paper paper;
  // The candidate most others agree with; of equals, one met on both sides (a
  // tick mark beside the labels meets only one).
  double best = 0;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    int agree = 0;
    bool both[2] = {false, false};
    for (std::size_t j = 0; j < seen.size(); ++j)
      if (DeltaE(seen[i], seen[j]) < kPaperAgree) {
        ++agree;
        both[seenSide[j] > 0] = true;
      }
    const double score = agree + (both[0] && both[1] ? 0.5 : 0.0);
    if (score > best) {
      best = score;
      paper.colour = seen[i];
    }
  }
  if (best < 2) return Paper{};  // white, as a bar is mostly drawn on
  paper.seen = true;
  // The sides at more places than the paper's probes: a stepped bar's tick
  // marks stand at its quarters and middle when its labels do, and would make
  // the bar look as narrow as they are long.
  for (int k = 0; k < 2; ++k) {
    for (int step = 4; step <= 16; ++step)
      if (step % 5 != 0)
        sides[k].push_back(SideAt(picture, line.At(line.reach + step / 20.0 * line.length), (2 * k - 1) * nx,
                                  (2 * k - 1) * ny, reach));
    std::nth_element(sides[k].begin(), sides[k].begin() + sides[k].size() / 2, sides[k].end());
    paper.side[k] = sides[k][sides[k].size() / 2];
  }
  paper.rgb = RgbOf(paper.colour);
  paper.lab = SrgbToLab(paper.colour);
  if (paper.Dark()) paper.frame = {255, 255, 255};
  return paper;
}

namespace {

// Past the bar's end `end` (going `step`): an end band of the paper's colour
// closed by the bar's outline, which also runs along its sides there. Gives the
// last sample of the band and the frame's middle (its pixels weighted by how far
// they lie from the paper), or nothing.
std::optional<std::pair<int, double>> OutlinedEndBand(const PictureBuffer& picture, const Line& line,
                                                      const std::vector<LabColor>& lab, const Paper& paper,
                                                      int end, int step, int reach) {
  const int n = static_cast<int>(lab.size());
  auto inside = [n](int i) { return i >= 0 && i < n; };
  int j = end + step;
  while (inside(j) && std::abs(j - end) <= reach && paper.Whitish(lab[j])) j += step;
  const int band = j - step;  // the band's last pixel
  if (band == end) return std::nullopt;
  int frameEnd = j;
  while (inside(frameEnd) && std::abs(frameEnd - j) < kFrameWidth + 1 && !paper.Whitish(lab[frameEnd]))
    frameEnd += step;
  if (frameEnd == j || !inside(frameEnd + 2 * step)) return std::nullopt;
  for (int k = 0; k < 3; ++k)
    if (!paper.Whitish(lab[frameEnd + k * step])) return std::nullopt;
  if (!SidesFramed(picture, line, paper, (end + band) / 2)) return std::nullopt;
  double sum = 0, weighted = 0;
  for (int i = band; i != frameEnd + step; i += step) {
    const double w = DeltaE2000(lab[i], paper.lab);
    sum += w;
    weighted += w * i;
  }
  return std::pair<int, double>{band, sum > 0 ? weighted / sum : j};
}

}  // namespace

std::optional<double> FrameBeyond(const std::vector<LabColor>& lab, const Paper& paper, int inner, int step,
                                  int search) {
  const int n = static_cast<int>(lab.size());
  auto inside = [n](int i) { return i >= 0 && i < n; };
  int j = inner + step;
  for (int k = 0; k < search && inside(j) && paper.Whitish(lab[j]); ++k) j += step;
  const int frame = j;
  while (inside(j) && std::abs(j - frame) < kFrameWidth + 1 && !paper.Whitish(lab[j])) j += step;
  if (j == frame || !inside(j + 2 * step)) return std::nullopt;
  for (int k = 0; k < 3; ++k)
    if (!paper.Whitish(lab[j + k * step])) return std::nullopt;
  double sum = 0, weighted = 0;
  for (int i = frame; i != j; i += step) {
    const double w = DeltaE2000(lab[i], paper.lab);
    sum += w;
    weighted += w * i;
  }
  return weighted / sum;
}

BarSpan FindBarSpan(const PictureBuffer& picture, const Line& line, const std::vector<TColor>& samples,
                    const std::vector<LabColor>& lab, const Paper& paper, int dragBegin, int dragEnd) {
  BarSpan span;
  const int n = static_cast<int>(samples.size());
  const int middle = (dragBegin + dragEnd) / 2;
  // A stretch of the paper's colour that the outline runs along on both sides
  // (past the corners that JPEG blurs) is a band of the bar, not its end.
  auto ends = [&](int i, int step) {
    return EndsBar(paper, lab, i, step) && !(paper.seen && SidesFramed(picture, line, paper, i + 3 * step) &&
                                             SidesFramed(picture, line, paper, i + 6 * step));
  };
  if (ends(middle, 1) || ends(middle, -1)) return span;
  int first = middle;
  while (first > 0 && !ends(first - 1, -1)) --first;
  int last = middle;
  while (last + 1 < n && !ends(last + 1, 1)) ++last;
  if (first == 0 || last == n - 1) return span;  // no end within reach
  // An end band of the paper's colour, kept when the outline closes it.
  const int bandReach = std::max(kMinReach, (last - first) / 2);
  bool outlinedFirst = false, outlinedLast = false;
  if (paper.seen) {
    if (const auto band = OutlinedEndBand(picture, line, lab, paper, first, -1, bandReach)) {
      first = band->first;
      span.outlineStart = band->second;
      outlinedFirst = true;
    }
    if (const auto band = OutlinedEndBand(picture, line, lab, paper, last, 1, bandReach)) {
      last = band->first;
      span.outlineEnd = band->second;
      outlinedLast = true;
    }
  }
  // A crisp picture's background is one colour; JPEG speckles it, and blurs the
  // frame into the bar further than anti-aliasing does. A pale pixel beside a
  // frame line drawn between pixels (its pixels half dark, not the frame's own
  // colour) is the line's other half, not a speckle.
  auto beside = [&](int i) {
    return i >= 0 && i < n && lab[i].L < paper.lab.L - kFrameBlend && !paper.FrameLike(lab[i]);
  };
  for (int i = 0; i < n && !span.speckled; ++i)
    if ((i < first || i > last) && paper.Whitish(lab[i]) && samples[i] != paper.colour && !beside(i - 1) &&
        !beside(i + 1))
      span.speckled = true;
  const int edgeWidth = span.speckled ? kEdgeWidth : 1;
  auto trimOuter = [&](int& end, int inward) {
    if ((inward > 0 && outlinedFirst) || (inward < 0 && outlinedLast)) return;
    while (last - first > kMinBar && paper.Whitish(lab[end])) end += inward;
    for (int frame = 0; frame < kFrameWidth && last - first > kMinBar && paper.FrameLike(lab[end]); ++frame)
      end += inward;
  };
  auto trimEdge = [&](int& end, int inward) {
    for (int edge = 0; edge < edgeWidth && last - first > kMinBar; ++edge) {
      const double out = DeltaE2000(lab[end], lab[end + inward]);
      const double in = DeltaE2000(lab[end + inward], lab[end + 2 * inward]);
      const bool blend = out > 2 * in + 1;  // the bar's colour breaks off at this pixel
      if (!paper.Whitish(lab[end]) && !blend && DeltaE2000(lab[end], lab[end + 2 * inward]) <= kEdgeDelta)
        break;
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
      const Rgb& white = paper.rgb;
      const bool flat = DeltaE2000(lab[end + inward], lab[end + 2 * inward]) < kMergeDelta;
      double share =
          Split(p, flat ? in1 : Mix(RgbOf(samples[end + 2 * inward]), in1, 2.0), white, paper.frame).bar;
      if (std::hypot(lab[end].a, lab[end].b) < kEndChroma)
        share = std::min(share, Split(p, in1, white, paper.frame).bar);
      if (share >= kPureShare) break;
      end += inward;
    }
  };
  trimOuter(first, 1);
  trimOuter(last, -1);
  if (!span.speckled) {
    if (!outlinedFirst) trimBlend(first, 1);
    if (!outlinedLast) trimBlend(last, -1);
  }
  if (!outlinedFirst) trimEdge(first, 1);
  if (!outlinedLast) trimEdge(last, -1);
  span.first = first;
  span.last = last;
  span.paper = paper;
  span.ok = last - first >= kMinBar;
  return span;
}

// Where the bar ends past sample `inner`, a pixel of its own colour, going `step`
// (+1 or -1): past `inner`'s edge by the bar's shares of the pixels out to the
// background summed, plus half the black's, a frame drawn over the bar's edge
// covering half of it.
double LocateEnd(const std::vector<TColor>& samples, const std::vector<LabColor>& lab, const Paper& paper,
                 int inner, int step, const std::function<Rgb(double)>& barColour) {
  const int n = static_cast<int>(samples.size());
  auto inside = [n](int i) { return i >= 0 && i < n; };
  int out = inner + step;
  for (int k = 0; k < kEndSearch && inside(out + step) && !paper.Whitish(lab[out]); ++k) out += step;
  std::optional<Rgb> background;
  if (paper.Whitish(lab[out])) {
    std::vector<TColor> around;
    for (int k = 0; k < 3 && inside(out + k * step); ++k) around.push_back(samples[out + k * step]);
    background = RgbOf(MedianColour(around, 0, static_cast<int>(around.size())));
  }
  double bar = 0, dark = 0;
  for (int t = inner + step; t != out + 2 * step && inside(t); t += step) {
    const Shares shares = Split(RgbOf(samples[t]), barColour(t), background, paper.frame);
    bar += shares.bar;
    dark += shares.dark;
  }
  return inner + step * (0.5 + bar + dark / 2);
}

}  // namespace zs::legend
