#pragma once
// The legend pick's parts, shared by its files: the samples along the line
// (LegendPick.cpp), the bar's ends (LegendEnds.cpp), a stepped bar's cells
// (LegendStepped.cpp) and a smooth bar's entries (LegendSmooth.cpp).
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "base/Color.h"
#include "base/PictureBuffer.h"
#include "colour/Ciede2000.h"
#include "legend/LegendPick.h"

namespace zs::legend {

inline constexpr int kBandHalf = 2;  // the band is 5 pixels wide across the line
inline constexpr int kBand = 2 * kBandHalf + 1;
inline constexpr int kStepWindow = 3;           // samples on either side of a step candidate
inline constexpr double kMergeDelta = 3.0;      // runs closer than this are one colour (JPEG noise)
inline constexpr double kStepDelta = 1.5;       // weakest step between two cells
inline constexpr double kCrispStepDelta = 0.6;  // in a picture without JPEG's noise
inline constexpr double kGreyChroma = 8.0;      // below this a run counts as black, white or grey
inline constexpr double kFlatRun = 6.0;         // a cell's two halves differ by less than this
inline constexpr double kCellMin = 0.6;         // a cell's length against the median cell
inline constexpr double kCellMax = 1.5;
inline constexpr double kCellEdge = 0.15;        // the share of a cell at either end left out of its colour
inline constexpr double kLongCellSlack = 0.05;   // how far off the lattice a long cell's edge may lie
inline constexpr int kShadesAsSmooth = 128;      // periodic steps this many or more: a smooth map's shades
inline constexpr double kMinCellLength = 2.8;    // shortest cell in pixels (3, give or take the ends)
inline constexpr int kMinBar = 8;                // shortest bar in pixels
inline constexpr int kMinReach = 20;             // pixels searched past each end of the drag at least
inline constexpr double kEndChroma = 6.0;        // the frame and the background are black, grey or white:
inline constexpr double kFrameLightness = 40.0;  // darker than this,
inline constexpr double kBackgroundLightness = 4.0;  // or this close to the paper's lightness
inline constexpr double kBackgroundChroma = 15.0;    // JPEG tints the white beside a bar up to this
inline constexpr double kWhitishLightness = 8.0;     // and darkens it by up to this
inline constexpr int kFrameRun = 24;           // a dark stretch this long ends the bar like the background
inline constexpr double kPaperLeave = 10.0;    // a probe across the line has left the bar
inline constexpr double kPaperSame = 2.0;      // the paper's pixels in a row differ by less than this
inline constexpr int kPaperRun = 6;            // pixels in a row of the paper (longer than a tick mark)
inline constexpr double kNoisyPaper = 5.0;     // or than this in a JPEG
inline constexpr int kPaperSearch = 6;         // pixels searched past the frame for JPEG's paper
inline constexpr double kPaperAgree = 6.0;     // probes that meet one paper
inline constexpr int kBackgroundRun = 4;       // a stretch of paper this long ends the bar
inline constexpr double kFrameBlend = 30.0;    // a frame's pixel this much darker than the paper
inline constexpr int kFrameWidth = 2;          // the frame's pixels at an end of the bar
inline constexpr int kEdgeWidth = 5;           // the pixels JPEG blurs at an end of the bar
inline constexpr int kEndSkip = 5;             // pixels at a smooth JPEG bar's end that it smears
inline constexpr int kEndSearch = 10;          // pixels searched past a bar's end for the background
inline constexpr double kRelocateDelta = 6.0;  // an end cell's pixel lies this close to its colour
inline constexpr int kRelocateReach = 4;       // within this many pixels of the end
inline constexpr double kEdgeDelta = 12.0;     // an end pixel this far from the bar two pixels in is its edge
inline constexpr double kPureShare = 0.9;      // an edge pixel holds less of the bar's colour than this
inline constexpr double kPeriodic =
    1.6;  // a stepped bar's steps are this much stronger than its cells' middles
inline constexpr double kFlatShare =
    0.5;  // a flat cell's halves differ by less than this share of its steps,
inline constexpr double kCrispFlat = 3.0;     // nor by more than this in a crisp picture,
inline constexpr double kNoisyFlat = 8.0;     // or this in a JPEG
inline constexpr double kFineFlat = 0.5;      // or this where the steps are weaker than a JPEG's
inline constexpr int kUnevenCells = 2;        // cells of a bar of 8 or more that JPEG may leave uneven
inline constexpr double kSameCell = 1.0;      // neighbouring cells differ by more than this
inline constexpr double kSmoothDelta = 0.25;  // a smooth bar's polyline keeps this close to its colours
inline constexpr int kNoisyMean =
    6;  // a smooth JPEG bar's colour: the mean of the band's medians over 13 steps
inline constexpr double kIsolatedStep = 4.0;   // a step from pixel to pixel that no smooth bar makes
inline constexpr double kPeriodicSteps = 3.0;  // a stepped bar's boundaries against its cells' middles
inline constexpr double kRegularSteps = 4.0;   // a pixel step that stands out from a smooth change
inline constexpr int kMinPeriodicCells = 4;    // fewer show no period
inline constexpr int kMaxPeriodicCells = 200;
inline constexpr double kMinPeriod = 1.8;
inline constexpr double kTriangleWidth =
    0.8;                             // an extended end is narrower across than this share of the bar
inline constexpr int kEndSteps = 3;  // steps in from an end tried as an extended end's inner edge
inline constexpr int kMinKeys = 3;   // fewer keys with a gap could be a bar with a band of the paper's colour
inline constexpr double kStill = 0.25;  // beside a pixel that changes less than this share of it

struct Line {
  double x0 = 0, y0 = 0;  // the drag's start
  double dx = 0, dy = 0;  // unit direction
  int length = 0;         // rounded length in pixels
  int reach = 0;          // samples taken before the drag's start
  // The picture point of sample `s` (a fraction between samples lies between them).
  PicturePoint At(double s) const { return {x0 + (s - reach) * dx, y0 + (s - reach) * dy}; }
};

struct Rgb {
  double r = 0, g = 0, b = 0;
};

inline Rgb RgbOf(TColor c) { return {double(RedOf(c)), double(GreenOf(c)), double(BlueOf(c))}; }
TColor ColourOf(const Rgb& c);
inline Rgb Mix(const Rgb& a, const Rgb& b, double t) {
  return {a.r + t * (b.r - a.r), a.g + t * (b.g - a.g), a.b + t * (b.b - a.b)};
}
inline double DeltaE(TColor a, TColor b) { return DeltaE2000(SrgbToLab(a), SrgbToLab(b)); }

// Per-channel median of colours[begin, end).
TColor MedianColour(const std::vector<TColor>& colours, int begin, int end);

// ---- The bar's ends (LegendEnds.cpp) ----

// The paper the bar stands on, as seen beside it (white unless seen otherwise),
// and the frame's colour: black on a light paper, white on a dark one.
struct Paper {
  Rgb rgb{255, 255, 255};
  LabColor lab{100, 0, 0};
  Rgb frame{0, 0, 0};
  TColor colour = clWhite;
  bool seen = false;     // found beside the bar
  int side[2] = {0, 0};  // how far the bar's sides lie from the line (-1 and +1 across it)

