/*
 * Supplies picture memory and the size-checked buffer on top of it. Blocks of 2 MiB or more are
 * mapped straight from the kernel and smaller ones come from operator new. The byte count alone
 * tells the two apart again on release.
 */
#include "base/PictureBuffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>

namespace zs {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
std::size_t RoundUpToHugePage(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }
}  // namespace

void* AllocateLargeBlock(std::size_t bytes) {
  if (bytes < kHugePage) return ::operator new(bytes);
  // Map one huge page more than needed and give back the unaligned ends, so that
  // the block starts on a huge page boundary.
  const std::size_t size = RoundUpToHugePage(bytes);
  // Near the top of size_t the rounding wraps to a small number, and adding the spare page can
  // wrap too; either would map less than asked for.
  if (size < bytes || size + kHugePage < size) throw std::bad_alloc();
  void* mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  auto* start = static_cast<std::uint8_t*>(mapped);
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(start);
  // An address 0x1000 past a boundary gives 0x1FF000. The outer mask turns the full 2 MiB of an
  // aligned address into 0.
  const std::size_t head = (kHugePage - (address & (kHugePage - 1))) & (kHugePage - 1);
  if (head != 0) munmap(start, head);
  if (kHugePage - head != 0) munmap(start + head + size, kHugePage - head);
  // Advice only: without transparent huge pages the block works the same, only
  // with small pages.
  madvise(start + head, size, MADV_HUGEPAGE);
  return start + head;
}

// `bytes` must be the count given to AllocateLargeBlock: it picks the release path and the length
// to unmap.
void FreeLargeBlock(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  if (bytes < kHugePage) {
    ::operator delete(block);
    return;
  }
  munmap(block, RoundUpToHugePage(bytes));
}

PictureBuffer::PictureBuffer(int width, int height, Uninitialised) {
  if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide)
    throw std::invalid_argument("picture size out of range");
  width_ = width;
  height_ = height;
  // At most 10000 x 10000 x 3 = 300,000,000 bytes, left unset by the allocator's construct.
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
