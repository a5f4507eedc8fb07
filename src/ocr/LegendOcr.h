#pragma once
// Reading the number labels printed beside a picked colour bar (Tesseract, English
// data, number characters only). The fit of what is read is the core's
// (legend/LegendValues.h); this layer only finds the labels and reads their text.
#include <string>
#include <vector>

#include "base/PictureBuffer.h"
#include "legend/LegendPick.h"
#include "legend/LegendValues.h"

namespace zs {

// A label's ink in picture pixels, inclusive, and where along the bar it stands.
struct LabelBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  double along = 0;       // the tick mark's place when one is drawn beside it, else the box's middle
  int dots = 0;           // decimal points seen in the ink (a faint one may be missed)
  int dashes = 0;         // minus signs seen in the ink
  bool lightInk = false;  // light on a dark background (a dark theme)
  // A unit printed after the number ("2 mm"): its columns, after a word's space;
  // left..right is then the number's. -1 when there is none.
  int unitLeft = -1;
  int unitRight = -1;
  // A raised exponent after the number (10 with a superscript 2, as a logarithmic
  // bar's labels are typeset): its columns and rows; left..right and top are then
  // the base's. -1 when there is none.
  int exponentLeft = -1;
  int exponentRight = -1;
  int exponentTop = -1;
  int exponentBottom = -1;
};

// The label boxes beside the bar whose middle line runs from `from` to `to`: on
// the side of an upright bar, or above or below a level one, whichever side holds
// a column (a row) of text; sorted along the bar. `along` is measured in picture
// pixels along the line (x for a level bar, y for an upright one). Empty when
// neither side has any. A word that every label (but one) ends with, of one
// width in all of them, is a unit, kept apart from the number. Pure pixel work,
// no OCR.
std::vector<LabelBox> FindLabelBoxes(const PictureBuffer& picture, PicturePoint from, PicturePoint to);

// The label boxes of each side that holds two or more, the side nearer the bar
// first (the one FindLabelBoxes gives).
std::vector<std::vector<LabelBox>> FindLabelBoxSides(const PictureBuffer& picture, PicturePoint from,
                                                     PicturePoint to);

struct LegendLabelsRead {
  bool ok = false;                  // the labels were looked for
  std::vector<LegendLabel> labels;  // positions from `from` towards `to`
  // The labels on the bar's other side, when it has some too (a level bar under
  // a map whose axis numbers stand above it): one of the two is not the bar's.
  std::vector<LegendLabel> otherSide;
  // Where each side's labels stand across the bar: their boxes' mean middle, x
  // beside an upright bar, y beside a level one.
  double labelsAcross = 0;
  double otherAcross = 0;
  std::string message;  // why they could not be looked for
};

// Finds the labels beside the bar and reads each one's text; a text read with
// little confidence ends in '?', so that it does not count as a number. A unit is
// read apart and follows the number after a space ("2 mm"). Refuses a
// bar that is neither upright nor level, and says so when Tesseract's English data
// is missing. Each thread keeps one engine, set up on its first reading.
LegendLabelsRead ReadLegendLabels(const PictureBuffer& picture, PicturePoint from, PicturePoint to);

// A line of words printed in the box (an axis's title), dark on light or, with
// the box's lightInk, light on dark, turned `quarterTurns` quarters clockwise
// before it is read (1: text that runs up the picture, as a y axis's title);
// its text with single spaces between words, and the recogniser's mean
// confidence (0..100). Empty text when nothing was read or the engine cannot be
// set up.
struct WordsRead {
  std::string text;
  int confidence = 0;
};
WordsRead ReadWords(const PictureBuffer& picture, const LabelBox& box, int quarterTurns);

// Whether the engine can be set up here; `why` tells what is missing when not.
bool LegendOcrAvailable(std::string* why);

// The entries of a pick as places along its bar, in pixels from its `start`.
LegendBarLayout PickLayout(const LegendPickResult& pick);

// The values of a successful pick's entries from the numbers beside its bar: read
// between the bar's located ends and fitted (FitLegendValues); refused, with the
// reason, when the labels cannot be looked for or the reading is not certain.
// With numbers on both sides of the bar, the bar's are those that alone stand at
// its bands, else those that outnumber the other side's by half; the nearer
// side's also when the other side's fit nothing and are fewer; else, with the
// map's `field` known, those away from it when the others stand between the bar
// and the field (the map's axis); else refused (which are the bar's is not
// settled).
LegendValues ReadLegendValues(const PictureBuffer& picture, const LegendPickResult& pick,
                              const FieldRect& field = {});

}  // namespace zs
