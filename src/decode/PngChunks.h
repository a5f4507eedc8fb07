#pragma once
// The fast PNG reader's file side (below PngDecode.h, only for src/decode): where
// the bytes come from, the chunks walked and what they say of the picture's layout.
#include <unistd.h>

#include <QString>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/PictureBuffer.h"

namespace zs::png {

inline constexpr std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// Refusals in the message form of LoadPicture's Qt path.
[[noreturn]] void Refuse(const QString& fileName, const QString& reason);
[[noreturn]] void Damaged(const QString& fileName, const std::string& why);
[[noreturn]] void Truncated(const QString& fileName);
[[noreturn]] void Changed(const QString& fileName);  // the file changed while it was read

inline std::uint32_t Be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

inline unsigned Be16(const std::uint8_t* p) { return static_cast<unsigned>(p[0]) << 8 | p[1]; }

constexpr std::uint32_t Tag(const char (&s)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[3]));
}

// A colour composed over white, rounded to the nearest value, as LoadPicture does.
inline std::uint8_t Over(unsigned c, unsigned a) {
  return static_cast<std::uint8_t>((c * a + 255u * (255u - a) + 127u) / 255u);
}

// A 16-bit sample's nearest 8-bit value: v * 255 / 65535 rounded.
inline std::uint8_t Nearest8(unsigned v) { return static_cast<std::uint8_t>((v + 128u) / 257u); }

// How a decoded row becomes blue, green, red.
enum class Form {
  Indexed,    // palette or grey of 1 to 8 bits, through a table of finished colours
  Rgb,        // 8-bit red, green, blue
  GreyAlpha,  // 8-bit grey and alpha
  Rgba,       // 8-bit red, green, blue, alpha
  Rgb16,      // 16-bit red, green, blue with a transparent colour (Qt shifts their channels)
};

struct Layout {
  int width = 0;
  int height = 0;
  int bitDepth = 0;
  Form form = Form::Indexed;
  int bytesPerPixel = 1;  // for the filters: at least one
  std::size_t rowBytes = 0;
  // Indexed: the blue, green, red of every index, transparency already composed.
  std::array<std::uint8_t, 256 * 3> table{};
  // Rgb: the one transparent colour, when there is one; Rgb16: its 16-bit samples,
  // as the file stores them (big-endian).
  bool keyed = false;
  std::uint8_t key[3] = {};
  std::uint8_t key16[6] = {};
  bool interlaced = false;  // Adam7's seven passes (taken only for Rgb16)
};

// Where the bytes come from: memory (the caller's, or a file read whole), or an
// open file, read piece by piece, for a file too large to hold beside its picture.
// The file is read, never mapped: a mapping of a file that shrinks meanwhile
// faults (SIGBUS) where a read only comes up short.
class ByteSource {
 public:
  ByteSource(const std::uint8_t* data, std::size_t size, QString name)
      : data_(data), size_(size), name_(std::move(name)) {}
  ByteSource(int fd, std::uint64_t size, QString name) : fd_(fd), size_(size), name_(std::move(name)) {}

  std::uint64_t Size() const { return size_; }
  const QString& Name() const { return name_; }
  const std::uint8_t* Memory() const { return data_; }

  // The bytes [offset, offset + n), n at most the size less the offset: in place
  // when in memory, else read into `scratch`.
  const std::uint8_t* Get(std::uint64_t offset, std::size_t n, std::vector<std::uint8_t>& scratch) const {
    if (data_ != nullptr) return data_ + offset;
    scratch.resize(n);
    Read(offset, n, scratch.data());
    return scratch.data();
  }

  void Read(std::uint64_t offset, std::size_t n, std::uint8_t* out) const {
    if (data_ != nullptr) {
      std::memcpy(out, data_ + offset, n);
      return;
    }
    while (n > 0) {
      const ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) Changed(name_);  // shorter than when it was opened, or unreadable now
      out += got;
      offset += static_cast<std::uint64_t>(got);
      n -= static_cast<std::size_t>(got);
    }
  }

 private:
  const std::uint8_t* data_ = nullptr;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  QString name_;
};

struct Piece {
  std::uint64_t offset;
  std::uint32_t length;
};

// What the chunks before the end chunk say, in the order the file gives them.
struct PngChunks {
  Layout layout;
  int colourType = -1;
  bool haveHeader = false;
  std::uint32_t idatLimit = 0;
  std::array<std::uint8_t, 256 * 3> palette{};
  int paletteSize = -1;  // no palette yet
  std::array<std::uint8_t, 256> paletteAlpha = [] {
    std::array<std::uint8_t, 256> opaque;
    opaque.fill(255);
    return opaque;
  }();
  bool haveTransparency = false;
  int greyKey = -1;
  // A 16-bit RGB picture with a transparent colour, which Qt reads wrong: taken
  // here. Every other 16-bit picture goes to Qt, which reads it right.
  bool keyedSixteen = false;
  enum class Stage { BeforeData, InData, AfterData } stage = Stage::BeforeData;
  std::vector<Piece> pieces;  // the picture data
  std::uint64_t compressedSize = 0;
};

// Walks the chunks up to the end chunk, checking each one's checksum; fills `c`.
// False hands the file to Qt; damage is refused (PictureLoadError).
bool ReadChunks(const ByteSource& source, PngChunks& c);

// The table of an indexed picture: Qt's colours for palette and grey pictures.
void FillIndexTable(const PngChunks& c, Layout& layout);

}  // namespace zs::png
