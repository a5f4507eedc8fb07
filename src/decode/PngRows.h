#pragma once
// The fast PNG reader's rows (only for src/decode): unfiltered by hand and
// converted to blue, green, red in the same pass, while they are in the cache.
#include <QString>
#include <cstddef>
#include <cstdint>

#include "base/PictureBuffer.h"
#include "decode/PngChunks.h"

namespace zs::png {

// Unfilters and converts rows [first, last), which lie one after the other from
// `raw` (each a filter byte and its bytes); `prev` is the unfiltered row above
// `first` (zeros above the first row, and at a row whose filter does not look up).
void DecodeRows(const Layout& layout, std::uint8_t* raw, const std::uint8_t* prev, int first, int last,
                PictureBuffer& picture);

// Refuses a row with a filter type that does not exist.
void CheckFilters(const QString& fileName, const std::uint8_t* raw, std::size_t stride, int first, int last);

}  // namespace zs::png
