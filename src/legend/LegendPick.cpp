#include "legend/LegendPick.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "legend/LegendPickInternal.h"

namespace zs {

namespace legend {

TColor ColourOf(const Rgb& c) {
  auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); };
  return MakeColor(byte(c.r), byte(c.g), byte(c.b));
}

// Per-channel median of colours[begin, end).
TColor MedianColour(const std::vector<TColor>& colours, int begin, int end) {
  std::vector<int> r, g, b;
  const int n = end - begin;
  r.reserve(n);
  g.reserve(n);
  b.reserve(n);
  for (int i = begin; i < end; ++i) {
    r.push_back(RedOf(colours[i]));
    g.push_back(GreenOf(colours[i]));
    b.push_back(BlueOf(colours[i]));
  }
  auto median = [](std::vector<int>& v) {
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
  };
  return MakeColor(median(r), median(g), median(b));
}

}  // namespace legend

namespace {

using namespace legend;

// One colour per pixel step along the line, `count` steps from `line.reach`
// steps before its start: the per-channel median of the 5 pixels across the line
// there. `pixels` gets those 5 pixels of every step, in order.
std::vector<TColor> SampleLine(const PictureBuffer& picture, const Line& line, int count,
                               std::vector<TColor>& pixels) {
  std::vector<TColor> samples(static_cast<std::size_t>(count));
  std::vector<TColor> band(kBand);
  const double nx = -line.dy, ny = line.dx;
  for (int i = 0; i < count; ++i) {
    const PicturePoint p = line.At(i);
    for (int o = -kBandHalf; o <= kBandHalf; ++o)
      band[o + kBandHalf] = picture.ReadPixel(static_cast<int>(std::lround(p.x + o * nx)),
                                              static_cast<int>(std::lround(p.y + o * ny)));
    samples[i] = MedianColour(band, 0, kBand);
    pixels.insert(pixels.end(), band.begin(), band.end());
  }
  return samples;
}

// the map is not: at a quarter, half and three quarters of its length the colour
// stops within a quarter of its length on either side.
bool NarrowAcross(const PictureBuffer& picture, const Line& line, const Paper& paper, double from,
                  double to) {
  const double nx = -line.dy, ny = line.dx;
  const int reach = std::max(kMinReach, static_cast<int>((to - from) / 4));
  for (double share : {0.25, 0.5, 0.75}) {
    const PicturePoint p = line.At(from + share * (to - from));
    for (int side : {-1, 1}) {
      bool stopped = false;
      for (int d = 1; d <= reach && !stopped; ++d) {
        const LabColor lab = SrgbToLab(picture.ReadPixel(static_cast<int>(std::lround(p.x + side * d * nx)),
                                                         static_cast<int>(std::lround(p.y + side * d * ny))));
        stopped = paper.Whitish(lab) || paper.FrameLike(lab);
      }
      if (!stopped) return false;
    }
  }
  return true;
}

// The picked entries in picture coordinates.
void Place(LegendPickResult& result, const Line& line, double start, double end,
           const std::vector<double>& edges) {
  result.ok = true;
  result.found = static_cast<int>(result.colours.size());
  result.start = line.At(start);
  result.end = line.At(end);
  const int n = result.found;
  for (int k = 0; k < n; ++k)
    result.positions.push_back(edges.empty() ? line.At(start + k * (end - start) / (n - 1))
                                             : line.At((edges[k] + edges[k + 1]) / 2));
  for (double e : edges) result.edges.push_back(line.At(e));
}

// The end beyond `first` (going against `inward`) located from the end cell's
// `colour`: from the first of the pixels within kRelocateDelta of it, at most
// kRelocateReach in; `located` when none is.
double RelocateEnd(const std::vector<TColor>& samples, const std::vector<LabColor>& lab, const Paper& paper,
                   int first, int inward, TColor colour, double located) {
  const LabColor want = SrgbToLab(colour);
  for (int k = 0; k <= kRelocateReach; ++k) {
    const int i = first + k * inward;
    if (DeltaE2000(lab[i], want) <= kRelocateDelta)
      return LocateEnd(samples, lab, paper, i, -inward, [c = RgbOf(colour)](double) { return c; });
  }
  return located;
}

// Whether the bar is narrower across at sample `t` than its sides at the middle
// show: the tip of an extended end's triangle.
bool Narrower(const PictureBuffer& picture, const Line& line, const Paper& paper, double t) {
  const PicturePoint p = line.At(t);
  const double nx = -line.dy, ny = line.dx;
  const LabColor own =
      SrgbToLab(picture.ReadPixel(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))));
  for (int k = 0; k < 2; ++k) {
    const int sign = k == 0 ? -1 : 1;
    int d = 1;
    while (d <= paper.side[k] &&
           DeltaE2000(SrgbToLab(picture.ReadPixel(static_cast<int>(std::lround(p.x + sign * d * nx)),
                                                  static_cast<int>(std::lround(p.y + sign * d * ny)))),
                      own) < kPaperLeave)
      ++d;
    if (d > kTriangleWidth * paper.side[k]) return false;
  }
  return true;
}

