#include "app/MapFindCommand.h"

#include "app/ScalePanel.h"
#include "app/SpinEdit.h"
#include "geometry/MapFinder.h"

namespace {

QString Edges(const zs::FieldRect& r) {
  return QString("%1,%2,%3,%4").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom);
}

}  // namespace

QString FindTheMap(const zs::PictureBuffer& picture, const FieldEdits& field, ScalePanel& scale,
                   zs::LegendBar bar) {
  const zs::MapFindResult map = zs::FindMap(picture, false);
  if (!map.ok) {
    QString why = QString::fromStdString(map.message);
    if (!why.isEmpty()) why[0] = why[0].toUpper();
    return why;
  }
  const zs::FieldRect& f = map.field;
  field.left->SetValue(f.left);
  field.right->SetValue(f.right);
  field.top->SetValue(f.top);
  field.bottom->SetValue(f.bottom);
  const QString found = "Field " + Edges(f);
  const zs::MapFindResult withBar = zs::FindBar(picture, f);
  if (!withBar.ok) return found + "; " + QString::fromStdString(withBar.message);
  const ScalePick pick = scale.PickLegend(picture, withBar.bar->from, withBar.bar->to, bar);
  const QString barText = "bar " + Edges(withBar.bar->rect);
  if (!pick.ok) return found + "; " + barText + ": " + pick.message;
  return found + "; legend picked along the " + barText;
}
