/*
 * Wraps the plain file calls in loops that carry on after short transfers and interruptions.
 * WriteFully and ReadFileText return an errno value, while OpenForWriting returns -1 and leaves
 * the reason in errno. Opens and reads look at StopSignal() before they retry an interrupted call,
 * so a requested stop ends the wait; WriteFully retries regardless. The umask is the one value
 * kept between calls.
 */
#include "base/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/StopRequest.h"

namespace zs {

std::string FollowLink(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string result(resolved);
  std::free(resolved);
  return result;
}

int WriteFully(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Retrying here could loop for ever, as size would not shrink.
    if (n == 0) return ENOSPC;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

int ReadFileText(const std::string& path, std::string& text, std::size_t limit) {
  int fd;
  do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR && StopSignal() == 0);
  if (fd < 0) return errno;
  char buffer[65536];
  int error = 0;
  // Text already in the string is kept and does not count towards the limit.
  const std::size_t start = text.size();
  for (;;) {
    const std::size_t read = text.size() - start;
    if (read > limit) {
      error = EFBIG;
      break;
    }
    // One byte past the limit tells a file that is too large from one that just fits.
    const std::size_t room = limit - read + 1;
    // With limit 10 and 4 bytes read, at most 7 are requested, and an 11th byte trips the check
    // above. With limit SIZE_MAX and nothing read, room wraps to 0, which stands for no cap.
    const ssize_t n = ::read(fd, buffer, room != 0 && room < sizeof buffer ? room : sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR && StopSignal() == 0) continue;
      error = errno;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return error;
}

namespace {

mode_t ReadUmask() {
  // Written by hand: the C library has no call that reads the mask without setting it.
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr)
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask & 0777);
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

}  // namespace

mode_t ProcessUmask() {
  // Initialised once even when threads race to the first call; later changes of the mask go
  // unseen.
  static const mode_t mask = ReadUmask();
  return mask;
}

int OpenForWriting(const std::string& path, int flags) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) {
    int fd;
    do fd = ::open(path.c_str(), flags);
    while (fd < 0 && errno == EINTR && StopSignal() == 0);
    return fd;
  }
  // Without a reader, a non-blocking open fails with ENXIO: tried again until one comes.
  for (;;) {
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK);
    // A reader is there: O_NONBLOCK is cleared so that later writes wait on a full pipe instead of
    // failing with EAGAIN.
    if (fd >= 0) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO && errno != EINTR) return -1;
    if (StopSignal() != 0) {
      // Replaces the ENXIO of the last attempt, so that the caller sees an interruption.
      errno = EINTR;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace zs
