#include "app/MapFindCommand.h"

#include "app/ScalePanel.h"
#include "app/SetUpHistory.h"
#include "app/SpinEdit.h"
#include "app/WindowModel.h"
#include "base/FieldRect.h"
#include "ocr/AxesOcr.h"
#include "ocr/LegendOcr.h"
#include "setup/SetUpPipeline.h"

namespace {

zs::FieldRect Values(const FieldEdits& f) {
  return {f.left->Value(), f.top->Value(), f.right->Value(), f.bottom->Value()};
}

void SetValues(const FieldEdits& f, const zs::FieldRect& v) {
  f.left->SetValue(v.left);
  f.top->SetValue(v.top);
  f.right->SetValue(v.right);
  f.bottom->SetValue(v.bottom);
}

// The field, the scale, the scale's mark, the matching and the output options
// with what was read into them from the axes: what a find changes, together.
struct WindowSetUp {
  zs::FieldRect field;
  ScaleState scale;
  QString mark;
  zs::MatchingOptions matching;
  zs::TImgToFileOpt output;
  std::optional<AxesReading> axesRead;
  bool operator==(const WindowSetUp&) const = default;
};

// The window's parts that a find changes.
struct FindTargets {
  WindowModel& model;
  FieldEdits field;
  ScalePanel& scale;
};

WindowSetUp Current(const FindTargets& t) {
  return {Values(t.field),    t.scale.State(),         t.scale.NotReadMark(),
          t.model.Matching(), t.model.OutputOptions(), t.model.AxesRead()};
}

void Show(const FindTargets& t, const WindowSetUp& s) {
  SetValues(t.field, s.field);
  t.scale.Restore(s.scale);
  t.scale.SetNotReadMark(s.mark);
  if (t.model.Matching() != s.matching) t.model.SetMatching(s.matching);
  if (t.model.OutputOptions() != s.output || t.model.AxesRead() != s.axesRead)
    t.model.SetOutputOptions(s.output, s.axesRead);
}

// The set-up pipeline's axes step, read by the OCR layer.
zs::AxesReader AxesReader() {
  return [](const zs::PictureBuffer& picture, const zs::FieldRect& field,
            const std::optional<zs::FieldRect>& bar) { return zs::ReadAxes(picture, field, bar); };
}

// The axes read into `output` as the command line takes them, with the reading
// the window keeps beside them.
AxesReading TakeAxes(const zs::AxesValues& axes, zs::TImgToFileOpt& output) {
  zs::TakeAxesInto(axes, output);
  return {zs::AxesSummary(axes)};
}

// What the find changed in the matching, for the status bar.
QString MatchingChanges(const zs::MatchingOptions& before, const zs::MatchingOptions& after) {
  QString text;
  if (after.toleranceOn && !before.toleranceOn) text += "; pixels far from the scale left out";
  if (after.continuous && !before.continuous) text += "; values interpolated along the smooth bar";
  return text;
}

QString Capitalised(QString text) {
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  return text;
}

// What was found before the step that refused, as the status bar says it.
QString FoundSoFar(const zs::SetUp& setUp) {
  QString text;
  if (setUp.fieldFound) text = "Field " + QString::fromStdString(zs::EdgesText(setUp.field));
  if (setUp.bar) text += "; bar " + QString::fromStdString(zs::EdgesText(setUp.bar->rect));
  return text;
}

// A refusal worded for the window: what was found, the step's reason, and that
// nothing changed; a bar that is not read is left to a Ctrl+drag along it.
QString Refusal(const zs::SetUpReport& report, bool readNumbers) {
  const zs::SetUpStepReport& refused = *report.Refusal();
  const QString found = FoundSoFar(report.setUp);
  QString text = found.isEmpty() ? Capitalised(QString::fromStdString(refused.reason))
                                 : found + ": " + QString::fromStdString(refused.reason);
  text += "; nothing changed";
  if (refused.step == zs::SetUpStep::kBar || refused.step == zs::SetUpStep::kBands)
    text += " (Ctrl+drag along the bar from its first colour to its last)";
  if (refused.step == zs::SetUpStep::kNumbers && !readNumbers)
    text += " (fill in the values (a..b), or turn on \"Read the legend's numbers\")";
  return text;
}

}  // namespace

