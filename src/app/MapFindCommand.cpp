/*
 * Searches in two stages, the field first and then the colour bar beside it, and writes each
 * result into the controls before going on. The bar search is given the field just found, so it
 * runs only after the first stage succeeds. The returned text grows with each stage, and a later
 * failure is appended to what was already found.
 */
#include "app/MapFindCommand.h"

#include <array>

#include "app/ScalePanel.h"
#include "app/SetUpHistory.h"
#include "app/SpinEdit.h"
#include "geometry/MapFinder.h"

namespace {

QString Edges(const zs::FieldRect& r) {
  return QString("%1,%2,%3,%4").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom);
}

}  // namespace

namespace {

std::array<int, 4> Values(const FieldEdits& f) {
  return {f.left->Value(), f.top->Value(), f.right->Value(), f.bottom->Value()};
}

void SetValues(const FieldEdits& f, const std::array<int, 4>& v) {
  f.left->SetValue(v[0]);
  f.top->SetValue(v[1]);
  f.right->SetValue(v[2]);
  f.bottom->SetValue(v[3]);
}

// The field's edges and the pick inside it, one step of the history.
class Step {
 public:
  explicit Step(SetUpHistory* history) : history_(history) {
    if (history_) history_->beginMacro("Find the map");
  }
  // Ends the macro on every return after the field is found, including the early ones for a
  // missing bar or a refused pick.
  ~Step() {
    if (history_) history_->endMacro();
  }
  Step(const Step&) = delete;
  Step& operator=(const Step&) = delete;

 private:
  SetUpHistory* history_;
};

}  // namespace

QString FindTheMap(const zs::PictureBuffer& picture, const FieldEdits& field, ScalePanel& scale,
                   zs::LegendBar bar, SetUpHistory* history) {
  const zs::MapFindResult map = zs::FindMap(picture, false);
  if (!map.ok) {
    QString why = QString::fromStdString(map.message);
    if (!why.isEmpty()) why[0] = why[0].toUpper();
    return why;
  }
  const zs::FieldRect& f = map.field;
  // Opened only after the map is found, so a failed search adds no empty step to the history.
  const Step step(history);
  const std::array<int, 4> before = Values(field);
  SetValues(field, {f.left, f.top, f.right, f.bottom});
  const std::array<int, 4> after = Values(field);
  // Compares what the edits held before and after, so finding the same field again records
  // nothing. The lambdas copy the edit pointers and the values, so the edits must outlive the
  // recorded step.
  if (history && after != before)
    history->Record(
        "Field", [field, before] { SetValues(field, before); }, [field, after] { SetValues(field, after); });
  const QString found = "Field " + Edges(f);
  const zs::MapFindResult withBar = zs::FindBar(picture, f);
  if (!withBar.ok) return found + "; " + QString::fromStdString(withBar.message);
  const ScalePick pick = scale.PickLegend(picture, withBar.bar->from, withBar.bar->to, bar);
  const QString barText = "bar " + Edges(withBar.bar->rect);
  if (!pick.ok) return found + "; " + barText + ": " + pick.message;
  return found + "; " + barText + ": " + pick.message;
}
