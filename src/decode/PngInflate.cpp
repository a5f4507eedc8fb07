/*
 * Turns a PNG's compressed picture data into filtered rows, either all in one libdeflate call or
 * through an ISA-L stream that hands out as many bytes as asked. The stream is built over the
 * pieces, filled band after band in order, then finished once; its inflater state and its place in
 * the pieces carry over between fills. Both ways end in Damaged when the stream is corrupt, too
 * long or followed by more data.
 */
#include "decode/PngInflate.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>

#include <algorithm>
#include <new>

namespace zs::png {

namespace {

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

void InflateWhole(const ByteSource& source, const PngChunks& c, std::uint8_t* raw, std::size_t rawSize) {
  const QString& fileName = source.Name();
  // The picture data in one piece, as the one-call inflation wants it.
  std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>> joined;
  const std::uint8_t* compressed = reinterpret_cast<const std::uint8_t*>(&kSignature);  // no data at all
  // A single piece already in memory is used where it lies; otherwise the pieces are copied end to
  // end, since the stream may break anywhere between them.
  if (c.pieces.size() == 1 && source.Memory() != nullptr) {
    compressed = source.Memory() + c.pieces.front().offset;
  } else if (!c.pieces.empty()) {
    joined.resize(static_cast<std::size_t>(c.compressedSize));
    std::size_t at = 0;
    for (const Piece& piece : c.pieces) {
      source.Read(piece.offset, piece.length, joined.data() + at);
      at += piece.length;
    }
    compressed = joined.data();
  }

  {
    const std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> inflater(
        libdeflate_alloc_decompressor());
    if (!inflater) throw std::bad_alloc();
    std::size_t used = 0;
    std::size_t produced = 0;
    // Checks the zlib header, every block and the adler32 sum of the stream.
    switch (libdeflate_zlib_decompress_ex(inflater.get(), compressed,
                                          static_cast<std::size_t>(c.compressedSize), raw, rawSize, &used,
                                          &produced)) {
      case LIBDEFLATE_SUCCESS:
        break;
      case LIBDEFLATE_INSUFFICIENT_SPACE:
        Damaged(fileName, "the picture data is longer than the picture");
      default:
        Damaged(fileName, "the picture data cannot be decompressed");
    }
    // Because the call is given `produced` and `used`, it also succeeds on a short output or with
    // input left over, so both are compared here.
    if (produced != rawSize) Damaged(fileName, "the picture data is shorter than the picture");
    if (used != c.compressedSize) Damaged(fileName, "data follows the end of the compressed picture data");
  }
}

PieceInflater::PieceInflater(const ByteSource& source, const std::vector<Piece>& pieces)
    : source_(source), pieces_(pieces), state_(std::make_unique<inflate_state>()) {
  // The init resets the whole state, so the flag has to be set after it.
  isal_inflate_init(state_.get());
  state_->crc_flag = ISAL_ZLIB;  // the zlib header and the adler32 sum checked
}

// Defined here, where inflate_state is a complete type, as unique_ptr needs to delete it.
PieceInflater::~PieceInflater() = default;

bool PieceInflater::Fill(std::uint8_t* out, std::size_t n) {
  inflate_state& s = *state_;
  s.next_out = out;
  s.avail_out = static_cast<std::uint32_t>(n);
  while (s.avail_out > 0) {
    // Tested before refilling, so that pieces after the stream's end stay unread for Finish to
    // notice.
    if (s.block_state == ISAL_BLOCK_FINISH) return false;
    if (s.avail_in == 0 && !Refill()) {
      // Input ended: what the inflater still holds, then the stream stops short of its end.
      const std::uint32_t before = s.avail_out;
      if (isal_inflate(&s) != ISAL_DECOMP_OK) Fail();
      // A call that yields nothing without input would repeat forever.
      if (s.block_state != ISAL_BLOCK_FINISH && s.avail_out == before) Fail();
      continue;
    }
    if (isal_inflate(&s) != ISAL_DECOMP_OK) Fail();
  }
  return true;
}

void PieceInflater::Finish() {
  std::uint8_t extra;
  // Asking for one byte too many also drives the inflater through the stream's end and checksum.
  if (Fill(&extra, 1)) Damaged(source_.Name(), "the picture data is longer than the picture");
  if (state_->avail_in > 0 || next_ < pieces_.size() || offsetInPiece_ > 0)
    Damaged(source_.Name(), "data follows the end of the compressed picture data");
}

void PieceInflater::Fail() { Damaged(source_.Name(), "the picture data cannot be decompressed"); }

// Called only once avail_in is 0, so buffer_ can be overwritten. A 2.5 MiB piece is given out as
// 1, 1 and 0.5 MiB.
bool PieceInflater::Refill() {
  if (next_ >= pieces_.size()) return false;
  const Piece& piece = pieces_[next_];
  const std::size_t n = std::min<std::size_t>(kStep, piece.length - offsetInPiece_);
  if (source_.Memory() != nullptr) {
    state_->next_in = const_cast<std::uint8_t*>(source_.Memory() + piece.offset + offsetInPiece_);
  } else {
    buffer_.resize(kStep);
    source_.Read(piece.offset + offsetInPiece_, n, buffer_.data());
    state_->next_in = buffer_.data();
  }
  state_->avail_in = static_cast<std::uint32_t>(n);
  offsetInPiece_ += n;
  if (offsetInPiece_ == piece.length) {
    ++next_;
    offsetInPiece_ = 0;
  }
  return true;
}

}  // namespace zs::png
