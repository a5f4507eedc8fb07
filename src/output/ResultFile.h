#pragma once
// The result file: an atomic file (base/AtomicFile.h) that the run writes its text
// into, and the names of the files beside it.
#include <string>
#include <string_view>

#include "base/AtomicFile.h"
#include "output/ResultFormat.h"

namespace zs {

// A result file's failures are its atomic file's.
using ResultFileError = AtomicFileError;
using ResultExistsError = FileExistsError;

// The quality file beside a result: NAME.quality.txt for NAME.txt (the result's
// extension replaced by ".quality" and the format's extension; a name without one
// gets the suffix).
std::string QualityFilePath(const std::string& result, const ResultFormat& format = ResultFormatOf({}));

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

// A result file: the run's text into an atomic file.
class ResultFile final : public AtomicFile, public ResultSink {
 public:
  using AtomicFile::AtomicFile;
  void Write(std::string_view text) override { AtomicFile::Write(text); }
};

}  // namespace zs
