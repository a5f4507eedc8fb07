#pragma once
// An inclusive rectangle of picture pixels: the field, the part of the picture that
// the grid of nodes covers, and each node's sampling square.

namespace zs {

// Its four edges, all inclusive. A field may have right < left or bottom < top (its
// edges are set one at a time); a sampling square, made by SamplingSquare and
// CursorSquare, has right >= left and bottom >= top.
struct FieldRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const FieldRect&) const = default;
};

}  // namespace zs
