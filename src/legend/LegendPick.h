#pragma once
// The scale's colours read from one drag along the picture's colour bar: every
// band of a stepped bar, or as many entries as a smooth bar needs.
#include <optional>
#include <string>
#include <vector>

#include "base/Color.h"
#include "base/PictureBuffer.h"
#include "sampling/NodeSampling.h"

namespace zs {

struct PixelPoint {
  int x = 0;
  int y = 0;
};

// A point in picture coordinates: pixel (x, y)'s centre lies at (x, y), its
// edges at x +- 0.5 and y +- 0.5.
struct PicturePoint {
  double x = 0;
  double y = 0;
};

// How the bar under the drag is read.
enum class LegendBar {
  kDetect,      // stepped when its bands are cells of one length; otherwise smooth
  kStepped,     // flat bands of one length
  kContinuous,  // a smooth bar
};

// Fewest and most entries a pick gives; the scale's own limits.
inline constexpr int kMinLegendEntries = 2;
inline constexpr int kMaxLegendEntries = 256;

// What a pick read. Every place lies on the drag's line, in picture coordinates,
// and every list runs from the drag's start: entry 1 is the one nearest `from`.
struct LegendPickResult {
  bool ok = false;
  std::vector<TColor> colours;  // the N entries (2..256) when ok
  bool continuous = false;      // the bar was read as smooth
  // Where each entry's colour was read: a band's centre, or for a smooth bar
  // the N points spaced evenly from `start` to `end` (entry 1 at `start`).
  std::vector<PicturePoint> positions;
  // A stepped bar's N + 1 band edges, `start` first and `end` last; empty for a
  // smooth bar.
  std::vector<PicturePoint> edges;
  // The bar's ends as located: where its colours meet the background, or the
  // middle of the frame drawn over that edge. `start` is the end nearer `from`.
  PicturePoint start, end;
  int found = 0;        // entries found: N when ok; else the bands counted between colour steps
  std::string message;  // why the drag was refused (LegendRefusalText); empty when ok
  // What a refusal saw, in words for the command line and the window alike
  // (LegendSeenText): no advice, no "drag"; empty when ok.
  std::string seen;

  // What was seen, for the readers of the legend's numbers and for a refusal.
  bool keys = false;  // separate keys with gaps between them, one entry each
  // A stepped bar's extended ends (the triangles of values beyond its first or
  // last band) lie past `start` and `end` and are not among its entries.
  bool extendedStart = false, extendedEnd = false;
  // An end band (or a smooth bar's end) of the paper's colour, kept up to the
  // bar's outline, which closes it and runs along its sides.
  bool outlinedStart = false, outlinedEnd = false;
  bool endsFound = false;           // refused: the bar's ends were found (at `start` and `end`)
  bool notNarrow = false;           // refused: the colours do not stop across the line, as a bar's do
  bool periodic = false;            // refused: `found` cells of one length seen but not read
  std::vector<double> cellLengths;  // refused: the lengths of the cells or keys counted, in pixels
};

// Reads the colour bar under the line from `from` to `to` (picture pixels), in a
// band 5 pixels wide across the line (the median of the band at each pixel step).
//
// The paper is the colour that most probes across the line meet past the
// bar's sides (white when none agree). The bar runs from the drag's middle out
// to where it stops on each side: 4 pixels of the paper that the outline does
// not run along on both sides (else a band of the paper's colour); the line is searched
// past its ends (20 pixels, or an eighth of its length when that is more), so a
// drag that stops short of an end still finds the whole bar. An end band of the
// paper's colour counts when the bar's outline closes it and runs along its
// sides; a band as dark as the frame counts up to the paper. Each end is
// located to a fraction of a pixel from how much of the bar's colour, the
// frame's and the paper's each edge pixel holds, or, past an end near the
// paper's colour, at the frame's middle.
//
// Stepped: N cells of one length between the ends (2 <= N <= 256, 3 pixels a
// cell at least), a colour step at every boundary between them (CIEDE2000 1.5
// on a JPEG, 0.6 between cells flat to the pixel; one boundary in 16 without a
// step where two bands share a colour) and none inside them; each entry is the
// median of the band over its cell's middle 70 %. An extended end (a triangle
// shorter than a cell and narrower across than the bar) is left out of the
// entries and flagged. Cells of one length that cannot be read so (shorter than
// 3 pixels, or too faint for the noise) are refused.
// Smooth: the fewest entries, evenly spaced from end to end, whose polyline (as
// the continuous matching draws it, in RGB) stays within CIEDE2000 0.25 of the
// bar's colour at every pixel (the mean of the band's medians over a few steps:
// 3, over the renderer's steps between neighbouring colours, 13 on a JPEG); at
// most 256. A value read off the polyline is off by as much as its colour, so
// the fit is held well within CIEDE2000 1. kDetect reads a bar as stepped when
// such cells are found, as smooth when its colour changes without steps that
// stand alone or recur, and refuses it otherwise: a stepped bar is never
// approximated.
// Separate keys: 3 or more swatches of one colour each with gaps of the paper
// between them, not enclosed by an outline, of one length and spacing, give one
// entry each (`keys`); of uneven lengths or spacing they are refused.
//
// A bar is narrow across the line (its colour stops within a quarter of its
// length on either side), which a stretch of the map is not.
LegendPickResult PickLegend(const PictureBuffer& picture, PixelPoint from, PixelPoint to,
                            LegendBar bar = LegendBar::kDetect);

// The refusal of a drag along which no bar was read: "no colour bar found along
// the line: drag from the first colour to the last"; with `found` bands counted
// between colour steps, "found 11 bands, but not as one bar's cells of one
// length: ...".
std::string LegendRefusalText(int found);

// What a refused pick saw: "no colour bar along the line from 672,502 to
// 672,58: ...", "11 bands between the bar's ends at 190,160 and 190,21, not
// cells of one length (of 12, 12, 25, 12, ... pixels)", "120 cells of 2.0
// pixels between ..., steps of a stepped bar whose cells could not be read
// (...)", "7
// separate keys, not of one length and spacing (of 6, 6, 12, ... pixels)".
// `from` and `to` are the line's ends.
std::string LegendSeenText(const LegendPickResult& pick, PixelPoint from, PixelPoint to);

// "picked 24 legend colours" ("... from a smooth bar" for one): what the
// progress line and the status bar say after a pick.
std::string LegendPickedText(const LegendPickResult& pick);

// The first and last entry's values a picked legend's scale is filled with: a
// stepped bar's first and last band's centres, a smooth bar's two ends.
struct FillValues {
  float first = 0;
  float last = 0;
};

// The scale with the picked colours: its values linear from `fill`'s first to
// its last when given (as the a..b fill, at full precision); else the scale's
// own values, when it has as many entries. None when it has another count and no
// values are given.
std::optional<ScaleSnapshot> ScaleOfPick(const ScaleSnapshot& scale, const std::vector<TColor>& colours,
                                         const std::optional<FillValues>& fill);

}  // namespace zs