struct Extended {
  Cells cells;
  bool start = false, end = false;
};

// A stepped bar with an extended end or two (a triangle past its first or last
// band, for the values beyond them): its cells between the first steps in from
// those ends, when they tile that and each end part is shorter than a cell and
// narrower across than the bar.
std::optional<Extended> ReadExtended(const PictureBuffer& picture, const Line& line, const Paper& paper,
                                     const std::vector<TColor>& pixels, const Strengths& strengths,
                                     const BarSpan& span, double start, double end) {
  if (!paper.seen) return std::nullopt;
  std::vector<double> inStarts = FirstSteps(strengths, span.first, span.last, 1, span.speckled);
  std::vector<double> inEnds = FirstSteps(strengths, span.first, span.last, -1, span.speckled);
  inStarts.push_back(start);  // not extended
  inEnds.push_back(end);
  std::optional<Extended> best;
  for (const double from : inStarts)
    for (const double to : inEnds) {
      const bool atStart = from != start, atEnd = to != end;
      if ((!atStart && !atEnd) || to - from < kMinBar) continue;
      auto cells = ReadCells(pixels, strengths, from, to, span.speckled);
      if (!cells) continue;
      const double cell = (to - from) / static_cast<double>(cells->colours.size());
      auto fits = [&](bool trimmed, double outer, double inner) {
        return !trimmed || (std::abs(inner - outer) < cell && std::abs(inner - outer) > kMinCellLength &&
                            Narrower(picture, line, paper, (outer + inner) / 2));
      };
      if (!fits(atStart, start, from) || !fits(atEnd, end, to)) continue;
      if (!best || cells->colours.size() > best->cells.colours.size())
        best = Extended{*cells, atStart, atEnd};
    }
  return best;
}

bool Pale(const Paper& paper, const Rgb& c) { return paper.Whitish(SrgbToLab(c.r, c.g, c.b)); }

// Where the bar ends past sample `inner` going `step`: at the outline found
// past an end band of the paper's colour; past an end of a colour near the
// paper's, which the pixels' shares cannot tell from it, at the frame beyond;
// else from the shares of the pixels out to the background.
double EndAt(const std::vector<TColor>& samples, const std::vector<LabColor>& lab, const Paper& paper,
             double outline, int inner, int step, const std::function<Rgb(double)>& colour) {
  if (!std::isnan(outline)) return outline;
  if (Pale(paper, colour(inner)))
    if (const auto frame = FrameBeyond(lab, paper, inner, step)) return *frame;
  return LocateEnd(samples, lab, paper, inner, step, colour);
}

// Whether two or more inner cells have the paper's colour without the bar's
// outline along their sides: the gaps between separate keys, not a bar's bands.
bool PaperShowsThrough(const PictureBuffer& picture, const Line& line, const Paper& paper,
                       const Cells& cells) {
  int gaps = 0;
  for (std::size_t k = 1; k + 1 < cells.colours.size(); ++k)
    gaps += paper.Whitish(SrgbToLab(cells.colours[k])) &&
            !SidesFramed(picture, line, paper,
                         static_cast<int>(std::lround((cells.edges[k] + cells.edges[k + 1]) / 2)));
  return gaps >= 2;
}

// The samples with each single pixel that a line across a smooth bar draws (a
// tick or grid line: far from both its neighbours, which agree) replaced by
// its neighbours' mean, so that the smooth reading does not follow it.
std::vector<TColor> WithoutLinesAcross(const std::vector<TColor>& samples, const std::vector<LabColor>& lab,
                                       int first, int last) {
  std::vector<TColor> out = samples;
  for (int i = first + 1; i < last; ++i)
    if (DeltaE2000(lab[i - 1], lab[i + 1]) < kMergeDelta && DeltaE2000(lab[i], lab[i - 1]) > kEdgeDelta &&
        DeltaE2000(lab[i], lab[i + 1]) > kEdgeDelta)
      out[i] = ColourOf(Mix(RgbOf(samples[i - 1]), RgbOf(samples[i + 1]), 0.5));
  return out;
}

