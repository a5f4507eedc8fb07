#pragma once
// The field: the part of the picture that the grid of nodes covers.

namespace zs {

// The field as its four edges are set, all inclusive; right < left is allowed.
struct FieldRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// The field of a structure that keeps its edges as Left, Top, Right and Bottom (the
// run's parameters, the window's settings), and the field set into one.
template <class Edges>
FieldRect FieldOf(const Edges& e) {
  return {e.Left, e.Top, e.Right, e.Bottom};
}
template <class Edges>
void SetField(Edges& e, const FieldRect& f) {
  e.Left = f.left;
  e.Top = f.top;
  e.Right = f.right;
  e.Bottom = f.bottom;
}

}  // namespace zs
