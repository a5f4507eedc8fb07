#pragma once
// One picture of a batch, from its file to its result, quality file and preview,
// on a worker of the batch.
#include <atomic>
#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include "cli/CliOptions.h"

namespace zs::cli {

// One picture's progress, written by its run and read by the reporting thread.
struct Progress {
  std::atomic<std::int64_t> done{0};
  std::atomic<std::int64_t> total{0};
};

// What one picture's run reports, printed by the reporting thread in order.
struct PictureOutcome {
  int status = kOk;
  bool stopped = false;
  bool skipped = false;               // --skip-existing: its result exists
  std::string error;                  // one line, without the program's prefix
  std::string success;                // shown with the progress, and in a batch's log
  std::vector<std::string> warnings;  // the result stands
  std::string farNote;                // after the result: the far pixels' share, or empty
};

struct PictureTask {
  std::string picture;
  std::string target;
  std::string quality;   // empty: none
  std::string preview;   // empty: none
  bool skipped = false;  // --skip-existing and its result exists: not run
  // --skip-existing, and its result exists without a quality file or preview asked
  // for (a run ended between them): run again, replacing the picture's files there.
  bool redo = false;
  int threads = 1;
  Progress progress;
  std::promise<PictureOutcome> outcome;
  // Set by its worker: the picture is being run, and within that, decoded.
  std::atomic<bool> running{false};
  std::atomic<bool> decoding{false};
};

// A file of the picture's that is there to be replaced: a regular file. Standard
// output, a device, a pipe or a descriptor of the process (/dev/stdout, even when
// the shell points it at a regular file) is written into and replaces nothing.
bool Exists(const std::string& path);

// The format of a preview file by its name's extension: PNG, JPEG, or empty for
// any other.
std::string PreviewFormat(const std::string& path);

// Decodes the picture, finds what the options leave to it, calculates and writes
// its files; what it says is in the outcome, printed by the reporting thread.
PictureOutcome RunPicture(const CliOptions& options, const CliJob& givenJob, PictureTask& task);

}  // namespace zs::cli
