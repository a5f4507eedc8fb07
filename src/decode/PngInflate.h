#pragma once
// The fast PNG reader's inflation (only for src/decode): the picture data in one
// call, or a band of rows at a time for a picture too large to hold inflated.
// Two inflaters: libdeflate for the one call, since ISA-L's one call takes 2.8 times
// as long on bench_png_decode's 4000 x 3000 map (0.0175 s against 0.0062 s; the
// whole reading 1.35 times), and ISA-L for the stream, which libdeflate lacks.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "decode/PngChunks.h"

struct inflate_state;

namespace zs::png {

// The picture data of `c` inflated in one call into [raw, raw + rawSize), with its
// zlib header, every block and its adler32 sum checked; refused as damaged unless
// it fills exactly that and nothing follows it.
void InflateWhole(const ByteSource& source, const PngChunks& c, std::uint8_t* raw, std::size_t rawSize);

// Streaming inflation over the picture data's pieces, read a MB at a time, with
// ISA-L's inflater: on the highly repetitive data of colour maps it is several
// times faster than zlib's (0.2 s against 0.9 s for 400 MB of inflated data).
class PieceInflater {
 public:
  PieceInflater(const ByteSource& source, const std::vector<Piece>& pieces);
  ~PieceInflater();
  PieceInflater(const PieceInflater&) = delete;
  PieceInflater& operator=(const PieceInflater&) = delete;

  // Fills [out, out + n); false when the stream ends first.
  bool Fill(std::uint8_t* out, std::size_t n);
  // After the picture's rows: the stream ends there, and nothing follows it.
  void Finish();

 private:
  [[noreturn]] void Fail();
  bool Refill();

  static constexpr std::size_t kStep = std::size_t{1} << 20;
  const ByteSource& source_;
  const std::vector<Piece>& pieces_;
  std::size_t next_ = 0;
  std::size_t offsetInPiece_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::unique_ptr<inflate_state> state_;  // some 40 KB
};

}  // namespace zs::png
