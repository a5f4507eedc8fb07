#pragma once
// What the field's and the bar's finders share (MapField.cpp, MapBar.cpp): the
// picture seen as background and drawn pixels, and the measures of its colours.
// Internal to FindMap and FindBar.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/PictureBuffer.h"
#include "geometry/MapFinder.h"

namespace zs::mapscan {

// Colour differences are the largest of the three channels' differences: cheap,
// and what JPEG noise and anti-aliasing are best bounded by.
constexpr int kInkDelta = 18;          // a pixel this far from the background is drawn on it
constexpr int kLineDelta = 24;         // a pixel this close to its line's median is of its colour
constexpr double kUniformShare = 0.8;  // a line is of one colour over this share of it
constexpr int kFrameChroma = 40;       // a frame line is black or grey
constexpr int kFrameContrast = 40;     // and unlike the map inside it
constexpr int kMaxFrame = 4;           // frame lines at a side at most

inline int Delta(TColor a, TColor b) {
  const int r = RedOf(a) - RedOf(b), g = GreenOf(a) - GreenOf(b), bl = BlueOf(a) - BlueOf(b);
  return std::max({r < 0 ? -r : r, g < 0 ? -g : g, bl < 0 ? -bl : bl});
}

inline int Chroma(TColor c) {
  return std::max({RedOf(c), GreenOf(c), BlueOf(c)}) - std::min({RedOf(c), GreenOf(c), BlueOf(c)});
}

// The median of each channel (the colours are reordered).
TColor MedianColour(std::vector<TColor>& colours);

// The picture's pixels, its background, and which pixels lie inside whatever is
// drawn on the background. Holds the picture by reference and one bit a pixel, so
// that a 10000 x 10000 picture needs 12.5 MB beyond its own buffer (25 MB while
// it is made).
class Scan {
 public:
  explicit Scan(const PictureBuffer& picture);

  int Width() const { return w_; }
  int Height() const { return h_; }
  TColor At(int x, int y) const {
    const std::uint8_t* p = picture_.Row(y) + static_cast<std::size_t>(x) * 3;
    return MakeColor(p[2], p[1], p[0]);
  }
  bool HasBackground() const { return hasBackground_; }
  TColor Background() const { return background_; }
  bool Ink(int x, int y) const { return !hasBackground_ || Delta(At(x, y), background_) > kInkDelta; }
  bool Inside(int x, int y) const {
    const std::size_t i = Index(x, y);
    return ((outside_[i >> 6] >> (i & 63)) & 1u) == 0;
  }

 private:
  std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y) * w_ + x; }
  void SetOutside(std::size_t i) { outside_[i >> 6] |= std::uint64_t{1} << (i & 63); }
  void FindBackground();
  std::vector<std::uint64_t> Passable() const;
  void FillOutside();

  const PictureBuffer& picture_;
  int w_, h_;
  std::vector<std::uint64_t> outside_;  // background reached from the border, a bit a pixel
  bool hasBackground_ = false;
  TColor background_ = clWhite;
};

inline long Area(const FieldRect& r) {
  return static_cast<long>(r.right - r.left + 1) * static_cast<long>(r.bottom - r.top + 1);
}

// A line of a rectangle at one side, `depth` lines in from its edge.
enum class Side { Top, Bottom, Left, Right };
std::vector<TColor> SideLine(const Scan& s, const FieldRect& r, Side side, int depth);

// The line's colour when most of it is one colour.
std::optional<TColor> UniformColour(const std::vector<TColor>& line, double share = kUniformShare);

// The bar beside the field, or why there is none (MapBar.cpp).
MapFindResult BarBeside(const Scan& scan, const FieldRect& field);

}  // namespace zs::mapscan