// Reads the bar within `span`: its cells when it has them (unless it is to be
// read as smooth), or as a smooth bar (unless it is to be read as stepped or
// shows steps that no cells explain).
LegendPickResult ReadBar(const PictureBuffer& picture, const std::vector<TColor>& samples,
                         const std::vector<TColor>& pixels, const std::vector<LabColor>& lab,
                         const BarSpan& span, const Line& line, LegendBar kind) {
  LegendPickResult result;
  const Paper& paper = span.paper;
  const Strengths strengths = StepStrengths(pixels);
  if (kind != LegendBar::kContinuous) {
    // The end cells' colours: the median of their three pixels nearest the end
    // when those lie in one cell, JPEG's noise evened out.
    auto cellColour = [&](int end, int inward) {
      if (DeltaE2000(lab[end], lab[end + 2 * inward]) >= 2 * kMergeDelta) return RgbOf(samples[end]);
      return RgbOf(
          MedianColour(samples, std::min(end, end + 2 * inward), std::max(end, end + 2 * inward) + 1));
    };
    const Rgb startColour = cellColour(span.first, 1), endColour = cellColour(span.last, -1);
    const double start =
        EndAt(samples, lab, paper, span.outlineStart, span.first, -1, [&](double) { return startColour; });
    const double end =
        EndAt(samples, lab, paper, span.outlineEnd, span.last, 1, [&](double) { return endColour; });
    if (auto cells = ReadCells(pixels, strengths, start, end, span.speckled)) {
      if (PaperShowsThrough(picture, line, paper, *cells)) {
        result.keys = true;
        result.found = static_cast<int>(cells->colours.size());
        return result;
      }
      // End cells narrower across than the bar are its extended ends'
      // triangles, not bands.
      if (paper.seen && cells->colours.size() >= kMinLegendEntries + 2) {
        const std::size_t n = cells->colours.size();
        result.extendedStart = Narrower(picture, line, paper, (cells->edges[0] + cells->edges[1]) / 2);
        result.extendedEnd = Narrower(picture, line, paper, (cells->edges[n - 1] + cells->edges[n]) / 2);
        if (result.extendedStart || result.extendedEnd) {
          const std::size_t from = result.extendedStart ? 1 : 0, to = result.extendedEnd ? n - 1 : n;
          cells->colours = std::vector<TColor>(cells->colours.begin() + from, cells->colours.begin() + to);
          cells->edges = std::vector<double>(cells->edges.begin() + from, cells->edges.begin() + to + 1);
          result.colours = cells->colours;
          Place(result, line, cells->edges.front(), cells->edges.back(), cells->edges);
          return result;
        }
      }
      // The ends again, from the end cells' colours as read: past the pixels
      // near the end still far from them (a JPEG's blurred frame).
      if (std::isnan(span.outlineStart) && !Pale(paper, startColour))
        cells->edges.front() = RelocateEnd(samples, lab, paper, span.first, 1, cells->colours.front(), start);
      if (std::isnan(span.outlineEnd) && !Pale(paper, endColour))
        cells->edges.back() = RelocateEnd(samples, lab, paper, span.last, -1, cells->colours.back(), end);
      result.colours = cells->colours;
      Place(result, line, cells->edges.front(), cells->edges.back(), cells->edges);
      return result;
    }
    if (auto extended = ReadExtended(picture, line, paper, pixels, strengths, span, start, end)) {
      result.colours = extended->cells.colours;
      result.extendedStart = extended->start;
      result.extendedEnd = extended->end;
      Place(result, line, extended->cells.edges.front(), extended->cells.edges.back(), extended->cells.edges);
      return result;
    }
    // Cells of one length that could not be read (too short, or their steps
    // too weak for the noise) are not a smooth bar; but kShadesAsSmooth or more,
    // each under 1/128 of the bar, are a smooth colour map drawn in that many
    // shades (some programs draw theirs in 200 to 256): a smooth reading is
    // within half a cell, 0.4 % of the range.
    const auto cells = PeriodicSteps(strengths, start, end);
    const bool shades = cells && *cells >= kShadesAsSmooth;
    if (cells && !shades) {
      result.found = *cells;
      result.periodic = true;
      return result;
    }
    if (kind == LegendBar::kStepped || (!shades && ShowsSteps(strengths, span.first, span.last)))
      return result;
  }
  const SmoothProfile bar(WithoutLinesAcross(samples, lab, span.first, span.last), span.first, span.last,
                          span.speckled);
  const auto colourAt = [&](double t) { return bar.At(t); };
  const double start = EndAt(samples, lab, paper, span.outlineStart, span.first, -1, colourAt);
  const double end = EndAt(samples, lab, paper, span.outlineEnd, span.last, 1, colourAt);
  // A light end with a frame further out than a blurred edge, past colours
  // near the paper's: the bar goes on in colours that cannot be told from the
  // paper, to a place not known.
  const int farther = std::max(kMinReach, (span.last - span.first) / 2);
  auto lostEnd = [&](double outline, int inner, int step) {
    const Rgb c = colourAt(inner);
    return std::isnan(outline) && !paper.Dark() &&
           SrgbToLab(c.r, c.g, c.b).L > paper.lab.L - 2 * kWhitishLightness &&
           !FrameBeyond(lab, paper, inner, step) && FrameBeyond(lab, paper, inner, step, farther);
  };
  if (lostEnd(span.outlineStart, span.first, -1) || lostEnd(span.outlineEnd, span.last, 1)) return result;
  if (kind == LegendBar::kDetect && RevisitsColours(bar, start, end)) return result;
  result.colours = ReadSmooth(bar, start, end);
  result.continuous = true;
  Place(result, line, start, end, {});
  return result;
}

