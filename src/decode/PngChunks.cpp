#include "decode/PngChunks.h"

#include <libdeflate.h>

#include <algorithm>

#include "decode/PictureDecode.h"

namespace zs::png {

namespace {

// The largest chunk other than picture data that libpng accepts by default: a
// file with a larger one goes to Qt, which refuses it.
constexpr std::uint32_t kMaxOtherChunk = 8000000;

// The size reason of LoadPicture's Qt path, word for word.
[[noreturn]] void TooLarge(const QString& fileName, std::uint32_t width, std::uint32_t height) {
  Refuse(fileName, QStringLiteral("the picture is %1 x %2 pixels; at most %3 x %3 are allowed")
                       .arg(width)
                       .arg(height)
                       .arg(PictureBuffer::kMaxSide));
}

bool IsLetter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string ChunkName(const std::uint8_t* type) {
  return std::string(reinterpret_cast<const char*>(type), 4);
}

// The header chunk; false to hand the file to Qt.
bool ReadHeader(const QString& fileName, const std::uint8_t* body, std::uint32_t length, PngChunks& c) {
  if (c.haveHeader) Damaged(fileName, "the header chunk appears twice");
  if (length != 13) Damaged(fileName, "the header chunk has a wrong length");
  const std::uint32_t width = Be32(body);
  const std::uint32_t height = Be32(body + 4);
  const int depth = body[8];
  c.colourType = body[9];
  if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu)
    Damaged(fileName, "the picture size in the header is invalid");
  bool valid = false;
  int channels = 1;
  switch (c.colourType) {
    case 0:
      valid = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
      break;
    case 3:
      valid = depth == 1 || depth == 2 || depth == 4 || depth == 8;
      break;
    case 2:
    case 4:
    case 6:
      valid = depth == 8 || depth == 16;
      channels = c.colourType == 2 ? 3 : c.colourType == 4 ? 2 : 4;
      break;
    default:
      break;
  }
  if (!valid)
    Damaged(fileName, "colour type " + std::to_string(c.colourType) + " with bit depth " +
                          std::to_string(depth) + " is not a PNG form");
  if (body[10] != 0) Damaged(fileName, "unknown compression method");
  if (body[11] != 0) Damaged(fileName, "unknown filter method");
  if (body[12] > 1) Damaged(fileName, "unknown interlace method");
  if (width > static_cast<std::uint32_t>(PictureBuffer::kMaxSide) ||
      height > static_cast<std::uint32_t>(PictureBuffer::kMaxSide))
    TooLarge(fileName, width, height);
  if (depth == 16 && !c.keyedSixteen) return false;  // Qt's 16-bit reading
  if (depth != 16 && body[12] != 0) return false;    // Qt's interlaced reading

