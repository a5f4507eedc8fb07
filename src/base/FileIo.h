#pragma once
// Whole-file reads and writes on file descriptors, shared by the result file, the
// INI file and the command line.
#include <sys/types.h>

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
// bytes, of which no more than limit + 1 are read; EINTR when a stop is asked for
// while it waits); `text` is then incomplete.
int ReadFileText(const std::string& path, std::string& text, std::size_t limit = SIZE_MAX);

// The process's file mode creation mask, read once: from /proc/self/status, which
// leaves it untouched, else (no /proc) by setting and restoring it at the first
// call. Call it at start, before threads create files, so that no thread ever
// sees the mask changed.
mode_t ProcessUmask();

// open() for writing, on a named pipe too: it waits for the pipe's reader as open()
// does, but looks at StopSignal() meanwhile, and gives -1 with errno EINTR when a
// stop is asked for (a signal does not reach a wait in another thread).
int OpenForWriting(const std::string& path, int flags);

}  // namespace zs
