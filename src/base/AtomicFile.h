#pragma once
// A file written through a buffer, every write checked, and put in place only when
// complete: the result files and the configuration file are written so.
#include <sys/types.h>

#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zs {

class AtomicFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The target exists and the file was opened not to replace it; nothing was written
// under the target's name.
class FileExistsError : public AtomicFileError {
 public:
  FileExistsError(const std::string& what, std::string path)
      : AtomicFileError(what), path_(std::move(path)) {}
  const std::string& Path() const { return path_; }  // the name that exists, as given

 private:
  std::string path_;
};

// What becomes of a regular file that already has the target's name.
enum class IfExists { Refuse, Replace };

// A result name that is written into as it is, in order, with no temporary and no
// file beside it: "-" (standard output), a name of one of the process's descriptors
// (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N), or an existing file that
// is not a regular one (a device, a named pipe).
bool IsWrittenInPlace(const std::string& path);

// An atomic file. A regular file or a new name is written to a temporary file in the
// same directory, which Commit() puts in place, synced to disk; until then an existing
// file stays exactly as it was. The temporary has no name where the file system
// allows (nothing is left behind when the process dies), else a hidden name beside
// the target. With IfExists::Refuse an existing file is never replaced, even one that
// appears while the result is written: the constructor or Commit() then throws
// FileExistsError. A target that exists and is not a regular file (a device, a
// named pipe) is written directly and never replaced; "-" is standard output, and a
// name of one of the process's descriptors writes to that descriptor itself (so
// that `-o /dev/stdout >> log` appends). Opening a named pipe waits for its reader
// until a stop is asked for (StopSignal()).
class AtomicFile {
 public:
  AtomicFile(const std::string& path, IfExists ifExists);  // throws AtomicFileError
  virtual ~AtomicFile();                                   // discards when not committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  void Write(std::string_view text);  // throws AtomicFileError
  void Commit();                      // flush, sync, put in place; throws AtomicFileError
  void Discard() noexcept;            // close and remove the temporary

  // Commits `files` (results of one run: a result and its quality file) so that
  // concurrent runs that commit the same names together leave all of them from the
  // same run: each file is synced first, then all are put in place while the
  // directory of the first is locked (flock) against the others.
  static void CommitTogether(std::initializer_list<AtomicFile*> files);

  enum class Staging { Direct, Unnamed, Named };
  Staging How() const { return staging_; }
  const std::string& Path() const { return path_; }
  // The named temporary being written; empty unless How() is Staging::Named.
  const std::string& TemporaryPath() const { return temporary_; }

  // Removes the named temporaries that writes of `path` left behind when their
  // process died: a temporary is locked (flock) and write-only for its owner while
  // it is written, so one with that mode that can be locked has no writer any more.
  // Others' temporaries in progress, and the user's own files, stay.
  static void RemoveLeftoverTemporaries(const std::string& path);

  // For tests: act as though no file system allowed unnamed temporaries.
  static void RefuseUnnamedTemporaries(bool refuse);

 private:
  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;

  void OpenInPlace(int fd);
  void OpenUnnamed(mode_t mode);
  void Prepare();  // flush and sync: what Commit() does before the file takes its name
  void Place();
  void OpenNamed(mode_t mode);
  void PutUnnamedInPlace();
  void PutNamedInPlace();
  void Flush();
  void WriteAll(const char* data, std::size_t size);
  [[noreturn]] void Fail(const std::string& what, int error);
  [[noreturn]] void FailExists();

  std::string path_;                             // as given, for messages
  std::string target_;                           // what Commit() puts in place
  std::string temporary_;                        // the named temporary, else empty
  mode_t mode_ = 0;                              // the named temporary's mode from Commit() on
  static constexpr mode_t kBeingWritten = 0200;  // a named temporary's mode until then
  IfExists ifExists_;
  Staging staging_ = Staging::Direct;
  int fd_ = -1;
  bool ownsFd_ = false;  // false for standard output
  bool finished_ = false;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  std::size_t written_ = 0;  // bytes in the file
};

}  // namespace zs
