#pragma once
// The linear fill of the scale's thickness texts between a minimum and a maximum.
#include <string>
#include <vector>

#include "colour/NodeSampling.h"

namespace zs {

// The texts of `count` entries (2 or more) linear from a to b: entry i gets
// i * step + a in extended precision, step = (b - a) / (count - 1) held in single
// precision, written with 3 significant digits.
std::vector<std::string> LinearFillTexts(float a, float b, int count = kDefaultScaleSize);

// The text of a range value as the range dialog shows it (3 significant digits).
std::string RangeValueText(float value);

}  // namespace zs