// Separate keys along the line, with gaps of the paper between them that the
// bar's outline does not enclose: read when they are of one length and spacing,
// else refused; none when there are none.
std::optional<LegendPickResult> ReadKeys(const PictureBuffer& picture, const Line& line, const Paper& paper,
                                         const std::vector<TColor>& samples,
                                         const std::vector<TColor>& pixels, const std::vector<LabColor>& lab,
                                         LegendPickResult result) {
  // JPEG speckles the paper between the keys.
  int speckles = 0;
  for (std::size_t i = 0; i < samples.size(); ++i)
    speckles += paper.Whitish(lab[i]) && samples[i] != paper.colour;
  const bool noisy = speckles > 2;
  const auto keys = FindKeys(pixels, lab, paper, line.reach, line.reach + line.length, noisy);
  if (!keys) return std::nullopt;
  for (std::size_t k = 1; k + 1 < keys->edges.size(); ++k)
    if (paper.seen && SidesFramed(picture, line, paper, static_cast<int>(std::lround(keys->edges[k]))))
      return std::nullopt;
  result.keys = true;
  result.found = keys->count;
  result.cellLengths.assign(keys->lengths.begin(), keys->lengths.end());
  if (!keys->regular || keys->count > kMaxLegendEntries) {
    result.message = LegendRefusalText(result.found);
    result.start = line.At(keys->edges.front());
    result.end = line.At(keys->edges.back());
    result.endsFound = true;
    return result;
  }
  result.colours = keys->colours;
  Place(result, line, keys->edges.front(), keys->edges.back(), keys->edges);
  for (int k = 0; k < keys->count; ++k) result.positions[k] = line.At(keys->centres[k]);
  return result;
}

}  // namespace

std::string LegendRefusalText(int found) {
  const std::string advice = ": drag from the first colour to the last";
  if (found < kMinLegendEntries) return "no colour bar found along the line" + advice;
  return "found " + std::to_string(found) + " bands, but not as one bar's cells of one length" + advice;
}

namespace {

std::string Point(PicturePoint p) {
  return std::to_string(std::lround(p.x)) + "," + std::to_string(std::lround(p.y));
}

// "12, 12, 25 pixels", at most 12 of them.
std::string Lengths(const std::vector<double>& lengths) {
  std::string text;
  for (std::size_t i = 0; i < lengths.size() && i < 12; ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(std::lround(lengths[i]));
  }
  if (lengths.size() > 12) text += ", ...";
  return text + " pixels";
}

}  // namespace