  // Where the bar stops: within kEndChroma in hue and kBackgroundLightness short
  // of the paper's lightness.
  bool Background(const LabColor& c) const;
  // The paper as JPEG tints it.
  bool Whitish(const LabColor& c) const;
  // The frame's black or dark grey (white or light grey on a dark paper).
  bool FrameLike(const LabColor& c) const;
  bool Dark() const { return lab.L < 50; }
};

// The paper beside the bar: the colour that most of the probes across the line
// (at a quarter, half and three quarters of the drag, on either side) meet past
// the bar's side and its frame.
Paper FindPaper(const PictureBuffer& picture, const Line& line);

struct BarSpan {
  bool ok = false;
  bool speckled = false;  // the background is JPEG's, not one colour
  int first = 0;          // the bar's first and last sample inside its blurred ends
  int last = 0;
  Paper paper;
  // Ends found at the bar's outline past an end band of the paper's colour,
  // where the frame's middle lies (in samples); else NaN.
  double outlineStart = NAN, outlineEnd = NAN;
};

// The bar that runs through the drag's middle, out to where it stops on each
// side, its frame and blurred edges left out.
BarSpan FindBarSpan(const PictureBuffer& picture, const Line& line, const std::vector<TColor>& samples,
                    const std::vector<LabColor>& lab, const Paper& paper, int dragBegin, int dragEnd);

// Where the bar ends past sample `inner`, a pixel of its own colour, going `step`
// (+1 or -1), to a fraction of a pixel; `barColour` gives the bar's colour at a sample.
double LocateEnd(const std::vector<TColor>& samples, const std::vector<LabColor>& lab, const Paper& paper,
                 int inner, int step, const std::function<Rgb(double)>& barColour);

// Whether the bar's outline runs along both its sides at sample `t`.
bool SidesFramed(const PictureBuffer& picture, const Line& line, const Paper& paper, int t);

// Past a bar's end pixel `inner` (going `step`) whose colour is near the
// paper's: the middle of the frame line beyond it (and beyond a few more pixels
// near the paper's colour), with the paper past the frame; none without one.
// `search` bounds the pixels near the paper's colour passed before the frame.
std::optional<double> FrameBeyond(const std::vector<LabColor>& lab, const Paper& paper, int inner, int step,
                                  int search = kEndSearch);

// ---- Separate keys (LegendKeys.cpp) ----

struct Keys {
  int count = 0;
  bool regular = false;         // of one length, with gaps of one length
  std::vector<int> lengths;     // each key's length in pixels
  std::vector<TColor> colours;  // each key's
  std::vector<double> centres;  // in samples
  std::vector<double> edges;    // the first key's outer edge, the gaps' middles, the last key's outer edge
};

// kMinKeys or more swatches along the line, each of one colour unlike its
// neighbours', with gaps of the paper between them; none when there are fewer
// or any is not one colour.
std::optional<Keys> FindKeys(const std::vector<TColor>& pixels, const std::vector<LabColor>& lab,
                             const Paper& paper, int dragBegin, int dragEnd, bool noisy);

// ---- A stepped bar (LegendStepped.cpp) ----

// The step strength at each split i (between samples i - 1 and i) for windows of
// 1, 2 and 3 steps.
using Strengths = std::array<std::vector<double>, kStepWindow + 1>;
Strengths StepStrengths(const std::vector<TColor>& pixels);

struct Cells {
  std::vector<double> edges;  // in samples, cells + 1 of them
  std::vector<TColor> colours;
};

// The bar's cells between the ends, when some count of one length fits its steps.
std::optional<Cells> ReadCells(const std::vector<TColor>& pixels, const Strengths& s, double start,
                               double end, bool noisy);

// Whether the bar shows steps that no smooth bar makes.
bool ShowsSteps(const Strengths& s, int first, int last);

// The count of cells of one length between the ends whose boundaries carry
// kPeriodicSteps times the change between them (a stepped bar's, JPEG's noise or
// cells too short to read taken in), of kMinPeriodicCells to kMaxPeriodicCells cells of
// kMinPeriod pixels or more; none when no count shows that. A smooth bar changes
// about as much everywhere; above kMaxPeriodicCells its colour map's own entries
// show as steps.
std::optional<int> PeriodicSteps(const Strengths& s, double start, double end);

// The first kEndSteps colour steps in from the bar's end at `first` (step +1)
// or `last` (step -1), before its middle, in samples.
std::vector<double> FirstSteps(const Strengths& s, int first, int last, int step, bool noisy);

// The longest chain of runs of about one length between colour steps, for a
// refusal's message.
int CountCells(const std::vector<TColor>& samples);

// The lengths of the runs between colour steps from sample `first` to `last`.
std::vector<double> RunLengths(const std::vector<TColor>& samples, int first, int last);

// ---- A smooth bar (LegendSmooth.cpp) ----

// A smooth bar's colour at any place between and just past its pixels: inside,
// the mean of the band's medians over a few steps, linear between samples; past
// either end, the straight line fitted per channel to the colours next to it.
class SmoothProfile {
 public:
  SmoothProfile(const std::vector<TColor>& samples, int first, int last, bool noisy);
  // The samples read from the band, the fitted ends left out.
  int First() const { return first_ + skip_; }
  int Last() const { return last_ - skip_; }
  const LabColor& LabAt(int t) const { return lab_[t - first_]; }
  Rgb At(double t) const;

 private:
  struct LineFit {
    Rgb offset, slope;
  };
  static Rgb Along(const LineFit& f, double t) {
    return {f.offset.r + t * f.slope.r, f.offset.g + t * f.slope.g, f.offset.b + t * f.slope.b};
  }
  LineFit Fit(int from, int to) const;

  int first_, last_;
  int skip_ = 0;  // samples at either end read from the fitted line
  std::vector<Rgb> rgb_;
  std::vector<LabColor> lab_;
  LineFit startFit_, endFit_;
};

// The fewest entries spaced evenly from start to end whose polyline follows the bar.
std::vector<TColor> ReadSmooth(const SmoothProfile& bar, double start, double end);

// Whether the colours at 16 places return, as a line across a map's do.
bool RevisitsColours(const SmoothProfile& bar, double start, double end);

}  // namespace zs::legend
