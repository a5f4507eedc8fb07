#include "output/ResultFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/FileIo.h"

namespace zs {

std::string QualityFilePath(const std::string& result) {
  const std::size_t slash = result.find_last_of('/');
  const std::size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = result.find_last_of('.');
  const bool extension = dot != std::string::npos && dot > baseStart;
  return result.substr(0, extension ? dot : result.size()) + ".quality.txt";
}

namespace {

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

mode_t DefaultFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

ResultFile::ResultFile(const std::string& path) : path_(path) {
  if (path.empty()) throw ResultFileError("Cannot open the result file: no file name given");
  if (path == "-") {
    fd_ = STDOUT_FILENO;
    ownsFd_ = false;
    buffer_.resize(kBufferSize);
    return;
  }

  target_ = FollowLink(path);
  mode_t mode = 0;
  struct stat st {};
  if (::stat(target_.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      // Devices and pipes are written in place and never replaced.
      fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd_ < 0) throw ResultFileError(Describe(path_, "open", errno));
      ownsFd_ = true;
      buffer_.resize(kBufferSize);
      return;
    }
    if (::access(target_.c_str(), W_OK) != 0) throw ResultFileError(Describe(path_, "open", errno));
    mode = st.st_mode & 07777;
  } else if (errno == ENOENT) {
    mode = DefaultFileMode();
  } else {
    throw ResultFileError(Describe(path_, "open", errno));
  }

  std::string pattern = DirectoryOf(target_) + "/." + BaseNameOf(target_) + ".XXXXXX";
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) throw ResultFileError(Describe(path_, "open", errno));
  ownsFd_ = true;
  temporary_ = pattern;
  if (::fchmod(fd_, mode) != 0) {
    const int error = errno;
    Discard();
    throw ResultFileError(Describe(path_, "open", error));
  }
  buffer_.resize(kBufferSize);
}

ResultFile::~ResultFile() { Discard(); }

void ResultFile::Fail(const std::string& what, int error) {
  throw ResultFileError(Describe(path_, what, error));
}

void ResultFile::WriteAll(const char* data, std::size_t size) {
  if (const int error = WriteFully(fd_, data, size)) Fail("write", error);
}

void ResultFile::Flush() {
  const std::size_t size = used_;
  used_ = 0;
  WriteAll(buffer_.data(), size);
}

void ResultFile::Write(std::string_view text) {
  if (finished_) throw ResultFileError(Describe(path_, "write", 0) + ": the file is already closed");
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

void ResultFile::Commit() {
  if (finished_) throw ResultFileError(Describe(path_, "write", 0) + ": the file is already closed");
  Flush();
  if (ownsFd_) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) Fail("write", errno);
  }
  if (!temporary_.empty()) {
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) Fail("replace", errno);
    temporary_.clear();
  }
  finished_ = true;
}

void ResultFile::Discard() noexcept {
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
