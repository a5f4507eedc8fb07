#include "legend/ScaleFill.h"

#include <algorithm>
#include <cmath>
#include <optional>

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

FillValues BarEndsOfEntries(const FillValues& entries, int count, bool smooth) {
  if (smooth || count < 2) return entries;
  const double span = static_cast<double>(entries.last) - entries.first;
  const double halfStep = span / (2.0 * (count - 1));
  // An end within a millionth of the span of 0 is the entries' single-precision
  // rounding: 0.05f and 0.95f on 10 entries are the ends 0 and 1.
  auto end = [span](double value) {
    return static_cast<float>(std::abs(value) < 1e-6 * std::abs(span) ? 0 : value);
  };
  return {end(entries.first - halfStep), end(entries.last + halfStep)};
}

std::vector<std::string> FullPrecisionFillTexts(const FillValues& entries, int count) {
  count = std::max(count, kMinScaleSize);
  const ScaleSnapshot blank(count);
  const std::optional<ScaleSnapshot> scale = ScaleOfPick(blank, blank.colours, entries);
  std::vector<std::string> texts;
  for (const float value : scale->values) texts.push_back(ShortestFloatText(value));
  return texts;
}

std::string RangeValueText(float value) { return FormatGeneral(static_cast<long double>(value), 3); }

}  // namespace zs
