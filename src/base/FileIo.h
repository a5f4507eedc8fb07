#pragma once
// Whole-file reads and writes on file descriptors, shared by the result file, the
// INI file and the command line.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zs {

// The file that replacing `path` should replace: a symbolic link is followed, so
// that the link stays and its target gets the new contents. A dangling link, or
// any other path, is returned as given.
std::string FollowLink(const std::string& path);

// Writes all of `data`, going on after short writes and interruptions. Returns 0,
// or the errno of the failure (ENOSPC when a write takes nothing).
int WriteFully(int fd, const char* data, std::size_t size);

// Reads the whole file into `text`. Returns 0, or the errno of the failure (EISDIR
// for a directory; EFBIG for a file, device or pipe holding more than `limit`
// bytes, of which no more than limit + 1 are read); `text` is then incomplete.
int ReadFileText(const std::string& path, std::string& text, std::size_t limit = SIZE_MAX);

}  // namespace zs
