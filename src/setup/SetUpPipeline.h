#pragma once
// A picture's set-up (its field, its legend's line, the scale's colours and
// values) taken as given or found in the picture, one step after the other:
// field -> bar -> bands -> numbers -> check -> axes. The report says for each step what
// was given or found, or why it refused, with what it looked at. The command line
// and the window both run it; each words the report for its own user.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/FieldRect.h"
#include "base/PictureBuffer.h"
#include "geometry/MapFinder.h"
#include "legend/AxisValues.h"
#include "legend/LegendPick.h"
#include "legend/LegendValues.h"
#include "output/ImgToFileOpt.h"
#include "sampling/Matching.h"
#include "sampling/NodeSampling.h"

namespace zs {

// The reading of the numbers beside a picked bar, beside the map's field (empty
// when not known). The core reads no text: the caller passes the OCR layer's
// ReadLegendValues.
using LegendNumbersReader =
    std::function<LegendValues(const PictureBuffer&, const LegendPickResult&, const FieldRect& field)>;

// The reading of the plate's coordinates from the tick labels on the map's axes
// beside the field (and away from the colour bar, when one is known: its
// rectangle found, or its line given). The core reads no text: the caller passes
// the OCR layer's ReadAxes.
using AxesReader = std::function<AxesValues(const PictureBuffer&, const FieldRect& field,
                                            const std::optional<FieldRect>& bar)>;

// The first and last entries' values given for a pick (--fill-values, the a..b
// fill), asked once the pick is known; none when not given.
using GivenFillValues = std::function<std::optional<FillValues>(const LegendPickResult&)>;

// Where the legend's line comes from.
enum class LegendLine {
  kNone,   // no pick: the scale as the request gives it
  kGiven,  // the request's line
  kFound,  // the colour bar found beside the field
};

struct SetUpRequest {
  std::optional<FieldRect> field;  // given; none: found in the picture
  LegendLine legend = LegendLine::kNone;
  std::array<PixelPoint, 2> line{};    // kGiven: from entry 1's end to the last's
  LegendBar bar = LegendBar::kDetect;  // stepped, smooth, or told by the bar
  // The scale the set-up falls back to (the configuration's, the window's): the
  // scale itself without a pick, its values for a pick of as many entries.
  ScaleSnapshot scale;
  GivenFillValues fill;             // values given for the picked entries
  LegendNumbersReader readNumbers;  // set: the values read beside the bar
  AxesReader readAxes;              // set: the plate's coordinates read from the axes
  // The labels' style is a cylinder's: the x axis gives the angle, which runs
  // linearly, so a logarithmic x axis is refused.
  bool cylinder = false;
  // False for what only prints the set-up and reads no configuration: a pick's
  // colours suffice (unless the numbers are read), and without a pick there is no
  // scale to check against.
  bool runs = true;
};

// The steps in the order they run.
enum class SetUpStep { kField, kBar, kBands, kNumbers, kCheck, kAxes };

// "field", "bar", "bands", "numbers", "check", "axes".
const char* SetUpStepName(SetUpStep step);

enum class StepOutcome {
  kNotRun,   // nothing to do (no pick, nothing found to check) or a step before refused
  kGiven,    // taken from the request
  kFound,    // found in the picture
  kRefused,  // the set-up stops here
};

struct SetUpStepReport {
  SetUpStep step = SetUpStep::kField;
  StepOutcome outcome = StepOutcome::kNotRun;
  std::string evidence;  // what was given or found: "60,50,509,349", "picked 9 legend colours", ...
  std::string tried;     // what the step looked at: "beside the field 60,50,509,349", "along 1,2,3,4"
  std::string reason;    // refused: why, in words for any user (no option, no mouse)
};

// The share (%) of the field's pixels far from every scale colour above which a
// set-up that was found is refused: the legend does not describe the map.
// Isolines, contour labels, grid lines and JPEG noise over a right set-up stay
// under it (19 % at most on busy maps saved at JPEG quality 60); a whole picture
// taken as the field, or a pick that lost the pale bands of a bar, mostly go over
// it. bench/bench_set_up.sh measures both.
inline constexpr double kMaxFarPercentFound = 20.0;

struct SetUp {
  FieldRect field;
  bool fieldFound = false;
  std::optional<FoundBar> bar;                    // found
  std::optional<std::array<PixelPoint, 2>> line;  // picked along: given, or the found bar's
  std::optional<LegendPickResult> pick;           // also when refused, with its own message
  std::optional<LegendValues> numbers;            // read beside the bar
  // The picked entries' values at full precision (what a window writes as texts);
  // empty when the scale's own values are kept.
  std::vector<double> values;
  // The run's scale: the request's, or the one picked with its values.
  ScaleSnapshot scale;
  FarPixelCount far;               // the check's count; empty when not checked
  std::optional<AxesValues> axes;  // read from the axes: x from the field's left edge, y from its top

