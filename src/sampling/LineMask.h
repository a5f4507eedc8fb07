#pragma once
// Lines drawn over a map (isolines, a frame, the strokes of a text) in a colour
// that the scale also has: black isolines over a grey or "hot" map, white ones over
// a map that ends in white. Matching by colour cannot leave them out, since their
// colour stands for a thickness; they are found by their shape instead: a pixel
// that differs from both its neighbours a few pixels away on either side, while
// those two agree or it lies off the way between them, is on a line thinner than
// that reach. A band as thin (a steep slope's) is left out too: its nodes keep the
// bands beside it.
#include <cstdint>

#include "base/FieldRect.h"
#include "base/PictureBuffer.h"
#include "sampling/Matching.h"

namespace zs {

// Paints the line pixels of `rect` (clipped to the picture) with `paint`, deciding
// on the picture as it was; returns how many were painted.
std::int64_t PaintLines(PictureBuffer& picture, FieldRect rect, TColor paint);

// A colour that `matcher` leaves out (masks), for painting lines with so that the
// matching leaves them out too; none when it masks none of a few saturated colours
// (a tolerance so wide that it keeps every colour).
std::optional<TColor> MaskedColour(const ColourMatcher& matcher);

}  // namespace zs
