// The set-up pipeline (src/setup/SetUpPipeline.h) on maps of data/findmap: each
// step's outcome, the values' sources, the check of what was found, and the
// refusals with what they tried. The numbers' reader is a stand-in: the pipeline
// only uses what it returns.
#include <gtest/gtest.h>

#include <QString>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "decode/PictureDecode.h"
#include "setup/SetUpPipeline.h"

namespace {

using zs::SetUpStep;
using zs::StepOutcome;

const std::string kMaps = std::string(ZS_TEST_DATA_DIR) + "/findmap/";

zs::PictureBuffer Map(const char* name) { return zs::LoadPicture(QString::fromStdString(kMaps + name)); }

zs::SetUpRequest Auto() {
  zs::SetUpRequest request;
  request.legend = zs::LegendLine::kFound;
  return request;
}

std::vector<StepOutcome> Outcomes(const zs::SetUpReport& report) {
  std::vector<StepOutcome> outcomes;
  for (const auto& step : report.steps) outcomes.push_back(step.outcome);
  return outcomes;
}

// A reader that returns the same values for every entry count it is given.
zs::LegendNumbersReader Reader(std::vector<double> values, std::string message = {}) {
  return [values, message](const zs::PictureBuffer&, const zs::LegendPickResult& pick, const zs::FieldRect&) {
    zs::LegendValues fit;
    fit.ok = message.empty();
    fit.message = message;
    fit.labels = 5;
    fit.high = 1;
    if (fit.ok) fit.values.assign(pick.colours.size(), 0.0);
    for (std::size_t i = 0; i < fit.values.size() && i < values.size(); ++i) fit.values[i] = values[i];
    return fit;
  };
}

TEST(SetUpPipeline, EachStepSaysWhatItFoundOrWhyItRefusedAndTheRestDoNotRun) {
  const StepOutcome found = StepOutcome::kFound, refused = StepOutcome::kRefused, none = StepOutcome::kNotRun,
                    given = StepOutcome::kGiven;
  struct Case {
    const char* map;
    std::vector<StepOutcome> outcomes;  // field, bar, bands, numbers, check, axes
    const char* reason;                 // of the step that refused
  } cases[] = {
      {"mpl-white-box-out-right.png", {found, found, found, given, found, none}, ""},
      {"mpl-no-map.png",
       {refused, none, none, none, none, none},
       "no map found: no rectangle of map colours"},
      {"mpl-two-bars.png",
       {found, refused, none, none, none, none},
       "two colour bars are equally likely; give the legend's line (the field 82,30,235,213)"},
      {"mpl-full.png",
       {found, refused, none, none, none, none},
       "no colour bar found beside the map (the field 0,0,319,239)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    const zs::SetUpReport report = zs::RunSetUp(Map(c.map), Auto());
    EXPECT_EQ(Outcomes(report), c.outcomes);
    ASSERT_EQ(report.ok, std::string(c.reason).empty());
    if (!report.ok) {
      EXPECT_EQ(report.Refusal()->reason.rfind(c.reason, 0), 0u) << report.Refusal()->reason;
      EXPECT_EQ(report.setUp.far.sampled, 0);  // never checked
    }
  }

  const zs::SetUpReport report = zs::RunSetUp(Map("mpl-white-box-out-right.png"), Auto());
  const zs::SetUp& s = report.setUp;
  EXPECT_EQ(report.Step(SetUpStep::kField).evidence, "41,30,235,213");
  EXPECT_EQ(report.Step(SetUpStep::kBar).evidence, "252,30,259,213");
  EXPECT_EQ(report.Step(SetUpStep::kBands).tried, "along 256,213,256,30");
  EXPECT_EQ(report.Step(SetUpStep::kBands).evidence, "picked 16 legend colours");
  EXPECT_EQ(zs::FoundSummary(s), "field 41,30,235,213; bar 252,30,259,213");
  // The default scale has 16 entries: its values stay, with the picked colours.
  EXPECT_EQ(s.scale.colours, s.pick->colours);
  EXPECT_TRUE(s.values.empty());
  // 4 x 4 of every 8 x 8 of the 195 x 184 field: 24 squares and 3 columns across, 23 down.
  EXPECT_EQ(s.far.sampled, (24 * 4 + 3) * 23 * 4);
  EXPECT_LT(s.far.Percent(), 5.0);
}

TEST(SetUpPipeline, ThePickedValuesComeFromTheNumbersTheFillOrTheScaleAndHoldAsFloats) {
  const zs::PictureBuffer map = Map("mpl-white-box-out-right.png");
  zs::SetUpRequest request = Auto();
  request.scale = zs::ScaleSnapshot(9);  // another count, and nothing gives the values
  zs::SetUpReport report = zs::RunSetUp(map, request);
  ASSERT_FALSE(report.ok);
  EXPECT_EQ(report.Refusal()->step, SetUpStep::kNumbers);
  EXPECT_EQ(report.Refusal()->reason, "the legend has 16 colours and the scale 9 values");
  EXPECT_EQ(report.Step(SetUpStep::kCheck).outcome, StepOutcome::kNotRun);

  // The fill at full precision: 0 to 1 over 16 entries, each a fifteenth.
  request.fill = [](const zs::LegendPickResult&) { return zs::FillValues{0, 1}; };
  report = zs::RunSetUp(map, request);
  ASSERT_TRUE(report.ok) << report.Refusal()->reason;
  ASSERT_EQ(report.setUp.values.size(), 16u);
  EXPECT_DOUBLE_EQ(report.setUp.values[1], 1.0 / 15);
  EXPECT_EQ(report.setUp.scale.values[1], static_cast<float>(1.0 / 15));

  // The numbers read win over the fill; a value past single precision refuses.
  request.readNumbers = Reader({0.5, 1.5, 2.5});
  report = zs::RunSetUp(map, request);
  ASSERT_TRUE(report.ok);
  EXPECT_EQ(report.setUp.scale.values[2], 2.5f);
  EXPECT_EQ(report.setUp.values[2], 2.5);
  EXPECT_EQ(report.Step(SetUpStep::kNumbers).evidence.rfind("legend: 16 bands, ", 0), 0u)
      << report.Step(SetUpStep::kNumbers).evidence;
  for (const auto& [reader, reason] : std::vector<std::pair<zs::LegendNumbersReader, std::string>>{
           {Reader({0.0, 1e39}), "a legend value read lies beyond the range of the program's numbers"},
           {Reader({}, "read 3 of the legend's numbers (1, ?, 3?): not enough to trust"),
            "read 3 of the legend's numbers (1, ?, 3?): not enough to trust"}}) {
    request.readNumbers = reader;
    report = zs::RunSetUp(map, request);
    ASSERT_FALSE(report.ok);
    EXPECT_EQ(report.Refusal()->step, SetUpStep::kNumbers);
    EXPECT_EQ(report.Refusal()->reason, reason);
  }
}

TEST(SetUpPipeline, OnlyWhatWasFoundIsCheckedAgainstTheScale) {
  const zs::PictureBuffer map = Map("mpl-white-box-out-right.png");
  // A scale of one black and one white entry describes none of the map.
  zs::ScaleSnapshot blackAndWhite(2);
  blackAndWhite.colours = {zs::clBlack, zs::clWhite};

  zs::SetUpRequest found;  // the field found, the scale given
  found.scale = blackAndWhite;
  const zs::SetUpReport refused = zs::RunSetUp(map, found);
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.Refusal()->step, SetUpStep::kCheck);
  EXPECT_EQ(refused.Refusal()->reason.rfind("the legend does not describe the map: ", 0), 0u)
      << refused.Refusal()->reason;
  EXPECT_GT(refused.setUp.far.Percent(), zs::kMaxFarPercentFound);
  EXPECT_EQ(refused.Step(SetUpStep::kCheck).tried, "the field 41,30,235,213 against 2 scale colours");

  // Given by hand, the same set-up is not checked: the run's own note tells of it.
  zs::SetUpRequest hand = found;
  hand.field = zs::FieldRect{41, 30, 235, 213};
  const zs::SetUpReport kept = zs::RunSetUp(map, hand);
  EXPECT_TRUE(kept.ok);
  EXPECT_EQ(kept.Step(SetUpStep::kField).outcome, StepOutcome::kGiven);
  EXPECT_EQ(kept.Step(SetUpStep::kCheck).outcome, StepOutcome::kNotRun);
  EXPECT_EQ(kept.setUp.scale.colours, blackAndWhite.colours);

  // The right scale's colours pass; so does a whole picture of map colours.
  EXPECT_LT(zs::FarPixelsOfField(map, {41, 30, 235, 213}, zs::RunSetUp(map, Auto()).setUp.scale).Percent(),
            5);
  EXPECT_GT(zs::FarPixelsOfField(map, {0, 0, map.Width() - 1, map.Height() - 1},
                                 zs::RunSetUp(map, Auto()).setUp.scale)
                .Percent(),
            zs::kMaxFarPercentFound);
}

TEST(SetUpPipeline, ALineGivenIsPickedAsGivenAndItsRefusalNamesItWithoutTheMouse) {
  const zs::PictureBuffer map = Map("mpl-white-box-out-right.png");
  zs::SetUpRequest request;
  request.field = zs::FieldRect{41, 30, 235, 213};
  request.legend = zs::LegendLine::kGiven;
  request.line = {zs::PixelPoint{150, 120}, zs::PixelPoint{150, 125}};  // inside the map, far too short
  const zs::SetUpReport report = zs::RunSetUp(map, request);
  ASSERT_FALSE(report.ok);
  EXPECT_EQ(report.Step(SetUpStep::kBar).outcome, StepOutcome::kGiven);
  EXPECT_EQ(report.Refusal()->step, SetUpStep::kBands);
  EXPECT_EQ(report.Refusal()->reason, "no colour bar along 150,120,150,125");
  // The pick itself keeps its message, which a window words for the mouse.
  EXPECT_EQ(report.setUp.pick->message, zs::LegendRefusalText(report.setUp.pick->found));
}

// The axes step reports what its reader fitted to the labels it was given, and
// refuses with the reader's reason; the field it reads beside is the field step's.
TEST(SetUpPipeline, TheAxesStepReportsTheAxesReadOrTheirRefusal) {
  const zs::PictureBuffer map = Map("mpl-white-box-out-right.png");
  // Ticks 0, 200, ... 1000 across a field 195 px wide (its outer edges 0 and
  // 195), and 0, 100, ... 800 up 184 px, from the bottom.
  std::vector<zs::LegendLabel> x, y;
  for (int k = 0; k <= 5; ++k) x.push_back({k * 39.0, std::to_string(k * 200)});
  for (int k = 8; k >= 0; --k) y.push_back({(8 - k) * 23.0, std::to_string(k * 100)});
  zs::FieldRect seen{};
  zs::SetUpRequest request;
  request.field = zs::FieldRect{41, 30, 235, 213};
  request.readAxes = [&](const zs::PictureBuffer&, const zs::FieldRect& field,
                         const std::optional<zs::FieldRect>&) {
    seen = field;
    zs::AxesValues axes{true,
                        zs::FitAxisValues(x, field.right - field.left + 1),
                        zs::FitAxisValues(y, field.bottom - field.top + 1),
                        {}};
    axes.ok = axes.x.ok && axes.y.ok;
    if (!axes.ok) axes.message = "the y axis: " + axes.y.message;
    return axes;
  };
  const zs::SetUpReport read = zs::RunSetUp(map, request);
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(seen.right, 235);
  EXPECT_EQ(read.Step(SetUpStep::kAxes).outcome, StepOutcome::kFound);
  EXPECT_EQ(read.Step(SetUpStep::kAxes).evidence, "axes: x 0 to 1000, y 800 to 0, linear, 6 + 9 labels read");
  ASSERT_TRUE(read.setUp.axes);
  EXPECT_EQ(read.setUp.axes->y.start, 800);  // the top edge
  EXPECT_EQ(read.setUp.axes->y.end, 0);

  // A logarithmic y axis, 1 at the top to 10^8 one pixel past the bottom, is read
  // as drawn; a logarithmic x axis is refused for a cylinder, whose x is its angle.
  for (zs::LegendLabel& l : y)
    l.text = "10^" + std::to_string(static_cast<int>(std::lround(l.position / 23)));
  const zs::SetUpReport log = zs::RunSetUp(map, request);
  ASSERT_TRUE(log.ok) << log.Refusal()->reason;
  EXPECT_EQ(log.Step(SetUpStep::kAxes).evidence,
            "axes: x 0 to 1000, y 1 to 1E8, x linear, y logarithmic, 6 + 9 labels read");
  request.cylinder = true;
  EXPECT_TRUE(zs::RunSetUp(map, request).ok);
  std::swap(x, y);
  request.field = zs::FieldRect{41, 30, 224, 224};  // 184 px wide, 195 high
  const zs::SetUpReport cylinder = zs::RunSetUp(map, request);
  ASSERT_FALSE(cylinder.ok);
  EXPECT_EQ(cylinder.Refusal()->step, SetUpStep::kAxes);
  EXPECT_EQ(cylinder.Refusal()->reason,
            "the x axis: a logarithmic axis is not a cylinder's angle (x 1 to 1E8, y 0 to 1000, x "
            "logarithmic, y linear, 9 + 6 labels read)");
  EXPECT_FALSE(cylinder.setUp.axes);
  request.cylinder = false;
  request.field = zs::FieldRect{41, 30, 235, 213};
  std::swap(x, y);

  // Without a reader the step does not run.
  request.readAxes = nullptr;
  EXPECT_EQ(zs::RunSetUp(map, request).Step(SetUpStep::kAxes).outcome, StepOutcome::kNotRun);
}

// The axes become the labels' coordinates of the style the options have: a
// plate's x and y, a cylinder's angle and z; a logarithmic x makes them a plate's.
TEST(SetUpPipeline, TheAxesTakenIntoTheLabelsOfTheirStyle) {
  const auto axis = [](double start, double end, bool log) {
    zs::AxisValues a;
    a.ok = true, a.start = start, a.end = end, a.logarithmic = log;
    return a;
  };
  struct Case {
    const char* what;
    int style;
    bool xLog, yLog;
    int styleAfter;
  } cases[] = {{"plate", 0, false, true, 0},
               {"cylinder", 1, false, true, 1},
               {"cylinder with a logarithmic x", 1, true, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zs::TImgToFileOpt o;
    o.LabelsStyle = static_cast<std::int8_t>(c.style);
    const zs::TImgToFileOpt before = o;
    zs::TakeAxesInto({true, axis(10, 370, c.xLog), axis(5, 0.5, c.yLog), {}}, o);
    EXPECT_TRUE(o.InOneCol && o.LabelsEnable);
    EXPECT_EQ(o.LabelsStyle, c.styleAfter);
    const std::array<float, 4> plate{o.Xmin, o.Xmax, o.Ymin, o.Ymax}, cyl{o.FImin, o.FImax, o.Zmin, o.Zmax};
    const std::array<float, 4> read{10, 370, 5, 0.5};
    const std::array<float, 4> plateBefore{before.Xmin, before.Xmax, before.Ymin, before.Ymax};
    const std::array<float, 4> cylBefore{before.FImin, before.FImax, before.Zmin, before.Zmax};
    EXPECT_EQ(plate, c.styleAfter == 0 ? read : plateBefore);
    EXPECT_EQ(cyl, c.styleAfter == 0 ? cylBefore : read);
    EXPECT_EQ(o.XLog, c.styleAfter == 0 && c.xLog);
    EXPECT_EQ(o.YLog, c.styleAfter == 0 && c.yLog);
    EXPECT_EQ(o.ZLog, c.styleAfter != 0 && c.yLog);
  }
}

}  // namespace
