#include "app/MapFindCommand.h"

#include "app/ScalePanel.h"
#include "app/SetUpHistory.h"
#include "app/SpinEdit.h"
#include "base/FieldRect.h"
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

// The field, the scale and the scale's mark: what a find changes, together.
struct WindowSetUp {
  zs::FieldRect field;
  ScaleState scale;
  QString mark;
  bool operator==(const WindowSetUp&) const = default;
};

WindowSetUp Current(const FieldEdits& field, const ScalePanel& scale) {
  return {Values(field), scale.State(), scale.NotReadMark()};
}

void Show(const FieldEdits& field, ScalePanel& scale, const WindowSetUp& s) {
  SetValues(field, s.field);
  scale.Restore(s.scale);
  scale.SetNotReadMark(s.mark);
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

QString FindTheMap(const zs::PictureBuffer& picture, const FieldEdits& field, ScalePanel& scale,
                   zs::LegendBar bar, SetUpHistory* history, bool readNumbers) {
  zs::SetUpRequest request;
  request.legend = zs::LegendLine::kFound;
  request.bar = bar;
  request.scale = scale.Scale();
  if (readNumbers)
    request.readNumbers = zs::ReadLegendValues;
  else
    request.fill = scale.AskFillValues();
  const zs::SetUpReport report = zs::RunSetUp(picture, request);
  if (!report.ok) return Refusal(report, readNumbers);
  const zs::SetUp& setUp = report.setUp;
  const QString found = FoundSoFar(setUp) + ": " + QString::fromStdString(zs::PickSummary(setUp));

  const WindowSetUp before = Current(field, scale);
  SetValues(field, setUp.field);
  scale.Restore(scale.PickedState(setUp));
  scale.TakePickOrigin(setUp);
  const WindowSetUp after = Current(field, scale);
  if (after == before) return found + "; nothing to change";
  if (history)
    history->Record(
        "Find the map", [field, &scale, before] { Show(field, scale, before); },
        [field, &scale, after] { Show(field, scale, after); });
  return found;
}
