#include "cli/CliPictureRun.h"

#include <sys/stat.h>

#include <QBuffer>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>

#include "base/StopRequest.h"
#include "cli/CliMapFind.h"
#include "cli/CliMessages.h"
#include "decode/PictureDecode.h"
#include "legend/LegendPick.h"
#include "legend/LegendValues.h"
#include "ocr/LegendOcr.h"
#include "output/NodeResults.h"
#include "output/ResultFile.h"
#include "render/ResultPicture.h"
#include "settings/ConfigFile.h"

namespace zs::cli {

bool Exists(const std::string& path) {
  struct stat st {};
  return !path.empty() && !IsWrittenInPlace(path) && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string PreviewFormat(const std::string& path) {
  std::string base = path.substr(path.find_last_of('/') + 1);
  for (char& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto endsWith = [&base](const std::string& tail) {
    return base.size() > tail.size() && base.compare(base.size() - tail.size(), tail.size(), tail) == 0;
  };
  if (endsWith(".png")) return "PNG";
  if (endsWith(".jpg") || endsWith(".jpeg")) return "JPEG";
  return {};
}

namespace {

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

// Without --force: the picture's files that exist already, as its outcome, or nothing.
std::optional<PictureOutcome> ExistingFiles(const CliOptions& options, const PictureTask& task) {
  if (options.force || task.redo) return std::nullopt;
  if (Exists(task.target)) return ExistingResult(options, task.target);
  for (const std::string& other : {task.quality, task.preview}) {
    if (!Exists(other)) continue;
    PictureOutcome r;
    r.status = kBadUsage;
    r.error = "\"" + other + "\" exists; use --force to replace it";
    return r;
  }
  return std::nullopt;
}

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

// ---------------------------------------------------------------------------
// The picture's set-up: its field and legend found, its scale picked and its
// legend's numbers read; the run and --print-legend below share it.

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

}  // namespace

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
  job.params.field = setUp.setUp.field;
  // A field given or found is warned of, also when the legend is refused.
  const SetUpStepReport* refused = setUp.Refusal();
  if (!refused || refused->step > SetUpStep::kBar) WarnOfTheSetUp(job, buffer, r);
  if (refused) {
    r.status = kBadUsage;
    r.error = task.picture + ": " + RefusalText(setUp, options);
    return r;
  }
  const ScaleSnapshot& scale = setUp.setUp.scale;
  job.matching = RunMatchingFor(setUp.setUp, job.matching, options.noTolerance);
  const std::string axesText = TakeAxes(setUp.setUp, job.output);
  // "picked 24 legend colours" on the progress line, or what was read beside it
  const std::string pickedText = PickSummary(setUp.setUp);
  ProgressObserver observer(task.progress);
  // A picture run again replaces what it left; a file missing then is made only if
  // no one else made it meanwhile.
  auto replaces = [&](const std::string& path) { return options.force || (task.redo && Exists(path)); };
  try {
    ResultFile file(task.target, replaces(task.target) ? IfExists::Replace : IfExists::Refuse);
    std::optional<ResultFile> quality;
    if (!task.quality.empty())
      quality.emplace(task.quality, replaces(task.quality) ? IfExists::Replace : IfExists::Refuse);
    // The program's own matching gives every pixel a value; the share of those far
    // from every scale colour says how far to trust it.
    FarPixelCount far;
    // With --format csv the header names the axes' titles read.
    const std::vector<std::string> names = AxesColumnNames(setUp.setUp, job.output);
    std::optional<RenamedColumnsSink> titled, titledQuality;
    if (!names.empty()) titled.emplace(file, names);
    if (!names.empty() && quality) titledQuality.emplace(*quality, names);
    ResultSink& result = titled ? static_cast<ResultSink&>(*titled) : file;
    ResultSink* qualitySink = quality ? &*quality : nullptr;
    if (titledQuality) qualitySink = &*titledQuality;
    const RunOutcome outcome =
        RunCalculationParallel(job.params, buffer, scale, job.output, job.matching, task.threads, result,
                               qualitySink, observer, job.matching.Accurate() ? nullptr : &far);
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
    if (!axesText.empty()) r.success += "; " + axesText;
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
      why = WritePreview(task.preview, buffer, job, scale, MarksOf(setUp.setUp), replaces(task.preview),
                         task.threads);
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

}  // namespace zs::cli
