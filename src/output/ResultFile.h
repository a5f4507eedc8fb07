#pragma once
// The result file: written through a buffer, every write checked, and put in place
// only when complete.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zs {

class ResultFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The quality file beside a result: NAME.quality.txt for NAME.txt (the result's
// extension replaced; a name without one gets the suffix).
std::string QualityFilePath(const std::string& result);

// Receives the text of a result.
class ResultSink {
 public:
  virtual ~ResultSink() = default;
  virtual void Write(std::string_view text) = 0;  // throws on failure
};

// Collects a result in memory.
class StringSink : public ResultSink {
 public:
  void Write(std::string_view text) override { text_.append(text); }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// A result file. A regular file or a new name is written to a temporary file beside
// it, which Commit() renames into place; until then an existing file stays exactly
// as it was. A target that exists and is not a regular file (a device, a named
// pipe) is written directly and never replaced; "-" is standard output.
class ResultFile : public ResultSink {
 public:
  explicit ResultFile(const std::string& path);  // throws ResultFileError
  ~ResultFile() override;                        // discards when not committed
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;

  void Write(std::string_view text) override;  // throws ResultFileError
  void Commit();                               // flush, close, rename; throws ResultFileError
  void Discard() noexcept;                     // close and remove the temporary

  const std::string& Path() const { return path_; }
  // The temporary file being written; empty when the target is written directly.
  const std::string& TemporaryPath() const { return temporary_; }

 private:
  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;

  void Flush();
  void WriteAll(const char* data, std::size_t size);
  [[noreturn]] void Fail(const std::string& what, int error);

  std::string path_;       // as given, for messages
  std::string target_;     // what Commit() renames onto
  std::string temporary_;  // empty when writing directly
  int fd_ = -1;
  bool ownsFd_ = false;  // false for standard output
  bool finished_ = false;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

}  // namespace zs