QString FindTheMap(WindowModel& model, const FieldEdits& field, ScalePanel& scale, zs::LegendBar bar,
                   SetUpHistory* history) {
  const bool readNumbers = model.Matching().readLegendValues;
  zs::SetUpRequest request;
  request.legend = zs::LegendLine::kFound;
  request.bar = bar;
  request.scale = scale.Scale();
  if (readNumbers)
    request.readNumbers = zs::ReadLegendValues;
  else
    request.fill = scale.AskFillValues();
  if (model.Matching().readAxes) request.readAxes = AxesReader();
  request.cylinder = model.OutputOptions().LabelsStyle != 0;
  const zs::SetUpReport report = zs::RunSetUp(model.CurrentPicture(), request);
  // The axes come last: when they alone refuse, the rest is taken and the ranges stay.
  const zs::SetUpStepReport* refused = report.Refusal();
  if (refused && refused->step != zs::SetUpStep::kAxes) return Refusal(report, readNumbers);
  const zs::SetUp& setUp = report.setUp;
  QString found = FoundSoFar(setUp) + ": " + QString::fromStdString(zs::PickSummary(setUp));
  if (setUp.axes) found += "; axes: " + QString::fromStdString(zs::AxesSummary(*setUp.axes));
  if (refused)
    found += "; the axes not read: " + QString::fromStdString(refused->reason) + ", the ranges kept";

  const FindTargets targets{model, field, scale};
  const WindowSetUp before = Current(targets);
  SetValues(field, setUp.field);
  scale.Restore(scale.PickedState(setUp));
  scale.TakePickOrigin(setUp);
  const zs::MatchingOptions matching = zs::RunMatchingFor(setUp, before.matching, false);
  if (matching != before.matching) model.SetMatching(matching);
  if (setUp.axes) {
    zs::TImgToFileOpt output = before.output;
    const AxesReading read = TakeAxes(*setUp.axes, output);
    model.SetOutputOptions(output, read);
  }
  const WindowSetUp after = Current(targets);
  if (after == before) return found + "; nothing to change";
  if (history)
    history->Record(
        "Find the map", [targets, before] { Show(targets, before); },
        [targets, after] { Show(targets, after); });
  return found + MatchingChanges(before.matching, after.matching);
}

QString ReadTheAxes(WindowModel& model, SetUpHistory* history) {
  zs::SetUpRequest request;
  request.field = model.Field();
  request.scale = model.Scale();
  request.readAxes = AxesReader();
  request.cylinder = model.OutputOptions().LabelsStyle != 0;
  const zs::SetUpReport report = zs::RunSetUp(model.CurrentPicture(), request);
  if (!report.ok) return Capitalised(QString::fromStdString(report.Refusal()->reason)) + "; nothing changed";
  const QString read = "Axes: " + QString::fromStdString(zs::AxesSummary(*report.setUp.axes));
  const zs::TImgToFileOpt before = model.OutputOptions();
  const std::optional<AxesReading> readBefore = model.AxesRead();
  zs::TImgToFileOpt after = before;
  const AxesReading readAfter = TakeAxes(*report.setUp.axes, after);
  if (after == before && readBefore == readAfter) return read + "; nothing to change";
  model.SetOutputOptions(after, readAfter);
  if (history)
    history->Record(
        "Read the axes", [&model, before, readBefore] { model.SetOutputOptions(before, readBefore); },
        [&model, after, readAfter] { model.SetOutputOptions(after, readAfter); });
  return read + "; the nodes' coordinates written";
}
