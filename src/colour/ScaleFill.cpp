#include "colour/ScaleFill.h"

#include "base/NumberText.h"

namespace zs {

std::array<std::string, kScaleSize> LinearFillTexts(float a, float b) {
  // The factor is the double nearest to 1/15; the product is formed in extended
  // precision and then stored in single precision, which shows in the last entry.
  constexpr double kOneFifteenth = 0.06666666666666667;
  const long double difference = static_cast<long double>(b) - static_cast<long double>(a);
  const float step = static_cast<float>(difference * static_cast<long double>(kOneFifteenth));
  std::array<std::string, kScaleSize> texts;
  for (int i = 0; i < kScaleSize; ++i) {
    const long double value =
        static_cast<long double>(i) * static_cast<long double>(step) + static_cast<long double>(a);
    texts[i] = FormatGeneral(value, 3);
  }
  return texts;
}

std::string RangeValueText(float value) { return FormatGeneral(static_cast<long double>(value), 3); }

}  // namespace zs
