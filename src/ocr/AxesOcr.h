#pragma once
// The plate's coordinates read from the tick labels on a map's axes: the numbers
// below (or above) the field and left (or right) of it, found and read as the
// legend's labels are (FindLabelBoxes, ReadLegendLabels) and fitted by the core
// (FitAxisValues), which refuses an axis it cannot trust.
#include <optional>

#include "base/FieldRect.h"
#include "base/PictureBuffer.h"
#include "legend/AxisValues.h"

namespace zs {

// Both axes' values at the field's outer edges (x at its left and right pixel
// edges, y at its top and bottom ones). Each edge is read on its own: everything
// in the picture but the strip beside it is taken as paper, and the field as one
// colour, so that the label finder sees the edge as a bar's and nothing beyond the
// strip. The x axis is looked for below the field, then above; the y axis left of
// it, then right. Refused, naming the axis: no numbers beside either edge, numbers
// that fit no linear scale, or numbers with a raised exponent (10 to a power, a
// logarithmic axis). With the colour bar's rectangle, labels beside the field that
// stand nearer the bar than the field are the bar's and left out.
AxesValues ReadAxes(const PictureBuffer& picture, const FieldRect& field,
                    const std::optional<FieldRect>& bar = std::nullopt);

}  // namespace zs
