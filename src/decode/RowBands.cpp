/*
 * Cuts a picture's height into a rising list of row bounds, whose neighbouring pairs are then
 * worked on in parallel as half-open bands.
 */
#include "decode/RowBands.h"

#include <algorithm>
#include <thread>

namespace zs {

std::vector<int> RowBandBounds(int height, int threads, const std::function<bool(int)>& canStart) {
  // 1000 rows on 8 threads give 3 parts; under 512 rows, one.
  const int parts = std::clamp(std::min(threads, height / 256), 1, 64);
  std::vector<int> bounds{0};
  for (int k = 1; k < parts; ++k) {
    // An earlier bound may have slid past this even share; going beyond it keeps bands from being
    // empty or overlapping.
    int y = std::max(height * k / parts, bounds.back() + 1);
    while (canStart && y < height && !canStart(y)) ++y;
    if (y >= height) break;
    bounds.push_back(y);
  }
  bounds.push_back(height);
  return bounds;
}

void RunRowBands(const std::vector<int>& bounds, const std::function<void(int, int)>& work) {
  std::vector<std::thread> workers;
  for (std::size_t k = 1; k + 1 < bounds.size(); ++k) workers.emplace_back(work, bounds[k], bounds[k + 1]);
  // Bounds hold at least two entries, even for height 0, which gives work(0, 0).
  work(bounds[0], bounds[1]);
  for (std::thread& worker : workers) worker.join();
}

}  // namespace zs
