#include "base/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "base/FileIo.h"

namespace zs {

namespace {

std::atomic<bool> g_refuseUnnamed{false};

std::string Describe(const std::string& path, const std::string& what, int error) {
  std::string text = "Cannot " + what + " the result file \"" + path + "\"";
  if (error != 0) text += std::string(": ") + std::strerror(error);
  return text;
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The mode of a new file, as open() would give it: the mask is read once, never
// set while other threads create files.
mode_t DefaultFileMode() { return 0666 & ~ProcessUmask(); }

// The descriptor that a name of the process's own descriptors stands for, or -1:
// such a file is written through that descriptor, with its offset and its
// O_APPEND, as the shell opened it.
int DescriptorNamed(const std::string& path) {
  std::string number;
  if (path == "/dev/stdin") return STDIN_FILENO;
  if (path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  for (const std::string& prefix : {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
                                    "/proc/" + std::to_string(::getpid()) + "/fd/"})
    if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0)
      number = path.substr(prefix.size());
  if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  const int fd = std::stoi(number);
  return ::fcntl(fd, F_GETFD) < 0 ? -1 : fd;
}

// Cuts a UTF-8 name to at most `size` bytes without splitting a character.
void CutName(std::string& name, std::size_t size) {
  if (name.size() <= size) return;
  std::size_t start = size;  // the first byte left out, or the start of its character
  while (start > 0 && (static_cast<unsigned char>(name[start]) & 0xC0) == 0x80) --start;
  name.resize(start);
}

// The hidden name of a temporary beside `target`: "." + the target's name + `suffix`,
// the target's name shortened so that the whole fits the directory's name limit.
std::string TemporaryName(const std::string& target, const std::string& suffix) {
  const std::string dir = DirectoryOf(target);
  long limit = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  if (limit <= 0) limit = NAME_MAX;
  std::string base = BaseNameOf(target);
  const std::size_t room = static_cast<std::size_t>(limit) - 1 - suffix.size();
  CutName(base, room);
  return dir + "/." + base + suffix;
}

// Six random letters and digits after a dot, as mkstemp uses. Written here because
// mkstemp creates the file, and a name for linkat() must not exist yet.
std::string RandomSuffix() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::string suffix = ".";
  for (int n = 0; n < 6; ++n) suffix += kLetters[random() % (sizeof kLetters - 1)];
  return suffix;
}

// After a file was put in place: the directory entry goes to disk too. Failures are
// not reported, as the complete file already stands under its name and some file
// systems refuse to sync a directory.
void SyncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool IsWrittenInPlace(const std::string& path) {
  if (path == "-" || DescriptorNamed(path) >= 0) return true;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

void AtomicFile::RefuseUnnamedTemporaries(bool refuse) { g_refuseUnnamed = refuse; }

void AtomicFile::RemoveLeftoverTemporaries(const std::string& path) {
  const std::string target = FollowLink(path);
  const std::string dir = DirectoryOf(target);
  // A temporary is "." + the (shortened) name + "." + six letters or digits, and
  // write-only for its owner while it is written.
  const std::string pattern = BaseNameOf(TemporaryName(target, ".XXXXXX"));
  const std::string prefix = pattern.substr(0, pattern.size() - 6);
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> candidates;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() != pattern.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const bool letters = std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
    if (letters) candidates.push_back(dir + "/" + name);
  }
  ::closedir(d);
  for (const std::string& candidate : candidates) {
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777) == kBeingWritten &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlink(candidate.c_str());
    ::close(fd);
  }
}

AtomicFile::AtomicFile(const std::string& path, IfExists ifExists) : path_(path), ifExists_(ifExists) {
  if (path.empty()) throw AtomicFileError("Cannot open the result file: no file name given");
  if (path == "-") {
    fd_ = STDOUT_FILENO;
    ownsFd_ = false;
    buffer_.resize(kBufferSize);
    return;
  }
  if (const int fd = DescriptorNamed(path); fd >= 0) {
    OpenInPlace(fd);
    return;
  }

  target_ = FollowLink(path);
  mode_t mode = 0;
  struct stat st {};
  if (::stat(target_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw AtomicFileError(Describe(path_, "open", EISDIR));
    if (!S_ISREG(st.st_mode)) {
      // Devices and pipes are written in place and never replaced.
      fd_ = OpenForWriting(target_, O_WRONLY | O_CLOEXEC);
      if (fd_ < 0) throw AtomicFileError(Describe(path_, "open", errno));
      ownsFd_ = true;
      buffer_.resize(kBufferSize);
      return;
    }
    if (ifExists_ == IfExists::Refuse) FailExists();
    if (::access(target_.c_str(), W_OK) != 0) throw AtomicFileError(Describe(path_, "open", errno));
    mode = st.st_mode & 07777;
  } else if (errno == ENOENT) {
    // A dangling symbolic link holds the name too.
    if (ifExists_ == IfExists::Refuse && ::lstat(target_.c_str(), &st) == 0) FailExists();
    mode = DefaultFileMode();
  } else {
    throw AtomicFileError(Describe(path_, "open", errno));
  }

  if (!g_refuseUnnamed) OpenUnnamed(mode);
  if (fd_ < 0) OpenNamed(mode);
  buffer_.resize(kBufferSize);
}

void AtomicFile::OpenInPlace(int fd) {
  fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (fd_ < 0) throw AtomicFileError(Describe(path_, "open", errno));
  ownsFd_ = true;
  buffer_.resize(kBufferSize);
}

void AtomicFile::OpenUnnamed(mode_t mode) {
  const int fd = ::open(DirectoryOf(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd < 0) {
    // The file system (or an old kernel, which opens the directory) has no unnamed files.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return;
    throw AtomicFileError(Describe(path_, "open", errno));
  }
  // Commit() links the file in through /proc; without /proc a named one is used.
  struct stat st {};
  if (::fchmod(fd, mode) != 0 || ::stat(("/proc/self/fd/" + std::to_string(fd)).c_str(), &st) != 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
  ownsFd_ = true;
  staging_ = Staging::Unnamed;
  // Held by the name it may get while it is replacing (PutUnnamedInPlace), so that
  // RemoveLeftoverTemporaries leaves that name alone.
  ::flock(fd_, LOCK_EX | LOCK_NB);
}

void AtomicFile::OpenNamed(mode_t mode) {
  std::string pattern = TemporaryName(target_, ".XXXXXX");
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) throw AtomicFileError(Describe(path_, "open", errno));
  ownsFd_ = true;
  staging_ = Staging::Named;
  temporary_ = pattern;
  // Tells RemoveLeftoverTemporaries that its writer lives; the lock ends with the process.
  ::flock(fd_, LOCK_EX | LOCK_NB);
  // Until Commit() gives it its mode, the temporary is write-only for its owner: the
  // mark by which RemoveLeftoverTemporaries tells it from a file of the user's.
  mode_ = mode;
  if (::fchmod(fd_, kBeingWritten) != 0) {
    const int error = errno;
    Discard();
    throw AtomicFileError(Describe(path_, "open", error));
  }
}

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::Fail(const std::string& what, int error) {
  throw AtomicFileError(Describe(path_, what, error));
}

void AtomicFile::FailExists() {
  throw FileExistsError("The result file \"" + path_ + "\" exists and is not replaced", path_);
}

void AtomicFile::WriteAll(const char* data, std::size_t size) {
  if (const int error = WriteFully(fd_, data, size)) Fail("write", error);
  if (staging_ == Staging::Direct || size == 0) return;
  // Starts writing back what was written, so that the sync in Commit() has little
  // left to wait for. Only a hint: the sync reports any failure.
  ::sync_file_range(fd_, static_cast<off_t>(written_), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
  written_ += size;
}

void AtomicFile::Flush() {
  const std::size_t size = used_;
  used_ = 0;
  WriteAll(buffer_.data(), size);
}

void AtomicFile::Write(std::string_view text) {
  if (finished_) throw AtomicFileError(Describe(path_, "write", 0) + ": the file is already closed");
  if (text.size() > buffer_.size() - used_) {
    Flush();
    if (text.size() >= buffer_.size()) {
      WriteAll(text.data(), text.size());
      return;
    }
  }
  std::memcpy(buffer_.data() + used_, text.data(), text.size());
  used_ += text.size();
}

void AtomicFile::PutUnnamedInPlace() {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  // A link never replaces: it fails with EEXIST when the name is taken.
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) return;
  if (errno != EEXIST) Fail("write", errno);
  if (ifExists_ == IfExists::Refuse) FailExists();
  // Replacing: linked under a name of its own, then renamed over the target.
  for (int attempt = 0;; ++attempt) {
    const std::string name = TemporaryName(target_, RandomSuffix());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      if (::rename(name.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        ::unlink(name.c_str());
        Fail("replace", error);
      }
      return;
    }
    if (errno != EEXIST || attempt == 99) Fail("replace", errno);
  }
}

void AtomicFile::PutNamedInPlace() {
  if (ifExists_ == IfExists::Replace) {
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) Fail("replace", errno);
    temporary_.clear();
    return;
  }
  if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0) {
    temporary_.clear();
    return;
  }
  if (errno == EEXIST) FailExists();
  if (errno != EINVAL && errno != ENOSYS) Fail("write", errno);
  // No renaming without replacing on this file system: a hard link does not replace either.
  if (::link(temporary_.c_str(), target_.c_str()) == 0) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
    return;
  }
  if (errno == EEXIST) FailExists();
  // Neither (some network and FUSE file systems): look, then rename, leaving a short race.
  struct stat st {};
  if (::lstat(target_.c_str(), &st) == 0) FailExists();
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) Fail("write", errno);
  temporary_.clear();
}

