/*
 * Maps a group size known only at run time to a summing template of fixed width, and adds two
 * helpers over floats: the result for one repeated value, and the spread left after two positions
 * are dropped.
 */
#include "colour/SamplingKernel.h"

namespace zs::kernel {

void SumsOfGroup(float* const* arrays, int g, int count, float* sums) {
  switch (g) {
    case 1:
      InterleavedSums<1>(arrays, count, sums);
      break;
    case 2:
      InterleavedSums<2>(arrays, count, sums);
      break;
    case 3:
      InterleavedSums<3>(arrays, count, sums);
      break;
    case 4:
      InterleavedSums<4>(arrays, count, sums);
      break;
    case 5:
      InterleavedSums<5>(arrays, count, sums);
      break;
    case 6:
      InterleavedSums<6>(arrays, count, sums);
      break;
    case 7:
      InterleavedSums<7>(arrays, count, sums);
      break;
    // Any g outside 1 to 7, not just 8, takes the eight-wide form.
    default:
      InterleavedSums<8>(arrays, count, sums);
      break;
  }
}

void SamplingKernel::FillUniform(UniformResult& e, float value, int count) {
  float sum = 0.0f;
  // Added one at a time in single precision, so rounding builds up: ten times 0.1f gives about
  // 1.0000001, and the mean keeps that excess.
  for (int k = 0; k < count; ++k) sum += value;
  e.bits = std::bit_cast<std::uint32_t>(value);
  e.count = count;
  e.thickness = static_cast<long double>(sum) / static_cast<long double>(count);
}

float SamplingKernel::SpreadWithout(const float* values, int count, int a, int b) {
  // The second smallest and second largest, repeats counted: a and b hold the first
  // smallest and first largest.
  float low = INFINITY, high = -INFINITY;
  for (int k = 0; k < count; ++k) {
    // Skips by position, not value, so repeats stay: {1, 1, 4, 9} with a = 0, b = 3 gives 4 - 1 =
    // 3.
    if (k == a || k == b) continue;
    low = std::min(low, values[k]);
    high = std::max(high, values[k]);
  }
  // Negative infinity when no value is left.
  return high - low;
}

}  // namespace zs::kernel
