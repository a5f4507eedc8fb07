#include "legend/ScaleFill.h"

#include <algorithm>

#include "base/NumberText.h"

namespace zs {

std::vector<std::string> LinearFillTexts(float a, float b, int count) {
  // The factor is the double nearest to 1 / (count - 1) (for 16 entries the double
  // nearest 1/15); the product is formed in extended precision and then stored in
  // single precision, which shows in the last entry.
  count = std::max(count, kMinScaleSize);
  const double factor = 1.0 / static_cast<double>(count - 1);
  const long double difference = static_cast<long double>(b) - static_cast<long double>(a);
  const float step = static_cast<float>(difference * static_cast<long double>(factor));
  std::vector<std::string> texts(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const long double value =
        static_cast<long double>(i) * static_cast<long double>(step) + static_cast<long double>(a);
    texts[i] = FormatGeneral(value, 3);
  }
  return texts;
}

FillValues EntriesOfBarEnds(const FillValues& ends, int count, bool smooth) {
  if (smooth || count < 1) return ends;
  const double halfBand = (static_cast<double>(ends.last) - ends.first) / (2.0 * count);
  return {static_cast<float>(ends.first + halfBand), static_cast<float>(ends.last - halfBand)};
}

std::string RangeValueText(float value) { return FormatGeneral(static_cast<long double>(value), 3); }

}  // namespace zs