void AtomicFile::Commit() {
  Prepare();
  Place();
}

void AtomicFile::Prepare() {
  if (finished_) throw AtomicFileError(Describe(path_, "write", 0) + ": the file is already closed");
  Flush();
  // On disk before it has the target's name, so that a crash never leaves a partial
  // file under it.
  if (staging_ != Staging::Direct && ::fsync(fd_) != 0) Fail("write", errno);
}

void AtomicFile::Place() {
  if (staging_ == Staging::Direct) {
    if (ownsFd_) {
      const int fd = fd_;
      fd_ = -1;
      if (::close(fd) != 0) Fail("write", errno);
    }
    finished_ = true;
    return;
  }
  if (staging_ == Staging::Unnamed) {
    PutUnnamedInPlace();  // needs the open file
    ::close(fd_);         // its data are already synced
    fd_ = -1;
  } else {
    const int fd = fd_;
    fd_ = -1;
    const int modeError = ::fchmod(fd, mode_) != 0 ? errno : 0;
    if (::close(fd) != 0 || modeError != 0) Fail("write", modeError != 0 ? modeError : errno);
    PutNamedInPlace();
  }
  SyncDirectory(DirectoryOf(target_));
  finished_ = true;
}

void AtomicFile::CommitTogether(std::initializer_list<AtomicFile*> files) {
  for (AtomicFile* file : files) file->Prepare();
  int lock = -1;
  if (files.size() > 1 && !(*files.begin())->target_.empty()) {
    lock = ::open(DirectoryOf((*files.begin())->target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Without the lock (a file system that refuses it) the files still come in whole.
    if (lock >= 0)
      while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  struct Unlock {
    int fd;
    ~Unlock() {
      if (fd >= 0) ::close(fd);  // closing releases the lock
    }
  } unlock{lock};
  // A name taken meanwhile refuses the whole set, before any of it is put in place.
  for (AtomicFile* file : files) {
    struct stat st {};
    if (file->ifExists_ == IfExists::Refuse && file->staging_ != Staging::Direct &&
        ::lstat(file->target_.c_str(), &st) == 0)
      file->FailExists();
  }
  for (AtomicFile* file : files) file->Place();
}

void AtomicFile::Discard() noexcept {
  if (finished_) return;
  finished_ = true;
  used_ = 0;
  if (ownsFd_ && fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

}  // namespace zs
