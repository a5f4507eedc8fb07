#include "sampling/LineMask.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace zs {

namespace {

// How far on either side the neighbours are looked at: lines up to 5 px wide.
constexpr int kReach = 3;
// The two neighbours agree within this (largest channel difference) ...
constexpr int kSidesAgree = 24;
// ... and the pixel differs from each by more than this. Antialiased band edges and
// smooth maps' gradients stay far below it over 2 * kReach pixels.
constexpr int kLineContrast = 60;

int Difference(const std::uint8_t* a, const std::uint8_t* b) {
  return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

// A line over one colour: the two sides alike, the pixel unlike both. A line along
// the edge between two bands: the pixel unlike both sides and off the way from one
// to the other (an edge's own blended pixels lie on that way), as black isolines
// beside two grey bands.
bool OnLine(const std::uint8_t* before, const std::uint8_t* pixel, const std::uint8_t* after) {
  const int sides = Difference(before, after);
  const int toBefore = Difference(pixel, before), toAfter = Difference(pixel, after);
  if (toBefore <= kLineContrast || toAfter <= kLineContrast) return false;
  return sides <= kSidesAgree || toBefore + toAfter >= sides + 2 * kLineContrast;
}

}  // namespace

std::int64_t PaintLines(PictureBuffer& picture, FieldRect rect, TColor paint) {
  rect.left = std::max(rect.left, 0), rect.top = std::max(rect.top, 0);
  rect.right = std::min(rect.right, picture.Width() - 1),
  rect.bottom = std::min(rect.bottom, picture.Height() - 1);
  if (rect.right < rect.left || rect.bottom < rect.top) return 0;
  const int width = rect.right - rect.left + 1;
  const int height = rect.bottom - rect.top + 1;
  // Decided first, painted after, so that a painted pixel is never a neighbour.
  std::vector<std::uint8_t> line(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(picture.RowBytes());
  for (int y = rect.top; y <= rect.bottom; ++y) {
    const std::uint8_t* row = picture.Row(y);
    const bool vertical = y - kReach >= rect.top && y + kReach <= rect.bottom;
    for (int x = rect.left; x <= rect.right; ++x) {
      const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 3;
      const bool across =
          x - kReach >= rect.left && x + kReach <= rect.right && OnLine(p - 3 * kReach, p, p + 3 * kReach);
      const bool along = vertical && OnLine(p - kReach * rowBytes, p, p + kReach * rowBytes);
      if (across || along) line[static_cast<std::size_t>(y - rect.top) * width + (x - rect.left)] = 1;
    }
  }
  std::int64_t painted = 0;
  for (int y = rect.top; y <= rect.bottom; ++y)
    for (int x = rect.left; x <= rect.right; ++x)
      if (line[static_cast<std::size_t>(y - rect.top) * width + (x - rect.left)]) {
        picture.SetPixel(x, y, paint);
        ++painted;
      }
  return painted;
}

std::optional<TColor> MaskedColour(const ColourMatcher& matcher) {
  // Saturated colours that maps rarely use; the first one the matcher masks.
  for (const TColor candidate : {MakeColor(0, 255, 0), MakeColor(255, 0, 255), MakeColor(0, 255, 255),
                                 MakeColor(255, 0, 0), MakeColor(0, 0, 255), MakeColor(255, 255, 0)})
    if (matcher.Match(candidate).masked) return candidate;
  return std::nullopt;
}

}  // namespace zs
