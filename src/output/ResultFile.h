#pragma once
// The result file: written through a buffer, every write checked, and put in place
// only when complete.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zs {

class ResultFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Receives the text of a result.
class ResultSink {
 public:
  virtual ~ResultSink() = default;
  virtual void Write(std::string_view text) = 0;  // throws on failure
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

 private:
  // Implementation's choice.
};

}  // namespace zs
