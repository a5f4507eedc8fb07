#pragma once
// Picture files to the core's 24-bit buffer, through Qt's image reader.
#include <QString>
#include <stdexcept>
#include <string>

#include "base/PictureBuffer.h"

namespace zs {

class PictureLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The reasons of a refused picture, shared by every decoder, so that a damaged
// file reads the same whichever decoder found it.
std::string TruncatedReason();                      // "the file ends before its picture data"
std::string DamagedReason(const std::string& why);  // "the file is damaged: <why>"

// Sets Qt's process-wide image allocation limit to what the largest allowed
// picture needs while decoding (PictureAllocationLimitMiB()), so that it loads and
// nothing larger is allocated. Call once in main().
void AllowLargePictures();
int PictureAllocationLimitMiB();

// Reads the first image of the file, pixels as stored (no colour-profile
// conversion), 16-bit channels reduced to 8, grey and indexed pictures expanded,
// transparency composed over white. Throws PictureLoadError naming the file and
// the reason: a path that is no readable file, a picture larger than allowed, a
// file that ends before the data its header announces, or one its decoder finds
// damaged (also when the decoder reads on and only warns). Large pictures are
// converted on up to `threads` threads.
PictureBuffer LoadPicture(const QString& fileName, int threads = 1);
// The same for a name as the file system holds it, any bytes, also those that are
// not valid in the locale's encoding.
PictureBuffer LoadPicture(const std::string& nativePath, int threads = 1);

}  // namespace zs
