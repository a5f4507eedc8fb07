/*
 * Works out a picture's set-up in a fixed row of steps: the field, the colour bar, its bands,
 * their values, a check of the colours against the map, and the axes. RunSetUp calls the step
 * functions in the order of kSteps; each reads what earlier ones left in the shared SetUp, adds
 * its own result and fills in a report. The order matters, since the bar is looked for beside the
 * field and the bands along the bar's line. After a refusal the later steps are listed but not
 * run. The functions after RunSetUp turn the result into matching options, output options and
 * short texts.
 */
#include "setup/SetUpPipeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zs {

namespace {

// The check's count samples squares of 4 x 4 pixels at every 8th pixel across and
// down: a quarter of the field, enough for its share, and a quarter of the time on
// a JPEG, whose every pixel is a new colour to look up.
constexpr int kCheckSquare = 4;
constexpr int kCheckPitch = 8;

// What the steps before it gave, for the next one.
struct Work {
  // References only: setUp is the one inside RunSetUp's report, so what a step stores is at once
  // in the result.
  const PictureBuffer& picture;
  const SetUpRequest& request;
  SetUp& setUp;
};

using StepFunction = void (*)(Work&, SetUpStepReport&);

// Returns nothing, so that a step can refuse and leave in one statement. `tried` keeps what the
// step set before.
void Refuse(SetUpStepReport& report, std::string reason) {
  report.outcome = StepOutcome::kRefused;
  report.reason = std::move(reason);
}

void FieldStep(Work& w, SetUpStepReport& report) {
  // A field from the request is taken as it stands. Only the search below sets fieldFound, which
  // FoundSummary goes by.
  if (w.request.field) {
    w.setUp.field = *w.request.field;
    report.outcome = StepOutcome::kGiven;
    report.evidence = EdgesText(w.setUp.field);
    return;
  }
  report.tried = "the picture";
  const MapFindResult map = FindMap(w.picture, false);
  if (!map.ok) return Refuse(report, map.message);
  w.setUp.field = map.field;
  w.setUp.fieldFound = true;
  report.outcome = StepOutcome::kFound;
  report.evidence = EdgesText(map.field);
}

void BarStep(Work& w, SetUpStepReport& report) {
  // Leaves `line` unset, and with it BandsStep and NumbersStep have nothing to do.
  if (w.request.legend == LegendLine::kNone) return;
  if (w.request.legend == LegendLine::kGiven) {
    // A given line sets no `bar`; AxesStep later makes a rectangle from the line instead.
    w.setUp.line = w.request.line;
    report.outcome = StepOutcome::kGiven;
    report.evidence = LineText(w.request.line);
    return;
  }
  report.tried = "beside the field " + EdgesText(w.setUp.field);
  // A search that succeeds without a bar is refused like one that fails, because the lines below
  // dereference the bar.
  const MapFindResult found = FindBar(w.picture, w.setUp.field);
  if (!found.ok || !found.bar)
    return Refuse(report, found.message + " (the field " + EdgesText(w.setUp.field) + ")");
  w.setUp.bar = found.bar;
  w.setUp.line = std::array{found.bar->from, found.bar->to};
  report.outcome = StepOutcome::kFound;
  report.evidence = EdgesText(found.bar->rect);
}

// The pick's refusal without the advice to the mouse ("drag from ..."), which
// each caller words for its own user.
std::string PickRefusal(const LegendPickResult& pick, const std::string& along) {
  // The general refusal is recognised by building it again for the same count. Any other message
  // says something more exact and is passed on, with the line added.
  if (pick.message != LegendRefusalText(pick.found)) return pick.message + " (along " + along + ")";
  if (pick.found < kMinLegendEntries) return "no colour bar along " + along;
  return "found " + std::to_string(pick.found) + " bands along " + along +
         ", but not as one bar's cells of one length";
}

void BandsStep(Work& w, SetUpStepReport& report) {
  if (!w.setUp.line) return;
  const auto& line = *w.setUp.line;
  report.tried = "along " + LineText(line);
  // Stored before the test, so a refused pick stays in the set-up too; PickSummary tests `ok` for
  // that reason.
  w.setUp.pick = PickLegend(w.picture, line[0], line[1], w.request.bar);
  const LegendPickResult& pick = *w.setUp.pick;
  if (!pick.ok) return Refuse(report, PickRefusal(pick, LineText(line)));
  report.outcome = StepOutcome::kFound;
  report.evidence = LegendPickedText(pick);
}

// The entries' values from the numbers beside the bar, or refused with what was read.
void ReadNumbers(Work& w, SetUpStepReport& report) {
  const LegendPickResult& pick = *w.setUp.pick;
  LegendValues fit = w.request.readNumbers(w.picture, pick, w.setUp.field);
  // The scale holds floats. A value of 1e39 is finite as a double but beyond the largest float,
  // about 3.4e38, so it is refused here before NumbersStep converts it.
  if (fit.ok && !std::all_of(fit.values.begin(), fit.values.end(),
                             [](double v) { return std::isfinite(static_cast<float>(v)); })) {
    fit.ok = false;
    fit.message = "a legend value read lies beyond the range of the program's numbers";
  }
  if (!fit.ok) return Refuse(report, fit.message);
  // Copied before the move below, which takes the contents of `fit`.
  w.setUp.values = fit.values;
  w.setUp.numbers = std::move(fit);
  report.outcome = StepOutcome::kFound;
}

// The values come from one of three places: the reader of numbers when the request has one, else
// the request's fill, else the values of the request's own scale. With neither a reader nor a run
// wanted, the step leaves the scale as it was.
void NumbersStep(Work& w, SetUpStepReport& report) {
  if (!w.setUp.pick) return;
  const LegendPickResult& pick = *w.setUp.pick;
  const int count = static_cast<int>(pick.colours.size());
  if (w.request.readNumbers) {
    report.tried = "the numbers beside the bar";
    ReadNumbers(w, report);
    if (report.outcome == StepOutcome::kRefused) return;
    ScaleSnapshot scale(count);
    scale.colours = pick.colours;
    // Takes one value for each picked colour, so a reader that reports success has to give at
    // least `count` of them.
    for (int i = 0; i < count; ++i) scale.values[i] = static_cast<float>(w.setUp.values[i]);
    w.setUp.scale = scale;
    report.evidence = PickSummary(w.setUp);
    return;
  }
  if (!w.request.runs) return;
  const std::optional<FillValues> fill = w.request.fill ? w.request.fill(pick) : std::nullopt;
  const std::optional<ScaleSnapshot> picked = ScaleOfPick(w.request.scale, pick.colours, fill);
  if (!picked)
    return Refuse(report, "the legend has " + std::to_string(count) + " colours and the scale " +
                              std::to_string(w.request.scale.Size()) + " values");
  // Spreads the values evenly with both ends included, which takes at least two colours: first 0
  // and last 10 over 5 colours give 0, 2.5, 5, 7.5 and 10. The difference is taken in double, not
  // float.
  if (fill)
    for (int i = 0; i < count; ++i)
      w.setUp.values.push_back(fill->first + (double(fill->last) - fill->first) * i / (count - 1));
  w.setUp.scale = *picked;
  report.outcome = StepOutcome::kGiven;
  report.evidence = fill ? "values given" : "the scale's values";
}

void CheckStep(Work& w, SetUpStepReport& report) {
  if (!w.setUp.AnythingFound() || (!w.request.runs && !w.setUp.pick)) return;
  // Only the colours count: those picked, or the scale's.
  ScaleSnapshot colours = w.setUp.scale;
  // The picked colours are used directly because setUp.scale may still be the request's:
  // NumbersStep leaves it alone when there is neither a reader nor a run.
  if (w.setUp.pick) {
    colours = ScaleSnapshot(static_cast<int>(w.setUp.pick->colours.size()));
    colours.colours = w.setUp.pick->colours;
  }
  report.tried = "the field " + EdgesText(w.setUp.field) + " against " + std::to_string(colours.Size()) +
                 " scale colours";
  w.setUp.far = FarPixelsOfField(w.picture, w.setUp.field, colours);
  char share[96];
  std::snprintf(share, sizeof share, "%.1f %% of the field's sampled pixels far from every scale colour",
                w.setUp.far.Percent());
  // Happens when the field lies wholly outside the picture, as the clipped loops in
  // FarPixelsOfField then visit nothing.
  if (w.setUp.far.sampled == 0) return Refuse(report, "the field holds no pixel of the picture");
  // A share exactly at the limit still passes.
  if (w.setUp.far.Percent() > kMaxFarPercentFound)
    return Refuse(report, std::string("the legend does not describe the map: ") + share);
  report.outcome = StepOutcome::kFound;
  report.evidence = share;
}

void AxesStep(Work& w, SetUpStepReport& report) {
  if (!w.request.readAxes) return;
  report.tried = "the tick labels beside the field " + EdgesText(w.setUp.field);
  // The colour bar's labels facing the field are not the axis's: the bar found or
  // given, else looked for beside the field for this step alone.
  std::optional<FieldRect> bar;
  // With a line but no found bar the search is skipped and the empty MapFindResult leads on to the
  // last branch. A bar found here is not stored in the set-up, and finding none is no refusal.
  if (w.setUp.bar) {
    bar = w.setUp.bar->rect;
  } else if (const MapFindResult found = w.setUp.line ? MapFindResult{} : FindBar(w.picture, w.setUp.field);
             found.ok && found.bar) {
    bar = found.bar->rect;
  } else if (w.setUp.line) {
    // The line may run either way, so its ends are sorted: 300,200 to 300,20 gives the rectangle
    // 300,20,300,200, one pixel wide.
    const auto& l = *w.setUp.line;
    bar = FieldRect{std::min(l[0].x, l[1].x), std::min(l[0].y, l[1].y), std::max(l[0].x, l[1].x),
                    std::max(l[0].y, l[1].y)};
  }
  AxesValues axes = w.request.readAxes(w.picture, w.setUp.field, bar);
  if (!axes.ok) return Refuse(report, axes.message);
  // Tested before the axes are stored, so a refusal leaves none in the set-up for TakeAxesInto to
  // use.
  if (w.request.cylinder && axes.x.logarithmic)
    return Refuse(report,
                  "the x axis: a logarithmic axis is not a cylinder's angle (" + AxesSummary(axes) + ")");
  report.outcome = StepOutcome::kFound;
  report.evidence = "axes: " + AxesSummary(axes);
  w.setUp.axes = std::move(axes);
}

struct StepRow {
  SetUpStep step;
  const char* name;
  StepFunction run;
};

// The steps, once: a step added later is a row here and its function.
constexpr StepRow kSteps[] = {
    {SetUpStep::kField, "field", FieldStep}, {SetUpStep::kBar, "bar", BarStep},
    {SetUpStep::kBands, "bands", BandsStep}, {SetUpStep::kNumbers, "numbers", NumbersStep},
    {SetUpStep::kCheck, "check", CheckStep}, {SetUpStep::kAxes, "axes", AxesStep},
};

}  // namespace