std::string LegendSeenText(const LegendPickResult& pick, PixelPoint from, PixelPoint to) {
  if (pick.ok) return {};
  const std::string line =
      Point({double(from.x), double(from.y)}) + " to " + Point({double(to.x), double(to.y)});
  const std::string ends = "between the bar's ends at " + Point(pick.start) + " and " + Point(pick.end);
  const std::string n = std::to_string(pick.found);
  if (pick.keys)
    return n + " separate keys along the line from " + line + ", not of one length and spacing" +
           (pick.cellLengths.empty() ? std::string() : " (of " + Lengths(pick.cellLengths) + ")");
  if (!pick.endsFound)
    return "no colour bar along the line from " + line +
           ": no run of colours there that stops at the paper " + "on both sides";
  if (pick.notNarrow)
    return "the colours along the line from " + line + " do not stop across it within a quarter of its " +
           "length, as a colour bar's do";
  if (pick.periodic) {
    const double cell =
        std::hypot(pick.end.x - pick.start.x, pick.end.y - pick.start.y) / std::max(1, pick.found);
    char length[32];
    std::snprintf(length, sizeof length, "%.1f", cell);
    return n + " cells of " + length + " pixels " + ends +
           ", steps of a stepped bar whose cells could not be read (too short, too faint or too uneven for "
           "the picture's noise)";
  }
  if (pick.found >= kMinLegendEntries)
    return n + " bands " + ends + ", not cells of one length" +
           (pick.cellLengths.empty() ? std::string() : " (of " + Lengths(pick.cellLengths) + ")");
  return "a colour bar " + ends + " that is neither cells of one length nor smooth";
}

std::string LegendPickedText(const LegendPickResult& pick) {
  return "picked " + std::to_string(pick.colours.size()) + " legend colours" +
         (pick.continuous ? " from a smooth bar" : "");
}

std::optional<ScaleSnapshot> ScaleOfPick(const ScaleSnapshot& scale, const std::vector<TColor>& colours,
                                         const std::optional<FillValues>& fill) {
  if (fill) {
    // Full precision: the a..b fill's texts keep 3 significant digits, which on a
    // legend of many bands is a tenth of a band.
    const int count = static_cast<int>(colours.size());
    ScaleSnapshot picked(count);
    picked.colours = colours;
    for (int i = 0; i < count; ++i)
      picked.values[i] =
          static_cast<float>(fill->first + (double(fill->last) - fill->first) * i / (count - 1));
    return picked;
  }
  if (colours.size() != scale.colours.size()) return std::nullopt;
  ScaleSnapshot picked = scale;
  picked.colours = colours;
  return picked;
}

LegendPickResult PickLegend(const PictureBuffer& picture, PixelPoint from, PixelPoint to, LegendBar bar) {
  LegendPickResult result;
  const double ex = to.x - from.x, ey = to.y - from.y;
  const double length = std::hypot(ex, ey);
  if (picture.Empty() || length < kMinBar) {
    result.message = LegendRefusalText(0);
    result.seen = LegendSeenText(result, from, to);
    return result;
  }
  Line line;
  line.x0 = from.x;
  line.y0 = from.y;
  line.dx = ex / length;
  line.dy = ey / length;
  line.length = static_cast<int>(std::lround(length));
  // Reach past each end, for a drag that stops short of it.
  line.reach = std::max(kMinReach, line.length / 8);

  std::vector<TColor> pixels;
  const auto samples = SampleLine(picture, line, line.length + 2 * line.reach + 1, pixels);
  std::vector<LabColor> lab(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) lab[i] = SrgbToLab(samples[i]);
  const Paper paper = FindPaper(picture, line);
  if (auto keys = ReadKeys(picture, line, paper, samples, pixels, lab, result)) {
    if (!keys->ok) keys->seen = LegendSeenText(*keys, from, to);
    return *keys;
  }
  const BarSpan span = FindBarSpan(picture, line, samples, lab, paper, line.reach, line.reach + line.length);
  auto refuse = [&](LegendPickResult r) {
    r.ok = false;
    r.colours.clear();
    r.positions.clear();
    r.edges.clear();
    r.message = LegendRefusalText(r.found);
    r.seen = LegendSeenText(r, from, to);
    return r;
  };
  if (!span.ok) return refuse(result);  // no end of a bar near the line's ends
  result.endsFound = true;
  result.start = line.At(span.first - 0.5);
  result.end = line.At(span.last + 0.5);
  LegendPickResult read = ReadBar(picture, samples, pixels, lab, span, line, bar);
  if (read.periodic || read.keys) {
    if (read.start.x == 0 && read.start.y == 0) {
      read.start = result.start;
      read.end = result.end;
    }
    read.endsFound = true;
    if (read.keys) read.cellLengths = RunLengths(samples, span.first, span.last);
    return refuse(read);
  }
  if (read.ok && NarrowAcross(picture, line, paper, span.first, span.last)) {
    read.outlinedStart = !std::isnan(span.outlineStart);
    read.outlinedEnd = !std::isnan(span.outlineEnd);
    return read;
  }
  result.notNarrow = read.ok;
  result.found = CountCells(samples);
  result.cellLengths = RunLengths(samples, span.first, span.last);
  return refuse(result);
}

}  // namespace zs
