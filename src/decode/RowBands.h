#pragma once
// A picture's rows cut into bands that threads fill on their own: the one loop of
// the decoders (the fast PNG reader's rows, Qt's pixels to the 24-bit buffer).
#include <functional>
#include <vector>

namespace zs {

// The bands' first rows and then `height`: up to `threads` bands (at most 64) of
// at least 256 rows each, about equal. `canStart(y)`, when given, says whether a
// band may begin at row y; a band then begins at the next row that may.
std::vector<int> RowBandBounds(int height, int threads, const std::function<bool(int)>& canStart = {});

// work(first, last) for each band of `bounds`, the first on the calling thread and
// the others on threads of their own; returns when all are done. `work` must not
// throw.
void RunRowBands(const std::vector<int>& bounds, const std::function<void(int, int)>& work);

}  // namespace zs
