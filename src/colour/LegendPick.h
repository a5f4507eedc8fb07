#pragma once
// The 16 scale colours read from one drag along the picture's colour bar.
#include <array>
#include <string>

#include "base/Color.h"
#include "base/PictureBuffer.h"
#include "colour/NodeSampling.h"

namespace zs {

struct PixelPoint {
  int x = 0;
  int y = 0;
};

// How the bar under the drag is read.
enum class LegendBar {
  kDetect,      // 16 steps when there are; otherwise a smooth bar
  kStepped,     // 16 flat cells
  kContinuous,  // a smooth bar sampled at k/15 of its length
};

struct LegendPickResult {
  bool ok = false;
  // Entry 1 (index 0) at the drag's start; meaningful when ok.
  std::array<TColor, kDefaultScaleSize> colours{};
  bool continuous = false;  // the bar was read as smooth
  int found = 0;            // legend colours found (16 when ok)
  std::string message;      // why the drag was refused; empty when ok
};

// Reads the colour bar under the line from `from` to `to` (picture pixels), in a
// band 5 pixels wide across the line (the median of the band at each pixel step).
//
// The bar runs from the drag's middle out to where it stops on each side: the
// white background, or a long dark stretch; the thin frame and the pixels that
// anti-aliasing or JPEG blur at each end are left out. The line is searched past
// its ends (20 pixels, or an eighth of its length when that is more), so a drag
// that stops up to about a cell short of an end still finds the whole bar.
//
// Stepped: 16 cells of one length, each entry the median of the band over its
// cell's middle 70 %; refused when some of the 16 parts hold a step (a bar of
// another count) or two neighbours are one colour. Continuous: entry k is the
// colour at k/15 of the bar's length (the median of the band over 9 steps; an
// end that JPEG smeared is taken from a line fitted further in). kDetect takes a
// bar as smooth when its steps do not gather at the 16 parts' boundaries, the
// colour inside each part leans towards its neighbours and no stretch of it
// keeps one colour.
//
// A bar is narrow across the line (its colour stops within a quarter of its
// length on either side), which a stretch of the map is not. Never guesses:
// anything but 16 entries is refused, with the count of cells found between
// colour steps.
LegendPickResult PickLegend(const PictureBuffer& picture, PixelPoint from, PixelPoint to,
                            LegendBar bar = LegendBar::kDetect);

// "found N legend colours, not 16: drag from the first colour to the last"; for
// 16 runs that are not one bar's cells, "found 16 legend colours, but not as one
// bar's 16 cells: ..."
std::string LegendRefusalText(int found);

}  // namespace zs
