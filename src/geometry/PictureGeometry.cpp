/*
 * Plain pixel arithmetic on inclusive rectangles, with no state kept between calls; only the
 * margin trimming reads the picture.
 */
#include "geometry/PictureGeometry.h"

#include <cstdlib>

namespace zs {

namespace {

// A single pixel not exactly black makes the row count as drawn; an empty range (x1 > x2) is
// blank.
bool IsBlankRow(const PictureBuffer& picture, int y, int x1, int x2) {
  for (int x = x1; x <= x2; ++x)
    if (picture.ReadPixel(x, y) != clBlack) return false;
  return true;
}

bool IsBlankColumn(const PictureBuffer& picture, int x, int y1, int y2) {
  for (int y = y1; y <= y2; ++y)
    if (picture.ReadPixel(x, y) != clBlack) return false;
  return true;
}

}  // namespace

FieldEdge HitTestFieldEdge(const FieldRect& f, int x, int y) {
  if (std::abs(x - f.right) < 3 && f.top < y && y < f.bottom) return FieldEdge::Right;
  if (std::abs(y - f.bottom) < 3 && f.left < x && x < f.right) return FieldEdge::Bottom;
  if (std::abs(x - f.left) < 3 && f.top < y && y < f.bottom) return FieldEdge::Left;
  if (std::abs(y - f.top) < 3 && f.left < x && x < f.right) return FieldEdge::Top;
  return FieldEdge::None;
}

// Each scan spans only what the earlier ones left. An all-black field inside the picture comes out
// inverted: top reaches Height, left Width, then bottom and right 0.
FieldRect TrimBlankMargins(const PictureBuffer& picture, FieldRect f) {
  while (f.top < picture.Height() && IsBlankRow(picture, f.top, f.left, f.right)) ++f.top;
  while (f.left < picture.Width() && IsBlankColumn(picture, f.left, f.top, f.bottom)) ++f.left;
  while (f.bottom > 0 && IsBlankRow(picture, f.bottom, f.left, f.right)) --f.bottom;
  while (f.right > 0 && IsBlankColumn(picture, f.right, f.top, f.bottom)) --f.right;
  return f;
}

FieldRect CursorSquare(int x, int y, int nodeSize) {
  // An even size reaches one pixel further left and up: 4 gives x - 2 to x + 1, 5 gives x - 2 to x
  // + 2.
  const int h = nodeSize / 2;
  return FieldRect{x - h, y - h, x - h + nodeSize - 1, y - h + nodeSize - 1};
}

}  // namespace zs
