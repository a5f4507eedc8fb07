#include "sampling/SamplingKernel.h"

namespace zs::kernel {

void SumsOfGroup(float* const* arrays, int g, int count, float* sums) {
  using Sums = void (*)(float* const*, int, float*);
  static constexpr Sums kSums[kBatchWidth] = {InterleavedSums<1>, InterleavedSums<2>, InterleavedSums<3>,
                                              InterleavedSums<4>, InterleavedSums<5>, InterleavedSums<6>,
                                              InterleavedSums<7>, InterleavedSums<8>};
  kSums[std::clamp(g, 1, kBatchWidth) - 1](arrays, count, sums);
}

long double WideMean(const float* values, int count, int divisor) {
  double sum = 0.0;
  for (int k = 0; k < count; ++k) sum += values[k];
  return static_cast<long double>(sum) / static_cast<long double>(divisor);
}

void SamplingKernel::FillUniform(UniformResult& e, float value, int count) {
  float sum = 0.0f;
  for (int k = 0; k < count; ++k) sum += value;
  e.bits = std::bit_cast<std::uint32_t>(value);
  e.count = count;
  e.thickness = static_cast<long double>(sum) / static_cast<long double>(count);
  // A finite value's mean is itself; only the float sum overflowed.
  if (!std::isfinite(sum) && std::isfinite(value)) e.thickness = value;
}

float SamplingKernel::SpreadWithout(float* values, int count, int a, int b) {
  // The second smallest and second largest, repeats counted: a and b hold the first
  // smallest and first largest. They are set for the loop to a third position's
  // value, which changes neither, so that the loop has no test of its own.
  int c = 0;
  while (c == a || c == b) ++c;
  const float atA = values[a], atB = values[b];
  values[a] = values[b] = values[c];
  float low = values[0], high = values[0];
  for (int k = 1; k < count; ++k) {
    low = std::min(low, values[k]);
    high = std::max(high, values[k]);
  }
  values[a] = atA;
  values[b] = atB;
  return high - low;
}

}  // namespace zs::kernel
