#pragma once
// Which pixels the matching leaves out, for showing them over the picture. The
// decision per colour is a predicate, so that the display follows whichever rule
// the matching uses: its own tolerance when masking is on, else a fixed CIEDE2000
// distance to the scale.
#include <cstdint>
#include <functional>
#include <vector>

#include "base/Color.h"
#include "base/PictureBuffer.h"
#include "sampling/Matching.h"
#include "sampling/NodeSampling.h"

namespace zs {

// True when a pixel of this colour (low three bytes) is left out.
using PixelMaskRule = std::function<bool(TColor colour)>;

// Masks a colour whose nearest scale colour is farther than `limit` CIEDE2000:
// isolines, labels and background that no scale entry stands for.
PixelMaskRule FarFromScaleRule(const ScaleSnapshot& scale, double limit = kFarFromScaleDeltaE);

// The pixels that the matching masks: with its tolerance on, the colours that
// ColourMatcher marks masked (what an accurate run leaves out); otherwise, where a
// run masks nothing, FarFromScaleRule, so that isolines and labels still show.
PixelMaskRule MatchingMaskRule(const ScaleSnapshot& scale, const MatchingOptions& matching);

// 1 for each masked pixel of `rect` clipped to the picture, row by row; `rect`
// becomes the clipped rectangle (empty: right < left). The rule is asked once per
// distinct colour.
std::vector<std::uint8_t> MaskPixels(const PictureBuffer& picture, FieldRect& rect,
                                     const PixelMaskRule& rule);

}  // namespace zs