  Layout& layout = c.layout;
  layout.width = static_cast<int>(width);
  layout.height = static_cast<int>(height);
  layout.interlaced = body[12] != 0;
  layout.bitDepth = depth;
  layout.form = depth == 16         ? Form::Rgb16
                : c.colourType == 2 ? Form::Rgb
                : c.colourType == 4 ? Form::GreyAlpha
                : c.colourType == 6 ? Form::Rgba
                                    : Form::Indexed;
  layout.bytesPerPixel = std::max(1, channels * depth / 8);
  layout.rowBytes = (static_cast<std::size_t>(width) * static_cast<std::size_t>(channels * depth) + 7) / 8;
  // libpng's limit on one picture data chunk: Qt refuses a larger one.
  std::uint64_t rowFactor =
      std::uint64_t{width} * static_cast<std::uint64_t>(channels * (depth / 16 + 1)) + 1;
  std::uint64_t limit = std::uint64_t{height} * rowFactor;
  rowFactor = std::min<std::uint64_t>(rowFactor, 32566);
  limit += 6 + 5 * (limit / rowFactor + 1);
  c.idatLimit = static_cast<std::uint32_t>(
      std::max<std::uint64_t>(std::min<std::uint64_t>(limit, 0x7FFFFFFFu), kMaxOtherChunk));
  c.haveHeader = true;
  return true;
}

// The palette; false to hand the file to Qt.
bool ReadPalette(const QString& fileName, const std::uint8_t* body, std::uint32_t length, PngChunks& c) {
  if (c.paletteSize >= 0) Damaged(fileName, "the palette appears twice");
  if (c.stage != PngChunks::Stage::BeforeData) {
    if (c.colourType == 3) Damaged(fileName, "the palette comes after the picture data");
    return false;
  }
  if (c.colourType == 0 || c.colourType == 4) return false;  // Qt ignores it with a warning
  if (length == 0 || length % 3 != 0 || length > 256 * 3) {
    if (c.colourType == 3) Damaged(fileName, "the palette has a wrong length");
    return false;
  }
  c.paletteSize = static_cast<int>(length / 3);
  if (c.colourType == 3 && c.paletteSize > (1 << c.layout.bitDepth)) return false;
  std::memcpy(c.palette.data(), body, length);
  return true;
}

// The transparency; false for any that Qt would ignore or read in its own way.
bool ReadTransparency(const std::uint8_t* body, std::uint32_t length, PngChunks& c) {
  if (c.stage != PngChunks::Stage::BeforeData || c.haveTransparency) return false;
  c.haveTransparency = true;
  if (c.colourType == 3) {
    if (c.paletteSize < 0 || length == 0 || length > static_cast<std::uint32_t>(c.paletteSize)) return false;
    std::memcpy(c.paletteAlpha.data(), body, length);
  } else if (c.colourType == 0) {
    if (length != 2 || Be16(body) >= (1u << c.layout.bitDepth)) return false;
    c.greyKey = static_cast<int>(Be16(body));
  } else if (c.colourType == 2 && c.layout.form == Form::Rgb16) {
    if (length != 6) return false;
    c.layout.keyed = true;
    std::memcpy(c.layout.key16, body, 6);
  } else if (c.colourType == 2) {
    if (length != 6 || Be16(body) > 255 || Be16(body + 2) > 255 || Be16(body + 4) > 255) return false;
    c.layout.keyed = true;
    for (int k = 0; k < 3; ++k) c.layout.key[k] = static_cast<std::uint8_t>(Be16(body + 2 * k));
  } else {
    return false;
  }
  return true;
}

// The checksum of a chunk's type and body. In memory at once; from a file, read
// in pieces (the picture data is read again when it is inflated).
std::uint32_t ChunkCrc(const ByteSource& source, std::uint64_t typeOffset, std::uint32_t length,
                       std::vector<std::uint8_t>& scratch) {
  if (source.Memory() != nullptr)
    return libdeflate_crc32(0, source.Memory() + typeOffset, std::size_t{length} + 4);
  constexpr std::size_t kStep = std::size_t{1} << 20;
  std::uint32_t crc = 0;
  for (std::uint64_t done = 0, total = std::uint64_t{length} + 4; done < total;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kStep, total - done));
    crc = libdeflate_crc32(crc, source.Get(typeOffset + done, n, scratch), n);
    done += n;
  }
  return crc;
}

// Whether a transparency chunk comes after the header that ends at `at` and before
// the picture data; only the chunks' lengths and types are looked at.
bool TransparencyBeforeData(const ByteSource& source, std::uint64_t at) {
  for (;;) {
    if (source.Size() - at < 8) return false;
    std::uint8_t head[8];
    source.Read(at, 8, head);
    const std::uint32_t tag = Be32(head + 4);
    if (tag == Tag("tRNS")) return true;
    if (tag == Tag("IDAT") || tag == Tag("IEND") || Be32(head) > 0x7FFFFFFFu) return false;
    at += std::uint64_t{Be32(head)} + 12;
    if (at > source.Size()) return false;
  }
}

}  // namespace

[[noreturn]] void Refuse(const QString& fileName, const QString& reason) {
  // The message form of LoadPicture's Qt path.
  throw PictureLoadError(
      QStringLiteral("Cannot load picture \"%1\": %2").arg(fileName, reason).toStdString());
}

[[noreturn]] void Damaged(const QString& fileName, const std::string& why) {
  Refuse(fileName, QString::fromStdString(DamagedReason(why)));
}

[[noreturn]] void Truncated(const QString& fileName) {
  Refuse(fileName, QString::fromStdString(TruncatedReason()));
}

[[noreturn]] void Changed(const QString& fileName) {
  Refuse(fileName, QStringLiteral("the file changed while it was read"));
}

