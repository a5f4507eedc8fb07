// The label boxes beside a colour bar (FindLabelBoxes) on small pictures made
// from the input: runs of a few colours (paper, ink, greys, bar colours) filling
// the rows, and a bar's line anywhere, even off the picture. The boxes found lie
// inside the picture, each with its corners in order, sorted along the bar.
//   input: [width] [height] [x1] [y1] [x2] [y2] then (colour, run length) pairs.
#include <cstdint>
#include <cstdlib>

#include "base/PictureBuffer.h"
#include "ocr/LegendOcr.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  const int w = 8 + data[0] % 120, h = 8 + data[1] % 120;
  zs::PictureBuffer picture(w, h);
  static constexpr zs::TColor kColours[] = {zs::MakeColor(255, 255, 255), zs::MakeColor(0, 0, 0),
                                            zs::MakeColor(128, 128, 128), zs::MakeColor(200, 200, 200),
                                            zs::MakeColor(60, 60, 60),    zs::MakeColor(220, 40, 30),
                                            zs::MakeColor(30, 90, 220),   zs::MakeColor(250, 230, 40)};
  std::size_t pixel = 0;
  const std::size_t pixels = static_cast<std::size_t>(w) * h;
  for (std::size_t at = 6; at + 1 < size && pixel < pixels; at += 2) {
    const zs::TColor colour = kColours[data[at] % 8];
    for (int run = 1 + data[at + 1]; run > 0 && pixel < pixels; --run, ++pixel)
      picture.SetPixel(static_cast<int>(pixel % w), static_cast<int>(pixel / w), colour);
  }
  // The line's ends within a margin around the picture.
  const zs::PicturePoint from{data[2] % (w + 20) - 10.0, data[3] % (h + 20) - 10.0};
  const zs::PicturePoint to{data[4] % (w + 20) - 10.0, data[5] % (h + 20) - 10.0};
  const std::vector<zs::LabelBox> boxes = zs::FindLabelBoxes(picture, from, to);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const zs::LabelBox& b = boxes[i];
    Check(0 <= b.left && b.left <= b.right && b.right < w && 0 <= b.top && b.top <= b.bottom && b.bottom < h);
    Check(b.dots >= 0 && b.dashes >= 0);
    Check(i == 0 || boxes[i - 1].along <= b.along);
  }
  return 0;
}
