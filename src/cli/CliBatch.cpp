#include "cli/CliBatch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "base/StopRequest.h"
#include "cli/CliMessages.h"
#include "cli/CliPictureRun.h"
#include "cli/CliReport.h"
#include "cli/OutputPlan.h"
#include "output/ResultFile.h"
#include "output/ResultFormat.h"

namespace zs::cli {

namespace {

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The picture's file name without its extension.
std::string Stem(const std::string& picture) {
  const std::string base = BaseName(picture);
  const auto dot = base.find_last_of('.');
  return (dot == std::string::npos || dot == 0) ? base : base.substr(0, dot);
}

// The picture's name with its extension replaced by the result format's (.txt).
std::string ResultName(const std::string& picture, std::string_view extension) {
  const std::string dir = picture.substr(0, picture.size() - BaseName(picture).size());
  return dir + Stem(picture) + std::string(extension);
}

std::string ResultPath(const CliOptions& o, const std::string& picture, std::string_view extension) {
  if (o.output) return *o.output;
  const std::string beside = ResultName(picture, extension);
  if (!o.outputDir) return beside;
  std::string dir = *o.outputDir;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + BaseName(beside);
}

// --preview names a directory when it ends in '/', is one, or serves several pictures.
bool PreviewIsDirectory(const CliOptions& o) {
  std::error_code error;
  return o.preview && (o.preview->back() == '/' || std::filesystem::is_directory(*o.preview, error) ||
                       o.pictures.size() > 1);
}

std::string PreviewPath(const CliOptions& o, const std::string& picture) {
  if (!o.preview) return {};
  if (!PreviewIsDirectory(o)) return *o.preview;
  std::string dir = *o.preview;
  if (dir.back() != '/') dir += '/';
  return dir + Stem(picture) + ".preview.png";
}

// The system's reason as a message's part: "Permission denied" -> "permission denied".
std::string Lowered(std::string reason) {
  if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  return reason;
}

void MakeOutputDirectory(const std::string& dir) {
  std::error_code error;
  if (dir.empty()) throw UsageError("cannot make the directory \"\": " + Lowered(std::strerror(ENOENT)));
  std::filesystem::create_directories(dir, error);
  // The first failure's reason is kept: a second call would overwrite it.
  std::error_code checking;
  if (!error && std::filesystem::is_directory(dir, checking)) return;
  // "file/" does not exist for the system; "file" does.
  std::string bare = dir;
  while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
  if (std::filesystem::exists(bare, checking) && !std::filesystem::is_directory(bare, checking))
    throw UsageError("not a directory: " + dir);
  throw UsageError("cannot make the directory \"" + dir +
                   "\": " + Lowered(error ? error.message() : "not a directory"));
}

// Before any picture runs: the previews' directory exists (made when missing) and
// may be written.
void CheckPreviewPlace(const CliOptions& options) {
  if (!options.preview) return;
  std::string dir;
  std::error_code error;
  // Several pictures and the name of one picture file that is not there yet: a
  // mistake, not a directory to make.
  if (options.pictures.size() > 1 && options.preview->back() != '/' &&
      !std::filesystem::exists(*options.preview, error) && !PreviewFormat(*options.preview).empty())
    throw UsageError("--preview \"" + *options.preview + "\" names one picture, and " +
                     std::to_string(options.pictures.size()) +
                     " pictures are given: name a directory (ending in /) for their previews");
  if (!PreviewIsDirectory(options) && PreviewFormat(*options.preview).empty())
    throw UsageError("--preview \"" + *options.preview + "\": the name must end in .png, .jpg or .jpeg");
  if (PreviewIsDirectory(options)) {
    dir = *options.preview;
    struct stat st {};
    if (options.pictures.size() > 1 && ::stat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
      throw UsageError("--preview names a directory when several pictures are given; \"" + dir +
                       "\" is a file");
    MakeOutputDirectory(dir);
  } else {
    const std::string base = BaseName(*options.preview);
    dir = options.preview->substr(0, options.preview->size() - base.size());
    if (dir.empty()) dir = ".";
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      throw UsageError("cannot write the preview \"" + *options.preview + "\": no directory \"" + dir + "\"");
  }
  if (::access(dir.c_str(), W_OK | X_OK) != 0)
    throw UsageError((PreviewIsDirectory(options) ? "cannot write the previews to \"" + dir
                                                  : "cannot write the preview \"" + *options.preview) +
                     "\": " + std::strerror(errno));
}

// Where each picture's result, quality file and preview go. Checked before any
// picture runs (CheckOutputs): the output directory is made, no two files of the
// batch are one, none replaces an input, and each can be made where it goes.
struct BatchPlaces {
  std::vector<PictureOutputs> outputs;
  std::vector<std::string> notes;  // said once, before the pictures' messages
};

BatchPlaces PlanPlaces(const CliOptions& options, const CliJob& job) {
  CheckPicturesApart(options);
  if (options.outputDir) MakeOutputDirectory(*options.outputDir);
  CheckPreviewPlace(options);
  BatchPlaces places;
  // Without accurate matching only --quality writes one (the far pixels' shares).
  const bool writesQuality = job.matching.qualityFile && (job.matching.Accurate() || options.quality);
  for (const std::string& picture : options.pictures) {
    PictureOutputs o;
    o.picture = picture;
    o.result = ResultPath(options, picture, ResultFormatOf(job.output).Extension());
    if (writesQuality && o.result != "-") o.quality = QualityFilePath(o.result, ResultFormatOf(job.output));
    o.preview = PreviewPath(options, picture);
    places.outputs.push_back(std::move(o));
  }
  places.notes = CheckOutputs(options, places.outputs);
  return places;
}

// A task per picture. With --skip-existing a picture whose result exists (with the
// quality file and preview asked for) is done at once, and the threads go to the
// others: up to `jobs` pictures at once, and the threads to the calculation when
// there are fewer pictures than jobs.
std::vector<std::unique_ptr<PictureTask>> MakeTasks(const CliOptions& options, const BatchPlaces& places) {
  std::vector<std::unique_ptr<PictureTask>> tasks;
  std::size_t toRun = 0;
  for (std::size_t i = 0; i < options.pictures.size(); ++i) {
    auto task = std::make_unique<PictureTask>();
    task->picture = options.pictures[i];
    task->target = places.outputs[i].result;
    task->quality = places.outputs[i].quality;
    task->preview = places.outputs[i].preview;
    if (options.skipExisting && Exists(task->target)) {
      const bool whole = (task->quality.empty() || Exists(task->quality)) &&
                         (task->preview.empty() || IsWrittenInPlace(task->preview) || Exists(task->preview));
      task->skipped = whole;
      task->redo = !whole;
    }
    if (!task->skipped) ++toRun;
    tasks.push_back(std::move(task));
  }
  const int parallel =
      static_cast<int>(std::clamp<std::size_t>(toRun, 1, static_cast<std::size_t>(options.jobs)));
  int slot = 0;
  for (auto& task : tasks) {
    if (task->skipped) continue;
    task->threads = options.jobs / parallel + (slot < options.jobs % parallel ? 1 : 0);
    slot = (slot + 1) % parallel;
  }
  return tasks;
}

// Waits for a picture's outcome. A decoder cannot be stopped inside: after a stop,
// once every picture still running is being decoded (none of them has a file
// open), the program ends at once instead of waiting for the decoders.
void AwaitOutcome(const std::vector<std::unique_ptr<PictureTask>>& tasks,
                  std::future<PictureOutcome>& outcome) {
  while (outcome.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    if (StopSignal() == 0) continue;
    const PictureTask* decoding = nullptr;
    bool other = false;
    for (const auto& t : tasks) {
      if (!t->running) continue;
      if (t->decoding)
        decoding = t.get();
      else
        other = true;
    }
    if (decoding == nullptr || other) continue;
    Error(decoding->picture + ": " + StopText());
    std::fflush(MessageStream());
    std::_Exit(StopExitCode());
  }
}

}  // namespace

int RunBatch(const CliOptions& options, const CliJob& job) {
  const BatchPlaces places = PlanPlaces(options, job);
  for (const std::string& note : places.notes)
    if (!options.quiet) Error(note);
  const std::vector<std::unique_ptr<PictureTask>> tasks = MakeTasks(options, places);
  const std::size_t count = tasks.size();

  std::vector<std::future<PictureOutcome>> outcomes;
  for (const auto& task : tasks) {
    outcomes.push_back(task->outcome.get_future());
    if (task->skipped) {
      PictureOutcome skipped;
      skipped.skipped = true;
      task->outcome.set_value(skipped);
    }
  }
  // Up to `jobs` workers take the pictures in order. Plain threads rather than a
  // QThreadPool: the hand-over then goes through the standard library, which the
  // ThreadSanitizer build sees (Qt's own locks are not instrumented there).
  std::atomic<std::size_t> next{0};
  std::vector<std::jthread> workers;
  const int parallel = std::min(static_cast<int>(count), options.jobs);
  for (int k = 0; k < parallel; ++k)
    workers.emplace_back([&options, &job, &tasks, &next] {
      for (std::size_t i; (i = next.fetch_add(1)) < tasks.size();) {
        PictureTask& t = *tasks[i];
        if (t.skipped) continue;
        try {
          t.running = true;
          t.outcome.set_value(RunPicture(options, job, t));
          t.running = false;
        } catch (...) {
          t.running = false;
          t.outcome.set_exception(std::current_exception());
        }
      }
    });

  const bool terminal = ::isatty(::fileno(MessageStream())) != 0;
  const bool showProgress = !options.quiet && terminal;
  const bool log = !options.quiet && (terminal || count > 1);
  int status = kOk;
  bool stopped = false;
  std::string stoppedPicture;
  BatchTally tally;
  ProgressLine line;
  for (std::size_t i = 0; i < count; ++i) {
    PictureTask& task = *tasks[i];
    if (showProgress && !task.skipped) {
      line.Start(count > 1 ? std::to_string(i + 1) + "/" + std::to_string(count) + " " + task.picture
                           : task.picture);
      while (outcomes[i].wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        line.Draw(task.progress.done.load(std::memory_order_relaxed),
                  task.progress.total.load(std::memory_order_relaxed));
      if (task.progress.total.load() > 0) line.Draw(task.progress.done.load(), task.progress.total.load());
      line.Finish();
    }
    AwaitOutcome(tasks, outcomes[i]);
    const PictureOutcome r = outcomes[i].get();
    if (r.stopped) {
      if (!stopped) stoppedPicture = task.picture;
      stopped = true;
      continue;
    }
    Report(options, task, r, log, tally);
    status = std::max(status, r.status);
  }
  workers.clear();  // joins
  if (count > 1 && !options.quiet) std::fprintf(MessageStream(), "%s\n", tally.Line().c_str());
  if (stopped || StopSignal() != 0) {
    Error((stoppedPicture.empty() ? "" : stoppedPicture + ": ") + StopText());
    return StopExitCode();
  }
  return status;
}

}  // namespace zs::cli
