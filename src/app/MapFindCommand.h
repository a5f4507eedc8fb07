#pragma once
// "Find the map" (Ctrl+F): the whole set-up found in the picture by the set-up
// pipeline (src/setup/SetUpPipeline.h), as the command line's --field auto
// --pick-legend auto finds it, and put into the window's field, scale and
// matching whole or not at all.
#include <QString>

#include "base/PictureBuffer.h"
#include "legend/LegendPick.h"

class ScalePanel;
class SetUpHistory;
class SpinEdit;
class WindowModel;

// The field's four edits, as the window holds them.
struct FieldEdits {
  SpinEdit* left = nullptr;
  SpinEdit* top = nullptr;
  SpinEdit* right = nullptr;
  SpinEdit* bottom = nullptr;
};

// Finds in the model's picture the field, the colour bar beside it, its bands
// (read as `bar`), their values (read from the legend's numbers when the model's
// matching says so; else the scale's own, or asked with the a..b fill for another
// count) and checks the whole; with the matching's readAxes, also reads the axes
// beside the field found. Returns the status bar's text: what was found, or
// which step refused and why. Only a set-up found whole changes anything: the
// field, the scale and the model's matching as a run takes it for a found set-up
// (zs::RunMatchingFor, as the command line does), and the axes' ranges as
// ReadTheAxes takes them, together, one step of `history` (when given), which one
// Ctrl+Z takes back; a find that changes nothing is no step. Axes that refuse
// alone leave the ranges as they were and the rest is taken, the refusal named.
// "Read the axes": the plate's coordinates read from the tick labels on the axes
// beside the model's field (the set-up pipeline's axes step, as --read-axes runs
// it) put into the model's output options with the nodes' coordinates written
// (zs::TakeAxesInto, as the command line takes them) and the reading kept beside
// them (WindowModel::AxesRead), one step of `history`. Returns the status bar's
// text; a refusal changes nothing and says why.
QString ReadTheAxes(WindowModel& model, SetUpHistory* history);

QString FindTheMap(WindowModel& model, const FieldEdits& field, ScalePanel& scale, zs::LegendBar bar,
                   SetUpHistory* history);