// Uses the step's number as an index, so the rows of kSteps have to stand in the order of the
// SetUpStep values.
const char* SetUpStepName(SetUpStep step) { return kSteps[static_cast<int>(step)].name; }

// The pointer leads into `steps` and holds only as long as the report does. RunSetUp stops at the
// first refusal, so its reports have one at most.
const SetUpStepReport* SetUpReport::Refusal() const {
  for (const SetUpStepReport& s : steps)
    if (s.outcome == StepOutcome::kRefused) return &s;
  return nullptr;
}

SetUpReport RunSetUp(const PictureBuffer& picture, const SetUpRequest& request) {
  SetUpReport report;
  // The request's scale is the starting point and remains when no step replaces it.
  report.setUp.scale = request.scale;
  Work work{picture, request, report.setUp};
  bool refused = false;
  for (const StepRow& row : kSteps) {
    SetUpStepReport step;
    step.step = row.step;
    // A step after a refusal is not run but still gets its report, so the list has a row for each
    // step whatever happened.
    if (!refused) row.run(work, step);
    refused = refused || step.outcome == StepOutcome::kRefused;
    report.steps.push_back(std::move(step));
  }
  report.ok = !refused;
  return report;
}

FarPixelCount FarPixelsOfField(const PictureBuffer& picture, const FieldRect& field,
                               const ScaleSnapshot& scale) {
  NodeSampler sampler;
  sampler.CountFarPixels(true);
  // Clips the field to the picture. Its edges are inclusive, hence the - 1 on width and height.
  const int left = std::max(field.left, 0), top = std::max(field.top, 0);
  const int right = std::min(field.right, picture.Width() - 1);
  const int bottom = std::min(field.bottom, picture.Height() - 1);
  // The samples start at the clipped corner, and squares at the far edges are cut to fit. For x
  // from 0 to 97 they start at 0, 8, ... 96, and the last is 2 pixels wide. NodeThickness is
  // called for the pixels it counts; its result is not needed.
  for (int y = top; y <= bottom; y += kCheckPitch)
    for (int x = left; x <= right; x += kCheckPitch)
      sampler.NodeThickness(
          picture, scale,
          FieldRect{x, y, std::min(x + kCheckSquare - 1, right), std::min(y + kCheckSquare - 1, bottom)});
  return sampler.FarPixels();
}

