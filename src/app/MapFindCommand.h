#pragma once
// "Find the map": the field's four edges set to the map found in the picture, and
// the legend picked along the colour bar found beside it.
#include <QString>

#include "base/PictureBuffer.h"
#include "legend/LegendPick.h"

class ScalePanel;
class SetUpHistory;
class SpinEdit;

// The field's four edits, as the window holds them.
struct FieldEdits {
  SpinEdit* left = nullptr;
  SpinEdit* top = nullptr;
  SpinEdit* right = nullptr;
  SpinEdit* bottom = nullptr;
};

// Sets the field to the map found in `picture` and picks the scale's colours along
// its bar (read as `bar`) when one is found clearly. Returns the status bar's text:
// what was found, or why nothing was (the field then stays as it was). A bar that
// is not found, or whose colours the pick refuses, leaves the scale as it was and
// is said so; the field is set all the same. The field and the pick are one step
// of `history` (when given), which one Ctrl+Z takes back.
QString FindTheMap(const zs::PictureBuffer& picture, const FieldEdits& field, ScalePanel& scale,
                   zs::LegendBar bar, SetUpHistory* history);
