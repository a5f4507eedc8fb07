#include "ocr/TessLoader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

namespace zs {

namespace {

namespace fs = std::filesystem;

struct Loaded {
  TessModule module;
  std::string failure;  // empty when loaded
};

template <typename F>
bool Resolve(void* handle, const char* name, F*& entry) {
  entry = reinterpret_cast<F*>(dlsym(handle, name));
  return entry != nullptr;
}

// The one folder the module may come from. A program inside the build tree it was
// built in (its programs, tests and benches) looks in that tree's module folder; any
// other, the installed one among them, only in its installed folder, relative to
// its own (ZS_TESS_MODULE_INSTALLED: from CMAKE_INSTALL_BINDIR to
// CMAKE_INSTALL_LIBDIR/zendrasolt). Never through the environment.
fs::path ModuleFolder(const fs::path& exe) {
  std::error_code error;
  const fs::path tree = fs::weakly_canonical(ZS_BUILD_TREE, error).lexically_normal();
  const auto [inTree, inExe] = std::mismatch(tree.begin(), tree.end(), exe.begin(), exe.end());
  if (!error && inTree == tree.end() && inExe != exe.end()) return ZS_TESS_MODULE_BUILT;
  return (exe.parent_path() / ZS_TESS_MODULE_INSTALLED).lexically_normal();
}

std::string UserName(uid_t uid) {
  const passwd* user = ::getpwuid(uid);  // called once, under the loader's static initialisation
  return std::to_string(uid) + (user ? " (" + std::string(user->pw_name) + ")" : "");
}

// Why `path` (described by `st`) may not be trusted with the program's code, or an
// empty text. It belongs to root, to the user running the program or to the
// program's owner, and no one else may write to it; a folder others may write to
// passes only when it is sticky (as /tmp is), where no one else may rename or
// remove what is not theirs, and the next step down is checked in turn.
std::string Untrusted(const std::string& path, const struct stat& st, uid_t programOwner, bool folder) {
  const uid_t owner = st.st_uid;
  if (owner != 0 && owner != ::geteuid() && owner != programOwner)
    return path + " belongs to user " + UserName(owner) + ", not to root or the program's owner";
  const bool stickyFolder = folder && (st.st_mode & S_ISVTX) != 0;
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !stickyFolder) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return path + " may be written by others than its owner (mode " + mode + ")";
  }
  return {};
}

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Opens the module at `file` for dlopen, checking every folder from / down and the
// file itself on descriptors opened one from the other without following links, so
// that what is checked is what is loaded. -1 with `failure` empty when there is no
// such file; -1 with the reason when it may not be loaded.
int OpenTrusted(const fs::path& file, uid_t programOwner, std::string& failure) {
  std::error_code error;
  const fs::path real = fs::canonical(file, error);
  if (error) {
    if (error != std::errc::no_such_file_or_directory) failure = file.string() + ": " + error.message();
    return -1;
  }
  Descriptor folder{::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)};
  fs::path walked = "/";
  for (auto part = std::next(real.begin());; ++part) {
    struct stat st {};
    if (folder.fd < 0 || ::fstat(folder.fd, &st) != 0) {
      failure = walked.string() + ": " + std::strerror(errno);
      return -1;
    }
    if (failure = Untrusted(walked.string(), st, programOwner, true); !failure.empty()) return -1;
    if (std::next(part) == real.end()) break;
    walked /= *part;
    Descriptor next{::openat(folder.fd, part->c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    std::swap(folder.fd, next.fd);
  }
  Descriptor module{::openat(folder.fd, real.filename().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
  struct stat st {};
  if (module.fd < 0 || ::fstat(module.fd, &st) != 0) {
    failure = real.string() + ": " + std::strerror(errno);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    failure = real.string() + " is not a regular file";
    return -1;
  }
  if (failure = Untrusted(real.string(), st, programOwner, false); !failure.empty()) return -1;
  return std::exchange(module.fd, -1);
}

Loaded Load() {
  Loaded r;
  const std::string prefix = "the legend's numbers cannot be read: ";
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  struct stat program {};
  if (error || ::stat("/proc/self/exe", &program) != 0) {
    r.failure = prefix + "the running program is not found (/proc/self/exe: " +
                (error ? error.message() : std::strerror(errno)) + ")";
    return r;
  }
  const fs::path folder = ModuleFolder(exe);
  const fs::path file = folder / ZS_TESS_MODULE_NAME;
  std::string refused;
  const int fd = OpenTrusted(file, program.st_uid, refused);
  if (fd < 0) {
    r.failure = refused.empty()
                    ? prefix + "the reading module (" ZS_TESS_MODULE_NAME ") is not installed beside " +
                          exe.string() + " (looked in " + folder.string() + ")"
                    : prefix + refused + "; the reading module there is not loaded";
    return r;
  }
  // Loaded through the descriptor checked, which stays open with the module (never
  // closed: every thread's engine is freed through it when the thread ends).
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  void* handle = dlopen(self.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    r.failure = prefix + file.string() + ": " + dlerror();
    ::close(fd);
    return r;
  }
  TessModule& m = r.module;
  if (!Resolve(handle, "zs_tess_create", m.create) || !Resolve(handle, "zs_tess_read", m.read) ||
      !Resolve(handle, "zs_tess_confidence", m.confidence) ||
      !Resolve(handle, "zs_tess_free_text", m.freeText) || !Resolve(handle, "zs_tess_destroy", m.destroy)) {
    r.module = {};
    r.failure = prefix + file.string() + " is not the reading module of this program";
  }
  return r;
}

}  // namespace

const TessModule* LoadTessModule(std::string* failure) {
  static const Loaded loaded = Load();
  if (failure) *failure = loaded.failure;
  return loaded.failure.empty() ? &loaded.module : nullptr;
}

}  // namespace zs