MatchingOptions RunMatchingFor(const SetUp& setUp, MatchingOptions given, bool keepAllPixels) {
  if (!setUp.AnythingFound()) return given;
  // A tolerance that is already on keeps its own value, and keepAllPixels keeps this default from
  // being turned on.
  if (!keepAllPixels && !given.toleranceOn) {
    given.toleranceOn = true;
    given.tolerance = kFarFromScaleDeltaE;
    given.leaveOutLines = true;
  }
  // Only ever turns the option on; a bar of separate cells leaves the caller's choice. It does not
  // depend on keepAllPixels.
  if (setUp.pick && setUp.pick->continuous) given.continuous = true;
  return given;
}

void TakeAxesInto(const AxesValues& axes, TImgToFileOpt& output) {
  output.InOneCol = true;
  output.LabelsEnable = true;
  // In a style other than 0, x goes to the FI limits and y to the Z limits. That branch has a
  // logarithmic flag for y alone, so a logarithmic x falls through to style 0, which has one for
  // each axis. The limits of the style not used keep their values.
  if (output.LabelsStyle != 0 && !axes.x.logarithmic) {
    output.FImin = static_cast<float>(axes.x.start);
    output.FImax = static_cast<float>(axes.x.end);
    output.Zmin = static_cast<float>(axes.y.start);
    output.Zmax = static_cast<float>(axes.y.end);
    output.ZLog = axes.y.logarithmic;
    return;
  }
  output.LabelsStyle = 0;
  output.Xmin = static_cast<float>(axes.x.start);
  output.Xmax = static_cast<float>(axes.x.end);
  output.Ymin = static_cast<float>(axes.y.start);
  output.Ymax = static_cast<float>(axes.y.end);
  output.XLog = axes.x.logarithmic;
  output.YLog = axes.y.logarithmic;
}