  bool AnythingFound() const { return fieldFound || bar.has_value(); }
};

struct SetUpReport {
  bool ok = false;
  SetUp setUp;
  std::vector<SetUpStepReport> steps;  // one per step, in order

  const SetUpStepReport& Step(SetUpStep step) const { return steps[static_cast<std::size_t>(step)]; }
  // The step that refused; null when ok.
  const SetUpStepReport* Refusal() const;
};

// Runs the steps in order, each on what those before it gave; the first refusal
// ends the set-up and the later steps are not run.
//   field:   the request's, or FindMap's;
//   bar:     with LegendLine::kFound, FindBar beside the field;
//   bands:   PickLegend along the line;
//   numbers: the picked entries' values, read beside the bar (readNumbers), given
//            (fill), or the request scale's when it has as many entries; every
//            value must hold as a single-precision number;
//   check:   only when something was found: the field's pixels far from every
//            colour of the scale (or of the pick) stay under kMaxFarPercentFound;
//   axes:    with readAxes, the axes' values at the field's outer edges (a
//            logarithmic x axis refused for a cylinder).
SetUpReport RunSetUp(const PictureBuffer& picture, const SetUpRequest& request);

// The field's sampled pixels and those of them far from every scale colour
// (CIEDE2000 over kFarFromScaleDeltaE), counted as the run's sampler counts them,
// over squares of 4 x 4 pixels at every 8th pixel of the field.
FarPixelCount FarPixelsOfField(const PictureBuffer& picture, const FieldRect& field,
                               const ScaleSnapshot& scale);

// The matching a run takes for `setUp`, from the one `given`: a set-up found in
// the picture (its field or its bar) leaves out the pixels far from every scale
// colour (isolines, labels over the map, the frame), which the nearest colour would
// otherwise give a value, and the lines drawn over the map in a scale colour (black
// isolines over a grey map: LineMask.h), unless a tolerance is on already or
// `keepAllPixels`; and a smooth bar found is read as continuous, its values interpolated between its
// entries rather than taken from the nearest one. The command line and the window
// both take it from here.
MatchingOptions RunMatchingFor(const SetUp& setUp, MatchingOptions given, bool keepAllPixels);

// The axes' values at the field's edges taken as the labels' coordinates of the
// output: one column of values with the nodes' coordinates beside them. On a
// plate x gives Xmin..Xmax and XLog, y Ymin..Ymax and YLog; on a cylinder (the
// options' LabelsStyle) x gives the angle FImin..FImax in degrees and y
// Zmin..Zmax and ZLog. A logarithmic x axis, which no angle is, makes the labels
// a plate's.
void TakeAxesInto(const AxesValues& axes, TImgToFileOpt& output);

// "L,T,R,B" with inclusive edges; "X1,Y1,X2,Y2" for a line.
std::string EdgesText(const FieldRect& rect);
std::string LineText(const std::array<PixelPoint, 2>& line);

// What was found, for a progress line: "field 60,50,509,349; bar 540,50,557,349"
// (the bar as its rectangle); empty when nothing was found.
std::string FoundSummary(const SetUp& setUp);

// What the pick and its values were, for a progress line and a status bar:
// "picked 9 legend colours", or with the numbers read "legend: 9 bands, 0 to 8,
// linear, 9 labels read"; empty without a pick.
std::string PickSummary(const SetUp& setUp);

}  // namespace zs
