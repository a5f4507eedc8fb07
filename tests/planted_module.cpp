// A stand-in for a module planted by someone else: loading it runs its
// constructor, which leaves a file where ZS_PLANTED_MARKER says. The loader's
// tests copy it where the reading module would be and check that it never runs.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

__attribute__((constructor)) void Planted() {
  if (const char* marker = std::getenv("ZS_PLANTED_MARKER")) {
    const int fd = ::open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }
}

}  // namespace
