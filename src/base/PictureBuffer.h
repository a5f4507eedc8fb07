#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "base/Color.h"

namespace zs {

// Large blocks of memory that are cheap to touch for the first time: from 2 MiB
// on they are 2 MiB-aligned and marked for the kernel's huge pages, so that
// writing a fresh 36 MB picture takes a few dozen page faults instead of
// thousands. Smaller blocks come from operator new.
void* AllocateLargeBlock(std::size_t bytes);
void FreeLargeBlock(void* block, std::size_t bytes) noexcept;

// Leaves new bytes uninitialised, so that a buffer about to be overwritten is not
// first filled; large buffers come from AllocateLargeBlock.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <typename U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateLargeBlock(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { FreeLargeBlock(p, n * sizeof(T)); }
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// The working copy of a picture: 24 bits per pixel, rows from the top, three bytes
// per pixel in the order blue, green, red, rows packed without padding.
class PictureBuffer {
 public:
  // Largest side that a picture may have.
  static constexpr int kMaxSide = 10000;

  PictureBuffer() = default;
  PictureBuffer(int width, int height);  // filled with white
  // Contents left undefined, for a caller that writes every pixel.
  struct Uninitialised {};
  PictureBuffer(int width, int height, Uninitialised);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }

  std::uint8_t* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * RowBytes(); }
  const std::uint8_t* Row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * RowBytes(); }
  std::size_t RowBytes() const { return static_cast<std::size_t>(width_) * 3; }

  void SetPixel(int x, int y, TColor colour);

  // The pixel's colour; white for every position outside the picture.
  TColor ReadPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return clWhite;
    const std::uint8_t* p = Row(y) + static_cast<std::size_t>(x) * 3;
    return MakeColor(p[2], p[1], p[0]);
  }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>> pixels_;
};

}  // namespace zs