std::string EdgesText(const FieldRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

std::string LineText(const std::array<PixelPoint, 2>& line) {
  return std::to_string(line[0].x) + "," + std::to_string(line[0].y) + "," + std::to_string(line[1].x) + "," +
         std::to_string(line[1].y);
}

// Names only what was searched for and found, such as "field 0,0,99,99; bar 110,0,120,99"; a given
// field or line is left out, and the text may be empty.
std::string FoundSummary(const SetUp& setUp) {
  std::string text;
  if (setUp.fieldFound) text = "field " + EdgesText(setUp.field);
  if (setUp.bar) text += (text.empty() ? "bar " : "; bar ") + EdgesText(setUp.bar->rect);
  return text;
}

std::string PickSummary(const SetUp& setUp) {
  if (!setUp.pick || !setUp.pick->ok) return {};
  if (!setUp.numbers) return LegendPickedText(*setUp.pick);
  // The summary needs only the bar's kind and its count of entries.
  LegendBarLayout layout;
  layout.smooth = setUp.pick->continuous;
  // Only the sizes count here: a smooth bar has one position a colour, a bar of cells one edge
  // more than colours, so 5 colours give 5 positions or 6 edges.
  const std::size_t n = setUp.pick->colours.size();
  (layout.smooth ? layout.positions : layout.edges).resize(layout.smooth ? n : n + 1);
  return "legend: " + LegendValuesSummary(*setUp.numbers, layout);
}

}  // namespace zs
