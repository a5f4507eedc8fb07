#include "decode/HeaderPromise.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zs {

namespace {

using Bytes = std::span<const std::uint8_t>;

std::uint32_t Le16(Bytes b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
std::uint32_t Le24(Bytes b, std::size_t at) { return Le16(b, at) | (b[at + 2] << 16); }
std::uint32_t Le32(Bytes b, std::size_t at) { return Le16(b, at) | (Le16(b, at + 2) << 16); }
std::uint32_t Be16(Bytes b, std::size_t at) { return (b[at] << 8) | b[at + 1]; }
std::uint32_t Be32(Bytes b, std::size_t at) { return (Be16(b, at) << 16) | Be16(b, at + 2); }

bool StartsWith(Bytes b, const char* magic, std::size_t at = 0) {
  const std::size_t n = std::strlen(magic);
  return b.size() >= at + n && std::memcmp(b.data() + at, magic, n) == 0;
}

HeaderPromise Truncated() {
  HeaderPromise p;
  p.truncated = true;
  return p;
}

// RLE4/RLE8 codes up to the end-of-bitmap code, or up to the end of the last of
// `rows` lines; false when the file ends first.
bool RleReachesEnd(Bytes b, std::size_t at, bool rle4, std::int64_t rows) {
  std::int64_t row = 0;
  while (at + 2 <= b.size()) {
    const std::uint32_t count = b[at];
    const std::uint32_t code = b[at + 1];
    at += 2;
    if (count != 0) continue;    // a run: count pixels of one value
    if (code == 1) return true;  // end of bitmap
    if (code == 0) {             // end of line
      if (++row >= rows) return true;
      continue;
    }
    if (code == 2) {  // delta: right, then down
      if (at + 2 > b.size()) return false;
      row += b[at + 1];
      at += 2;
      continue;
    }
    const std::size_t bytes = rle4 ? (code + 1) / 2 : code;  // absolute pixels, padded to 16 bits
    at += bytes + (bytes & 1);
  }
  return false;
}

HeaderPromise Bmp(Bytes b) {
  if (b.size() < 26) return Truncated();
  const std::uint32_t offset = Le32(b, 10);
  const std::uint32_t infoSize = Le32(b, 14);
  HeaderPromise p;
  std::uint32_t bpp = 0;
  std::uint32_t compression = 0;
  if (infoSize == 12) {  // OS/2 core header: 16-bit sizes
    p.width = Le16(b, 18);
    p.height = Le16(b, 20);
    bpp = Le16(b, 24);
  } else {
    if (b.size() < 14 + 20) return Truncated();
    p.width = static_cast<std::int32_t>(Le32(b, 18));
    p.height = static_cast<std::int32_t>(Le32(b, 22));
    bpp = Le16(b, 28);
    compression = Le32(b, 30);
  }
  if (p.width < 0) p.width = -p.width;
  if (p.height < 0) p.height = -p.height;  // a negative height stores the rows from the top
  if (offset > b.size()) {
    p.truncated = true;
    return p;
  }
  if (compression == 0 || compression == 3) {                   // uncompressed, or bit fields
    const std::int64_t stride = (p.width * bpp + 31) / 32 * 4;  // below 2^47
    p.truncated = stride > 0 && (static_cast<std::int64_t>(b.size()) - offset) / stride < p.height;
  } else if (compression == 1 || compression == 2) {
    p.truncated = !RleReachesEnd(b, offset, compression == 2, p.height);
  }
  return p;
}

// Skips a chain of GIF data sub-blocks from `at`; false when the file ends inside it.
bool SkipSubBlocks(Bytes b, std::size_t& at) {
  while (at < b.size()) {
    const std::size_t n = b[at++];
    if (n == 0) return true;
    at += n;
  }
  return false;
}

// Follows the LZW codes of a frame's data (from its code size byte) far enough to
// tell whether they give `pixels` pixels. Only the lengths of the table's strings
// are kept, never the pixels. False when the data (end code or the end of the
// sub-blocks) comes first; a code that no decoder could read is left to the decoder.
bool GifFrameComplete(Bytes b, std::size_t at, std::int64_t pixels) {
  if (pixels <= 0) return true;
  const unsigned minSize = b[at++];
  if (minSize < 1 || minSize > 11) return true;
  const unsigned clear = 1u << minSize;
  unsigned width = minSize + 1;
  unsigned next = clear + 2;
  int prev = -1;
  std::vector<std::uint16_t> length(4096, 1);
  std::int64_t count = 0;
  std::uint32_t bits = 0;
  unsigned held = 0;
  std::size_t blockLeft = 0;
  for (;;) {
    while (held < width) {
      if (blockLeft == 0) {
        if (at >= b.size() || b[at] == 0) return false;  // the chain ends: no more codes
        blockLeft = b[at++];
      }
      if (at >= b.size()) return false;
      bits |= static_cast<std::uint32_t>(b[at++]) << held;
      held += 8;
      --blockLeft;
    }
    const unsigned code = bits & ((1u << width) - 1);
    bits >>= width;
    held -= width;
    if (code == clear) {
      width = minSize + 1;
      next = clear + 2;
      prev = -1;
      continue;
    }
    if (code == clear + 1) return false;  // the end code
    std::int64_t produced = 0;
    if (prev < 0) {
      if (code >= clear) return true;
      produced = 1;
    } else {
      if (code > next || (code == next && next >= 4096)) return true;
      produced = code == next ? length[prev] + 1 : length[code];
      if (next < 4096) {
        length[next] = static_cast<std::uint16_t>(std::min<int>(length[prev] + 1, 65535));
        ++next;
        if (next == (1u << width) && width < 12) ++width;
      }
    }
    count += produced;
    if (count >= pixels) return true;
    prev = static_cast<int>(code);
  }
}

HeaderPromise Gif(Bytes b) {
  if (b.size() < 13) return Truncated();
  HeaderPromise p;
  // The decoder draws the first frame onto the whole logical screen.
  p.width = Le16(b, 6);
  p.height = Le16(b, 8);
  std::size_t at = 13;
  if (b[10] & 0x80) at += 3u << ((b[10] & 7) + 1);
  while (at < b.size()) {
    const std::uint8_t kind = b[at++];
    if (kind == 0x21) {  // extension: label, then sub-blocks
      ++at;
      if (!SkipSubBlocks(b, at)) break;
    } else if (kind == 0x2C) {  // the first frame: descriptor, colour table, LZW code size, data
      if (at + 9 > b.size()) break;
      p.width = std::max<std::int64_t>(p.width, Le16(b, at) + Le16(b, at + 4));
      p.height = std::max<std::int64_t>(p.height, Le16(b, at + 2) + Le16(b, at + 6));
      const std::int64_t pixels = std::int64_t{Le16(b, at + 4)} * Le16(b, at + 6);
      const std::uint8_t flags = b[at + 8];
      at += 9;
      if (flags & 0x80) at += 3u << ((flags & 7) + 1);
      if (at >= b.size()) break;
      const std::size_t data = at++;
      if (!SkipSubBlocks(b, at)) break;
      p.truncated = !GifFrameComplete(b, data, pixels);
      return p;
    } else {
      break;  // the trailer, or a byte that starts no block: no frame follows
    }
  }
  p.truncated = true;
  return p;
}

HeaderPromise Png(Bytes b) {
  if (b.size() < 24) return Truncated();
  HeaderPromise p;
  p.width = Be32(b, 16);
  p.height = Be32(b, 20);
  std::size_t at = 8;
  while (at + 12 <= b.size()) {
    const std::uint64_t length = Be32(b, at);
    if (StartsWith(b, "IEND", at + 4)) return p;
    at += 12 + length;
  }
  p.truncated = true;
  return p;
}

HeaderPromise Ico(Bytes b) {
  if (b.size() < 22) return Truncated();
  // The decoder reads the first entry of the directory.
  HeaderPromise p;
  p.width = b[6] == 0 ? 256 : b[6];
  p.height = b[7] == 0 ? 256 : b[7];
  const std::uint64_t size = Le32(b, 14);
  const std::uint64_t offset = Le32(b, 18);
  if (offset + size > b.size()) {
    p.truncated = true;
    return p;
  }
  const Bytes entry = b.subspan(offset, size);
  if (StartsWith(entry, "\x89PNG\r\n\x1a\n")) {
    // An embedded PNG has its own size, whatever the directory says.
    const HeaderPromise png = Png(entry);
    p.width = std::max(p.width, png.width);
    p.height = std::max(p.height, png.height);
    p.truncated = png.truncated;
  }
  return p;
}

HeaderPromise Jpeg(Bytes b) {
  HeaderPromise p;
  std::size_t at = 2;
  while (at + 4 <= b.size()) {
    if (b[at] != 0xFF) {  // entropy-coded data, or padding: on to the next 0xFF
      const void* next = std::memchr(b.data() + at, 0xFF, b.size() - at);
      if (next == nullptr) break;
      at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(next) - b.data());
      continue;
    }
    const std::uint8_t marker = b[at + 1];
    if (marker == 0xD9) return p;  // end of image
    if (marker == 0x00 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      at += marker == 0xFF ? 1 : 2;  // stuffed byte, fill byte or restart marker inside a scan
      continue;
    }
    const std::uint32_t length = Be16(b, at + 2);
    if (marker == 0xDA) ++p.scans;
    if ((marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) &&
        at + 9 <= b.size()) {
      p.height = Be16(b, at + 5);
      p.width = Be16(b, at + 7);
    }
    at += 2 + length;
  }
  // The end of image marker may be the file's last two bytes.
  if (b.size() >= 2 && b[b.size() - 2] == 0xFF && b[b.size() - 1] == 0xD9) return p;
  p.truncated = true;
  return p;
}

// The next number of a PNM header (blanks and # comments skipped); -1 when none.
std::int64_t PnmNumber(Bytes b, std::size_t& at) {
  while (at < b.size()) {
    if (b[at] == '#') {
      while (at < b.size() && b[at] != '\n' && b[at] != '\r') ++at;
    } else if (b[at] == ' ' || b[at] == '\t' || b[at] == '\n' || b[at] == '\r' || b[at] == '\v' ||
               b[at] == '\f') {
      ++at;
    } else {
      break;
    }
  }
  std::int64_t value = -1;
  while (at < b.size() && b[at] >= '0' && b[at] <= '9' && value < (std::int64_t{1} << 40))
    value = (value < 0 ? 0 : value * 10) + (b[at++] - '0');
  return value;
}

HeaderPromise Pnm(Bytes b) {
  HeaderPromise p;
  const char kind = static_cast<char>(b[1]);
  std::size_t at = 2;
  p.width = std::max<std::int64_t>(PnmNumber(b, at), 0);
  p.height = std::max<std::int64_t>(PnmNumber(b, at), 0);
  if (kind < '4') return p;  // text rasters: the decoder itself finds a missing number
  std::int64_t rowBytes = (p.width + 7) / 8;
  if (kind != '4') {
    const std::int64_t maxValue = PnmNumber(b, at);
    rowBytes = p.width * (kind == '6' ? 3 : 1) * (maxValue > 255 ? 2 : 1);
  }
  ++at;  // the single blank before the raster
  p.truncated =
      at > b.size() || (rowBytes > 0 && static_cast<std::int64_t>(b.size() - at) / rowBytes < p.height);
  return p;
}

HeaderPromise Webp(Bytes b) {
  HeaderPromise p;
  if (b.size() < 30 || std::uint64_t{Le32(b, 4)} + 8 > b.size()) return Truncated();
  if (StartsWith(b, "VP8X", 12)) {
    p.width = Le24(b, 24) + 1;
    p.height = Le24(b, 27) + 1;
  } else if (StartsWith(b, "VP8L", 12) && b.size() >= 25) {
    const std::uint32_t bits = Le32(b, 21);
    p.width = (bits & 0x3FFF) + 1;
    p.height = ((bits >> 14) & 0x3FFF) + 1;
  } else if (StartsWith(b, "VP8 ", 12)) {
    p.width = Le16(b, 26) & 0x3FFF;
    p.height = Le16(b, 28) & 0x3FFF;
  }
  return p;
}

}  // namespace

HeaderPromise ReadHeaderPromise(Bytes file) {
  if (StartsWith(file, "BM")) return Bmp(file);
  if (StartsWith(file, "GIF87a") || StartsWith(file, "GIF89a")) return Gif(file);
  if (StartsWith(file, "\x89PNG\r\n\x1a\n")) return Png(file);
  if (StartsWith(file, "\xFF\xD8\xFF")) return Jpeg(file);
  if (StartsWith(file, "RIFF") && StartsWith(file, "WEBP", 8)) return Webp(file);
  // ICO: reserved 0, type 1, at least one entry whose reserved byte is 0.
  if (file.size() >= 22 && Le16(file, 0) == 0 && Le16(file, 2) == 1 && Le16(file, 4) > 0 && file[9] == 0 &&
      Le32(file, 18) >= 6 + 16 * Le16(file, 4))
    return Ico(file);
  if (file.size() >= 3 && file[0] == 'P' && file[1] >= '1' && file[1] <= '6') return Pnm(file);
  return {};
}

}  // namespace zs
