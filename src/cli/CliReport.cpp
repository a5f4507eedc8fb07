/*
 * Draws one picture's progress bar on a terminal row and prints finished pictures' lines, counting
 * them in a tally. A bar is begun with Start, redrawn in place by Draw and closed by Finish, so
 * that later text begins on its own row. Report takes the outcome that RunPicture filled in and
 * turns it into messages and one count.
 */
#include "cli/CliReport.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "base/StopRequest.h"
#include "cli/CliMessages.h"

namespace zs::cli {

namespace {

std::string FormatDuration(double seconds) {
  // Rounds to the nearest second before splitting, so 59.6 gives "1:00", not "0:60".
  const long total = static_cast<long>(seconds + 0.5);
  char text[32];
  if (total >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  return text;
}

}  // namespace

void ProgressLine::Start(std::string name) {
  name_ = std::move(name);
  start_ = Clock::now();
}

void ProgressLine::Draw(std::int64_t done, std::int64_t total) {
  if (total <= 0) return;
  const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
  int columns = 80;
  // The terminal the messages go to: descriptor 2 may be a decoder's for a moment.
  winsize size{};
  if (::ioctl(::fileno(MessageStream()), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) columns = size.ws_col;
  const int percent = static_cast<int>(done * 100 / total);
  // The estimate waits for enough progress to mean something.
  const bool estimable = done > 0 && (elapsed >= 0.5 || done * 100 >= total);
  const std::string left = done >= total ? "done"
                           : estimable
                               ? FormatDuration(elapsed * static_cast<double>(total - done) / done) + " left"
                               : "--:-- left";
  char tail[64];
  std::snprintf(tail, sizeof tail, "] %3d%%  %s", percent, left.c_str());
  std::string name = name_;
  const int width = std::clamp(columns - 1 - static_cast<int>(std::strlen(tail)) - 2 - 20, 10, 40);
  // One column stays free so that the row never wraps and "\r" returns to its start. With 80
  // columns and a 17-character tail, the bar gets 40 and the name 20.
  const int room = columns - 1 - width - static_cast<int>(std::strlen(tail)) - 2;
  if (room < 4)
    name.clear();
  else if (static_cast<int>(name.size()) > room)
    name = "..." + name.substr(name.size() - (room - 3));
  const int filled = static_cast<int>(done * width / total);
  // The closing escape erases what a longer earlier line left behind.
  const std::string line = "\r" + name + (name.empty() ? "[" : " [") + std::string(filled, '#') +
                           std::string(width - filled, '.') + tail + "\x1b[K";
  std::fputs(line.c_str(), MessageStream());
  std::fflush(MessageStream());
  drawn_ = true;
}

void ProgressLine::Finish() {
  if (drawn_) std::fputs("\n", MessageStream());
  drawn_ = false;
}

void Report(const CliOptions& options, const PictureTask& task, const PictureOutcome& r, bool log,
            BatchTally& tally) {
  for (const std::string& warning : r.warnings) Warn(task.picture + ": " + warning);
  if (r.skipped) {
    ++tally.skipped;
    if (!options.quiet)
      std::fprintf(MessageStream(), "%s -> %s: skipped, the result exists\n", task.picture.c_str(),
                   task.target.c_str());
    return;
  }
  // A failed preview sets both error and success: the picture counts as failed, yet its success
  // line can still be printed.
  if (!r.error.empty()) {
    ++tally.failed;
    Error(r.error);
  } else {
    ++tally.written;
  }
  if (log && !r.success.empty()) std::fprintf(MessageStream(), "%s\n", r.success.c_str());
  if (!options.quiet && !r.farNote.empty()) Error(task.picture + ": " + r.farNote);
}

std::string StopText() {
  return StopSignal() == SIGTERM ? "Calculation is terminated" : "Calculation is aborted by the user";
}

}  // namespace zs::cli
