#pragma once
// Geometry of the field over the picture: which edge of the field frame a point
// grabs, the search for blank margins, and the square under the cursor.
#include "base/FieldRect.h"
#include "base/PictureBuffer.h"
#include "sampling/NodeSampling.h"

namespace zs {

// The values are the codes the window has always used for them.
enum class FieldEdge { None = 0, Right = 1, Bottom = 2, Left = 3, Top = 4 };

// The edge within 2 pixels of (x, y), strictly between the two other edges; the
// first of right, bottom, left, top that holds wins.
FieldEdge HitTestFieldEdge(const FieldRect& field, int x, int y);

// The field moved inwards past black rows and columns: top, then left, then bottom,
// then right. Pixels outside the picture read white, so a field reaching out of the
// picture keeps its edges there. The result is not clamped.
FieldRect TrimBlankMargins(const PictureBuffer& picture, FieldRect field);

// The node-size square whose centre the cursor is on, as the status bar samples it;
// right >= left and bottom >= top.
FieldRect CursorSquare(int x, int y, int nodeSize);

}  // namespace zs
