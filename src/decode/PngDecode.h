#pragma once
// A fast reader of the common PNG forms, beside Qt's reader: the same pixels as
// LoadPicture gets through Qt, in a fraction of the time.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/PictureBuffer.h"

namespace zs {

// The picture of a PNG file of a common form: not interlaced, 8-bit RGB, RGBA and
// grey with alpha, grey and palette pictures of 1 to 8 bits, with or without
// transparency. Gives exactly the pixels of LoadPicture's reading through Qt.
// Also 16-bit RGB with a transparent colour, which Qt reads with shifted channels:
// each sample its nearest 8-bit value, as Qt gives for the 16-bit pictures it
// reads right, the transparent colour white; interlaced or not.
// Returns nothing for every other file (another format, another 16-bit or an
// interlaced PNG, an unusual chunk layout that Qt tolerates); the caller reads
// those through Qt. Throws PictureLoadError for a damaged PNG, before allocating the picture
// (for a picture inflated in bands, damage in its picture data is found while it
// decodes), and for a file that shrinks while it is read. The file is read, never
// mapped; a picture whose inflated data exceed 64 MiB is inflated a band of rows
// at a time, so that it needs little more than its 24-bit buffer.
// `shownName` names the file in messages (default: fileName).
std::optional<PictureBuffer> TryLoadPngFast(const QString& fileName, int threads = 1,
                                            const QString& shownName = QString());

// The same on a file's bytes in memory; `fileName` only names it in messages.
std::optional<PictureBuffer> TryDecodePngFast(const std::uint8_t* data, std::size_t size,
                                              const QString& fileName, int threads = 1);

// For tests: the size of inflated picture data above which the picture is
// inflated a band of rows at a time (default 64 MiB; 0: always, a row at a time),
// a band being no larger than this either.
void SetPngOneCallLimit(std::size_t bytes);

// Switches TryLoadPngFast off (it then returns nothing) or on again, process-wide,
// so that tests can compare it with Qt's reading. On by default.
void SetPngFastPathEnabled(bool enabled);

}  // namespace zs
