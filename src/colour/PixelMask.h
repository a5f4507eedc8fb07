#pragma once
// Which pixels the matching leaves out, for showing them over the picture. The
// decision per colour is a predicate, so that the display follows whichever rule
// the matching uses: today a fixed CIEDE2000 distance to the scale, later the
// matching's own tolerance.
#include <cstdint>
#include <functional>
#include <vector>

#include "base/Color.h"
#include "base/PictureBuffer.h"
#include "colour/NodeSampling.h"

namespace zs {

// True when a pixel of this colour (low three bytes) is left out.
using PixelMaskRule = std::function<bool(TColor colour)>;

inline constexpr double kFarFromScaleDeltaE = 5.0;

// Masks a colour whose nearest scale colour is farther than `limit` CIEDE2000:
// isolines, labels and background that no scale entry stands for.
PixelMaskRule FarFromScaleRule(const ScaleSnapshot& scale, double limit = kFarFromScaleDeltaE);

// 1 for each masked pixel of `rect` clipped to the picture, row by row; `rect`
// becomes the clipped rectangle (empty: right < left). The rule is asked once per
// distinct colour.
std::vector<std::uint8_t> MaskPixels(const PictureBuffer& picture, NodeRect& rect, const PixelMaskRule& rule);

}  // namespace zs
