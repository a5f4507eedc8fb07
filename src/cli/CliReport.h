#pragma once
// What a batch says: each picture's progress on a terminal, its lines in the order
// the pictures were given, and the tally at the end.
#include <chrono>
#include <cstdint>
#include <string>

#include "cli/CliOptions.h"
#include "cli/CliPictureRun.h"

namespace zs::cli {

// The progress line on a terminal: "k/n name [####....]  42%  0:03 left".
class ProgressLine {
 public:
  void Start(std::string name);
  void Draw(std::int64_t done, std::int64_t total);
  void Finish();

 private:
  using Clock = std::chrono::steady_clock;
  std::string name_;
  Clock::time_point start_ = Clock::now();
  bool drawn_ = false;
};

// The tally of a batch, for its last line: "46 written, 4 failed, 0 skipped".
struct BatchTally {
  int written = 0;
  int failed = 0;
  int skipped = 0;
  std::string Line() const {
    return std::to_string(written) + " written, " + std::to_string(failed) + " failed, " +
           std::to_string(skipped) + " skipped";
  }
};

// One picture's lines, in the order the pictures were given. `log`: a line for
// each picture written, on a terminal (under its progress line) and in a batch.
void Report(const CliOptions& options, const PictureTask& task, const PictureOutcome& r, bool log,
            BatchTally& tally);

// "Calculation is terminated" or "... aborted by the user", after a stop.
std::string StopText();

}  // namespace zs::cli