// Walks the chunks up to the end chunk. False hands the file to Qt.
bool ReadChunks(const ByteSource& source, PngChunks& c) {
  const QString& fileName = source.Name();
  std::vector<std::uint8_t> scratch;
  std::uint64_t at = sizeof kSignature;
  const std::uint64_t end = source.Size();
  for (;;) {
    if (end - at < 8) Truncated(fileName);
    std::uint8_t head[8];
    source.Read(at, 8, head);
    const std::uint32_t length = Be32(head);
    const std::uint8_t* type = head + 4;
    if (length > 0x7FFFFFFFu) Damaged(fileName, "a chunk length is out of range");
    if (!IsLetter(type[0]) || !IsLetter(type[1]) || !IsLetter(type[2]) || !IsLetter(type[3]))
      Damaged(fileName, "a chunk has an invalid type");
    if (end - at < std::uint64_t{length} + 12) Truncated(fileName);
    const bool critical = (type[0] & 0x20) == 0;
    const std::uint32_t tag = Be32(type);
    const bool tooLong = tag == Tag("IDAT") ? length > c.idatLimit : length > kMaxOtherChunk;
    std::uint8_t crcBytes[4];
    source.Read(at + 8 + length, 4, crcBytes);
    if (ChunkCrc(source, at + 4, length, scratch) != Be32(crcBytes)) {
      if (!critical) return false;  // Qt drops such a chunk with a warning
      Damaged(fileName, "the checksum of the " + ChunkName(type) + " chunk is wrong");
    }
    const std::uint64_t bodyOffset = at + 8;
    at = bodyOffset + length + 4;
    if (!c.haveHeader && tag != Tag("IHDR"))
      Damaged(fileName, "the file does not begin with its header chunk");
    if (tooLong) return false;
    if (c.stage == PngChunks::Stage::InData && tag != Tag("IDAT")) c.stage = PngChunks::Stage::AfterData;
    const bool small = tag != Tag("IDAT");  // read here; the picture data is read when inflated
    const std::uint8_t* body = small ? source.Get(bodyOffset, length, scratch) : nullptr;

    if (tag == Tag("IHDR")) {
      c.keyedSixteen = length == 13 && body[8] == 16 && body[9] == 2 && TransparencyBeforeData(source, at);
      if (!ReadHeader(fileName, body, length, c)) return false;
    } else if (tag == Tag("PLTE")) {
      if (!ReadPalette(fileName, body, length, c)) return false;
    } else if (tag == Tag("tRNS")) {
      if (!ReadTransparency(body, length, c)) return false;
    } else if (tag == Tag("IDAT")) {
      if (c.stage == PngChunks::Stage::AfterData)
        Damaged(fileName, "the picture data is split by other chunks");
      if (c.colourType == 3 && c.paletteSize < 0) Damaged(fileName, "the palette is missing");
      c.stage = PngChunks::Stage::InData;
      if (length != 0) c.pieces.push_back({bodyOffset, length});
      c.compressedSize += length;
    } else if (tag == Tag("IEND")) {
      if (length != 0) Damaged(fileName, "the end chunk is not empty");
      if (c.stage == PngChunks::Stage::BeforeData) Damaged(fileName, "the picture data is missing");
      return true;
    } else if (critical) {
      Damaged(fileName, "unknown critical chunk " + ChunkName(type));
    }
    // Every other chunk (colour space, gamma, text, resolution, time, ...) leaves
    // the pixels as they are, in Qt's reading too.
  }
}

// The table of an indexed picture: Qt's colours for palette and grey pictures.
// An index past the palette reads as Qt reads it: in a 1-bit picture as the
// transparent entry that pads Qt's two-colour table (white here), in deeper
// ones as index 0, which Qt puts in its place.
void FillIndexTable(const PngChunks& c, Layout& layout) {
  const bool grey = c.colourType == 0;
  const int levels = 1 << layout.bitDepth;
  const int count = grey ? levels : c.paletteSize;
  for (int i = 0; i < count; ++i) {
    std::uint8_t* entry = layout.table.data() + 3 * i;
    unsigned r, g, b, a = 255;
    if (grey) {
      r = g = b = static_cast<unsigned>(i * 255 / (levels - 1));
      if (i == c.greyKey) a = 0;
    } else {
      r = c.palette[3 * i];
      g = c.palette[3 * i + 1];
      b = c.palette[3 * i + 2];
      a = c.paletteAlpha[i];
    }
    entry[0] = Over(b, a);
    entry[1] = Over(g, a);
    entry[2] = Over(r, a);
  }
  for (int i = count; i < 256; ++i) {
    std::uint8_t* entry = layout.table.data() + 3 * i;
    if (layout.bitDepth == 1)
      std::memset(entry, 255, 3);
    else
      std::memcpy(entry, layout.table.data(), 3);
  }
}

}  // namespace zs::png
