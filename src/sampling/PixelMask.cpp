/*
 * Builds a yes-or-no rule per colour from a scale and the matching options, and applies such a
 * rule to a picture rectangle, giving one byte per pixel. MaskPixels clips the rectangle first,
 * then keeps each colour's answer in a map that lasts for the call.
 */
#include "sampling/PixelMask.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <unordered_map>

#include "colour/Ciede2000.h"

namespace zs {

PixelMaskRule FarFromScaleRule(const ScaleSnapshot& scale, double limit) {
  std::vector<LabColor> lab;
  for (TColor c : scale.colours) lab.push_back(SrgbToLab(c & 0xFFFFFF));
  // Captures lab by value, so the rule stays usable after this call. A distance equal to the limit
  // is not masked.
  return [lab, limit](TColor colour) { return NearestLab(SrgbToLab(colour & 0xFFFFFF), lab).deltaE > limit; };
}

PixelMaskRule MatchingMaskRule(const ScaleSnapshot& scale, const MatchingOptions& matching) {
  if (!matching.toleranceOn) return FarFromScaleRule(scale);
  // Shared because std::function copies its target: copies of the rule then use one matcher.
  auto matcher = std::make_shared<const ColourMatcher>(scale, matching);
  return [matcher](TColor colour) { return matcher->Match(colour & 0xFFFFFF).masked; };
}

std::vector<std::uint8_t> MaskPixels(const PictureBuffer& picture, FieldRect& rect,
                                     const PixelMaskRule& rule) {
  rect.left = std::max(rect.left, 0);
  rect.top = std::max(rect.top, 0);
  rect.right = std::min(rect.right, picture.Width() - 1);
  rect.bottom = std::min(rect.bottom, picture.Height() - 1);
  if (rect.right < rect.left || rect.bottom < rect.top) {
    // Setting right alone marks the result empty, even when only the height was clipped away.
    rect.right = rect.left - 1;
    return {};
  }
  const int w = rect.right - rect.left + 1;
  const int h = rect.bottom - rect.top + 1;
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(w) * h);
  // Maps draw with few colours: the rule, a CIELAB conversion and one difference
  // per scale entry, runs once per colour.
  std::unordered_map<std::uint32_t, std::uint8_t> known;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* p = picture.Row(rect.top + y) + static_cast<std::size_t>(rect.left) * 3;
    std::uint8_t* out = mask.data() + static_cast<std::size_t>(y) * w;
    for (int x = 0; x < w; ++x, p += 3) {
      const std::uint32_t raw = p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
      auto [it, inserted] = known.try_emplace(raw, 0);
      // The rule runs only for a newly inserted colour; the bytes lie blue first, so red is p[2].
      if (inserted) it->second = rule(MakeColor(p[2], p[1], p[0])) ? 1 : 0;
      out[x] = it->second;
    }
  }
  return mask;
}

}  // namespace zs
