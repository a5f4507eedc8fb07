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
  std::array<TColor, kScaleSize> colours{};
  bool continuous = false;  // the bar was read as smooth
  int found = 0;            // legend colours found (16 when ok)
  std::string message;      // why the drag was refused; empty when ok
};

// Reads the colour bar under the line from `from` to `to` (picture pixels), in a
// band 5 pixels wide across the line.
//
// Stepped: the cells are the runs between colour steps, after merging runs within
// CIEDE2000 3 of each other and dropping the anti-aliased edges, the frame and the
// background; the 16 must be of about one length and bounded by something that is
// no cell. The line is searched a little past its ends, so a drag that stops up to
// about a cell short of an end still finds the whole bar. Each entry is the median
// of its cell's middle half.
//
// Continuous: the bar runs from the drag's middle out to the sharp change where its
// colours stop, searched up to 20 pixels past each end; entry k is the colour at
// k/15 of its length.
//
// Never guesses: anything but 16 entries is refused with the count found.
LegendPickResult PickLegend(const PictureBuffer& picture, PixelPoint from, PixelPoint to,
                            LegendBar bar = LegendBar::kDetect);

// "found N legend colours, not 16: drag from the first colour to the last"
std::string LegendRefusalText(int found);

}  // namespace zs
