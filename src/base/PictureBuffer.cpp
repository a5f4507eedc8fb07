#include "base/PictureBuffer.h"

#include <algorithm>
#include <stdexcept>

namespace zs {

PictureBuffer::PictureBuffer(int width, int height, Uninitialised) {
  if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide)
    throw std::invalid_argument("picture size out of range");
  width_ = width;
  height_ = height;
  pixels_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
}

PictureBuffer::PictureBuffer(int width, int height) : PictureBuffer(width, height, Uninitialised{}) {
  std::fill(pixels_.begin(), pixels_.end(), std::uint8_t{0xFF});
}

void PictureBuffer::SetPixel(int x, int y, TColor colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  std::uint8_t* p = Row(y) + static_cast<std::size_t>(x) * 3;
  p[0] = static_cast<std::uint8_t>(BlueOf(colour));
  p[1] = static_cast<std::uint8_t>(GreenOf(colour));
  p[2] = static_cast<std::uint8_t>(RedOf(colour));
}

}  // namespace zs
