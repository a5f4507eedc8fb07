#pragma once
// Finds the map's plot area (the field) and its colour bar in a picture, so that a
// picture is set up without dragging the field's edges and the legend's line.
#include <optional>
#include <string>

#include "base/PictureBuffer.h"
#include "geometry/PictureGeometry.h"
#include "legend/LegendPick.h"

namespace zs {

struct FoundBar {
  FieldRect rect;  // the bar's coloured pixels, inclusive
  bool vertical = true;
  // The line along the bar's centre from its first colour to its last: bottom to
  // top for a vertical bar, left to right for a horizontal one.
  PixelPoint from;
  PixelPoint to;
};

struct MapFindResult {
  bool ok = false;
  FieldRect field;              // inclusive edges, as the window's field holds them
  std::optional<FoundBar> bar;  // set when the bar was asked for and found
  std::string message;          // why nothing was found; empty when ok
};

// The field: the largest rectangle of map colours, its frame (a black or grey
// outline, one to four pixels) left out, so that its edges are the map's outermost
// rows and columns. The background is the colour of most of the picture's border;
// a picture without one is all map. Whatever the background encloses (white
// inside an axes box) counts as the map's, so near-white map colours do not cut it.
// Refused when the largest such rectangle is small or mostly background.
//
// With findBar, also the colour bar: the longest straight strip beside the field,
// at least 3 pixels across, whose colours stay constant across it and change along
// it without coming back. Refused when none is found or when a second strip is
// nearly as long (two equally likely bars).
MapFindResult FindMap(const PictureBuffer& picture, bool findBar);

// The colour bar beside a field set by hand (`field` is kept in the result).
MapFindResult FindBar(const PictureBuffer& picture, const FieldRect& field);

}  // namespace zs
