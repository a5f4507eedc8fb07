#pragma once
// What a picture file's header promises, checked against what the file holds,
// before any decoder allocates its pixels.
#include <cstddef>
#include <cstdint>
#include <span>

namespace zs {

struct HeaderPromise {
  // The size of the picture the decoder would make, as the header states it;
  // 0 x 0 when the header does not tell or the format is not one checked here.
  std::int64_t width = 0;
  std::int64_t height = 0;
  // The file ends before the picture data that its header announces.
  bool truncated = false;
  // JPEG: the number of scans (a progressive file has several, each a pass over
  // the whole picture); 0 for other formats.
  std::int64_t scans = 0;
};

// Looks at the file's signature and, for BMP, GIF, ICO, JPEG, PNG, PNM and WebP,
// at the header and the layout of the data behind it. Qt's readers do not check
// these (a cut BMP or GIF decodes with invented pixels, and a GIF's canvas or an
// ICO's embedded PNG is not the size Qt reports), so the walk is written here.
// Nothing is decoded: only lengths, markers and block chains are followed.
HeaderPromise ReadHeaderPromise(std::span<const std::uint8_t> file);

}  // namespace zs
