#pragma once
// "Find the map" (Ctrl+F): the whole set-up found in the picture by the set-up
// pipeline (src/setup/SetUpPipeline.h), as the command line's --field auto
// --pick-legend auto finds it, and put into the window's field and scale whole
// or not at all.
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

// Finds the field, the colour bar beside it, its bands (read as `bar`), their
// values (read from the legend's numbers with `readNumbers`; else the scale's own,
// or asked with the a..b fill for another count) and checks the whole. Returns
// the status bar's text: what was found, or which step refused and why. Only a
// set-up found whole changes anything: the field and the scale together, one step
// of `history` (when given), which one Ctrl+Z takes back; a find that changes
// nothing is no step.
QString FindTheMap(const zs::PictureBuffer& picture, const FieldEdits& field, ScalePanel& scale,
                   zs::LegendBar bar, SetUpHistory* history, bool readNumbers = false);
