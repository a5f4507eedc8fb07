#pragma once
// The result file: an atomic file (base/AtomicFile.h) that the run writes its text
// into, and the names of the files beside it.
#include <string>
#include <string_view>
#include <vector>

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

// A CSV text passed on to `to` with the first names of its header row replaced
// by `names` (each written as a CSV field; an empty one keeps the format's own):
// the axes' titles read from a picture in place of x and y. The header is the
// text up to the first line end, held back until it has come.
class RenamedColumnsSink final : public ResultSink {
 public:
  RenamedColumnsSink(ResultSink& to, std::vector<std::string> names) : to_(to), names_(std::move(names)) {}
  void Write(std::string_view text) override;

 private:
  ResultSink& to_;
  std::vector<std::string> names_;
  std::string header_;
  bool headerDone_ = false;
};

// A result file: the run's text into an atomic file.
class ResultFile final : public AtomicFile, public ResultSink {
 public:
  using AtomicFile::AtomicFile;
  void Write(std::string_view text) override { AtomicFile::Write(text); }
};

}  // namespace zs
