#include "cli/CliBatch.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "base/StopRequest.h"
#include "cli/CliMapFind.h"
#include "cli/OutputPlan.h"
#include "decode/PictureDecode.h"
#include "output/NodeResults.h"
#include "output/ResultFile.h"
#include "output/ResultFormat.h"
#include "render/ResultPicture.h"
#include "settings/ConfigFile.h"

namespace zs::cli {

namespace {

int g_messageFd = STDERR_FILENO;  // set once at start, before any other thread
std::FILE* g_messages = stderr;

// The first Ctrl-C or SIGTERM stops the runs between values; a second one ends
// the program at once.
extern "C" void OnStopSignal(int signal) {
  const int savedErrno = errno;
  if (StopSignal() != 0) {
    static constexpr char kText[] = "zendrasolt-cli: stopped at once\n";
    [[maybe_unused]] const ssize_t n = ::write(g_messageFd, kText, sizeof kText - 1);
    ::_exit(signal == SIGTERM ? kTerminated : kInterrupted);
  }
  RequestStop(signal);
  errno = savedErrno;
}

void Error(const std::string& text) { std::fprintf(MessageStream(), "%s: %s\n", kProgram, text.c_str()); }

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

// The format of a preview file by its name's extension: PNG, JPEG, or empty for
// any other.
std::string PreviewFormat(const std::string& path) {
  std::string base = BaseName(path);
  for (char& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto endsWith = [&base](const std::string& tail) {
    return base.size() > tail.size() && base.compare(base.size() - tail.size(), tail.size(), tail) == 0;
  };
  if (endsWith(".png")) return "PNG";
  if (endsWith(".jpg") || endsWith(".jpeg")) return "JPEG";
  return {};
}

// Writes the preview as a result file is written: complete or not at all, and not
// over an existing file without --force. Returns the reason of a failure.
// `scale` is the picture's own: the job's, or the one picked from its legend.
// `marks` outline what was found in the picture.
std::string WritePreview(const std::string& path, const PictureBuffer& picture, const CliJob& job,
                         const ScaleSnapshot& scale, const PreviewMarks& marks, bool force, int threads) {
  const QImage image = RenderResultPreview(
      picture, ComputeNodeResults(job.params, picture, scale, job.matching, threads), scale, marks);
  // A directory of previews holds PNGs; a preview file is of its name's kind.
  const std::string format = PreviewFormat(path) == "JPEG" ? "JPEG" : "PNG";
  QByteArray png;
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, format.c_str(), format == "JPEG" ? 90 : -1))
    return "the " + format + " encoder failed";
  try {
    ResultFile file(path, force ? IfExists::Replace : IfExists::Refuse);
    file.Write(std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
    file.Commit();
  } catch (const ResultExistsError&) {
    return "it exists; use --force to replace it";
  } catch (const ResultFileError& e) {
    return e.what();
  }
  return {};
}

std::string FormatDuration(double seconds) {
  const long total = static_cast<long>(seconds + 0.5);
  char text[32];
  if (total >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  return text;
}

// One picture's progress, written by its run and read by the reporting thread.
struct Progress {
  std::atomic<std::int64_t> done{0};
  std::atomic<std::int64_t> total{0};
};

class ProgressObserver : public RunObserver {
 public:
  explicit ProgressObserver(Progress& progress) : progress_(progress) {}
  bool ValueWritten(std::int64_t index, std::int64_t total) override {
    progress_.total.store(total, std::memory_order_relaxed);
    progress_.done.store(index + 1, std::memory_order_relaxed);
    return StopSignal() != 0;
  }

 private:
  Progress& progress_;
};

// The progress line on a terminal: "k/n name [####....]  42%  0:03 left".
class ProgressLine {
 public:
  void Start(std::string name) {
    name_ = std::move(name);
    start_ = Clock::now();
  }

  void Draw(std::int64_t done, std::int64_t total) {
    if (total <= 0) return;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    int columns = 80;
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) columns = size.ws_col;
    const int percent = static_cast<int>(done * 100 / total);
    // The estimate waits for enough progress to mean something.
    const bool estimable = done > 0 && (elapsed >= 0.5 || done * 100 >= total);
    const std::string left =
        done >= total ? "done"
        : estimable   ? FormatDuration(elapsed * static_cast<double>(total - done) / done) + " left"
                      : "--:-- left";
    char tail[64];
    std::snprintf(tail, sizeof tail, "] %3d%%  %s", percent, left.c_str());
    std::string name = name_;
    const int width = std::clamp(columns - 1 - static_cast<int>(std::strlen(tail)) - 2 - 20, 10, 40);
    const int room = columns - 1 - width - static_cast<int>(std::strlen(tail)) - 2;
    if (room < 4)
      name.clear();
    else if (static_cast<int>(name.size()) > room)
      name = "..." + name.substr(name.size() - (room - 3));
    const int filled = static_cast<int>(done * width / total);
    const std::string line = "\r" + name + (name.empty() ? "[" : " [") + std::string(filled, '#') +
                             std::string(width - filled, '.') + tail + "\x1b[K";
    std::fputs(line.c_str(), MessageStream());
    std::fflush(MessageStream());
    drawn_ = true;
  }

  void Finish() {
    if (drawn_) std::fputs("\n", MessageStream());
    drawn_ = false;
  }

 private:
  using Clock = std::chrono::steady_clock;
  std::string name_;
  Clock::time_point start_ = Clock::now();
  bool drawn_ = false;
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
  int threads = 1;
  Progress progress;
  std::promise<PictureOutcome> outcome;
  // Set by its worker: the picture is being run, and within that, decoded.
  std::atomic<bool> running{false};
  std::atomic<bool> decoding{false};
};

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A result that exists: with --skip-existing the picture is done, else an error.
PictureOutcome ExistingResult(const CliOptions& options, const std::string& target) {
  PictureOutcome r;
  if (options.skipExisting) {
    r.skipped = true;
  } else {
    r.status = kBadUsage;
    r.error = "\"" + target + "\" exists; use --force to replace it";
  }
  return r;
}

// Made-up numbers that the user should hear of.
void WarnOfTheSetUp(const CliJob& job, const PictureBuffer& picture, PictureOutcome& r) {
  try {
    if (!AnyNodeInPicture(MakeRunGeometry(job.params, job.output), picture.Width(), picture.Height()))
      r.warnings.push_back("every node lies outside the picture: they all read white");
  } catch (const CalculationError&) {  // the run itself reports it
  }
}

PreviewMarks MarksOf(const SetUp& setUp) {
  PreviewMarks marks;
  if (setUp.fieldFound) marks.field = setUp.field;
  if (setUp.bar) marks.barLine = std::array{setUp.bar->from, setUp.bar->to};
  return marks;
}

// Without --force: the picture's files that exist already, as its outcome, or nothing.
std::optional<PictureOutcome> ExistingFiles(const CliOptions& options, const PictureTask& task) {
  if (options.force) return std::nullopt;
  if (task.target != "-" && IsFile(task.target)) return ExistingResult(options, task.target);
  for (const std::string& other : {task.quality, task.preview}) {
    if (other.empty() || !IsFile(other)) continue;
    PictureOutcome r;
    r.status = kBadUsage;
    r.error = "\"" + other + "\" exists; use --force to replace it";
    return r;
  }
  return std::nullopt;
}

PictureOutcome RunPicture(const CliOptions& options, const CliJob& givenJob, PictureTask& task) {
  if (auto existing = ExistingFiles(options, task)) return *existing;
  PictureOutcome r;
  if (StopSignal() != 0) {
    r.stopped = true;
    return r;
  }
  PictureBuffer buffer;
  try {
    task.decoding = true;
    buffer = LoadPicture(task.picture, task.threads);
    task.decoding = false;
  } catch (const std::exception& e) {
    task.decoding = false;
    r.status = kBadUsage;
    r.error = e.what();
    return r;
  }
  if (StopSignal() != 0) {
    r.stopped = true;
    return r;
  }
  const SetUpReport setUp = FindSetUp(buffer, options, givenJob);
  CliJob job = givenJob;
  SetField(job.params, setUp.setUp.field);
  // A field given or found is warned of, also when the legend is refused.
  const SetUpStepReport* refused = setUp.Refusal();
  if (!refused || refused->step > SetUpStep::kBar) WarnOfTheSetUp(job, buffer, r);
  if (refused) {
    r.status = kBadUsage;
    r.error = task.picture + ": " + RefusalText(setUp, options);
    return r;
  }
  const ScaleSnapshot& scale = setUp.setUp.scale;
  // "picked 24 legend colours" on the progress line, or what was read beside it
  const std::string pickedText = PickSummary(setUp.setUp);
  ProgressObserver observer(task.progress);
  try {
    ResultFile file(task.target, options.force ? IfExists::Replace : IfExists::Refuse);
    std::optional<ResultFile> quality;
    if (!task.quality.empty())
      quality.emplace(task.quality, options.force ? IfExists::Replace : IfExists::Refuse);
    // The program's own matching gives every pixel a value; the share of those far
    // from every scale colour says how far to trust it.
    FarPixelCount far;
    const RunOutcome outcome = RunCalculationParallel(job.params, buffer, scale, job.output, job.matching,
                                                      task.threads, file, quality ? &*quality : nullptr,
                                                      observer, job.matching.Accurate() ? nullptr : &far);
    if (outcome == RunOutcome::Stopped) {
      file.Discard();
      if (quality) quality->Discard();
      r.stopped = true;
      return r;
    }
    // A result and its quality file are put in place together, so that concurrent
    // runs never leave one run's result beside another's quality file.
    if (quality)
      ResultFile::CommitTogether({&file, &*quality});
    else
      file.Commit();
    r.success = task.picture + " -> " + task.target + ": Results are successfully saved to the file";
    if (!job.matching.Accurate())
      r.farNote = FarPixelsNote(far, "--match ciede2000 --tolerance 5 leaves them out.");
    if (const std::string found = FoundSummary(setUp.setUp); !found.empty()) r.success += "; " + found;
    if (!pickedText.empty()) r.success += "; " + pickedText;
  } catch (const ResultExistsError& e) {  // it appeared while the result was calculated
    PictureOutcome existing = ExistingResult(options, e.Path());
    existing.warnings = r.warnings;
    return existing;
  } catch (const std::exception& e) {
    r.status = kCalculationFailed;
    r.error = task.picture + ": Calculation is aborted by error: " + e.what();
    return r;
  }
  // The result stands whatever happens to its preview.
  if (!task.preview.empty()) {
    std::string why;
    try {
      why = WritePreview(task.preview, buffer, job, scale, MarksOf(setUp.setUp), options.force, task.threads);
    } catch (const std::exception& e) {
      why = e.what();
    }
    if (!why.empty()) {
      r.status = kBadUsage;
      r.error = task.picture + ": cannot write the preview \"" + task.preview + "\": " + why;
    } else {
      r.success += "; preview " + task.preview;
    }
  }
  return r;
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

std::string StopText() {
  return StopSignal() == SIGTERM ? "Calculation is terminated" : "Calculation is aborted by the user";
}

// Where each picture's result, quality file and preview go. Checked before any
// picture runs (CheckOutputs): the output directory is made, no two files of the
// batch are one, none replaces an input, and each can be made where it goes.
struct BatchPlaces {
  std::vector<PictureOutputs> outputs;
  std::vector<std::string> notes;  // said once, before the pictures' messages
};

BatchPlaces PlanPlaces(const CliOptions& options, const CliJob& job) {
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

// A task per picture. With --skip-existing a picture whose result exists is done
// at once, and the threads go to the others: up to `jobs` pictures at once, and
// the threads to the calculation when there are fewer pictures than jobs.
std::vector<std::unique_ptr<PictureTask>> MakeTasks(const CliOptions& options, const BatchPlaces& places) {
  std::vector<std::unique_ptr<PictureTask>> tasks;
  std::size_t toRun = 0;
  for (std::size_t i = 0; i < options.pictures.size(); ++i) {
    auto task = std::make_unique<PictureTask>();
    task->picture = options.pictures[i];
    task->target = places.outputs[i].result;
    task->quality = places.outputs[i].quality;
    task->preview = places.outputs[i].preview;
    task->skipped = options.skipExisting && task->target != "-" && IsFile(task->target);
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
            BatchTally& tally) {
  for (const std::string& warning : r.warnings) Warn(task.picture + ": " + warning);
  if (r.skipped) {
    ++tally.skipped;
    if (!options.quiet)
      std::fprintf(MessageStream(), "%s -> %s: skipped, the result exists\n", task.picture.c_str(),
                   task.target.c_str());
    return;
  }
  if (!r.error.empty()) {
    ++tally.failed;
    Error(r.error);
  } else {
    ++tally.written;
  }
  if (log && !r.success.empty()) std::fprintf(MessageStream(), "%s\n", r.success.c_str());
  if (!options.quiet && !r.farNote.empty())
    std::fprintf(MessageStream(), "%s: %s: %s\n", kProgram, task.picture.c_str(), r.farNote.c_str());
}

}  // namespace

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A result past `ulimit -f` fails its write with EFBIG, reported, instead of
  // killing the process with its temporary file left behind.
  std::signal(SIGXFSZ, SIG_IGN);
}

void OpenMessageStream() {
  const int fd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return;  // no standard error: the messages go where stderr goes
  std::FILE* stream = ::fdopen(fd, "w");
  if (stream == nullptr) {
    ::close(fd);
    return;
  }
  std::setvbuf(stream, nullptr, _IOLBF, 0);
  g_messageFd = fd;
  g_messages = stream;
}

std::FILE* MessageStream() { return g_messages; }

int StopExitCode() { return StopSignal() == SIGTERM ? kTerminated : kInterrupted; }

void SilenceQtMessages() {
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg)
      std::fprintf(MessageStream(), "%s: %s\n", kProgram, message.toLocal8Bit().constData());
  });
}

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

  const bool terminal = ::isatty(STDERR_FILENO) != 0;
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
