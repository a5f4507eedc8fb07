/*
 * Turns the command line's options into a request for RunSetUp, which settles a picture's field,
 * legend and axes, and turns its report into text or job settings. LegendRequest lays the common
 * ground, and each caller then narrows or extends the request before running it. FindSetUp,
 * TakeAxes and AxesColumnNames serve a job that has a configuration; PrintFields, PrintAxes and
 * PrintLegends work from the options alone, picture by picture. Their results go to stdout and
 * their messages to MessageStream(), so the results can be piped. A refused or unreadable picture
 * sets the exit status and the loop goes on, while a stop ends it.
 */
#include "cli/CliMapFind.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <vector>

#include "cli/CliBatch.h"
#include "cli/CliMessages.h"
#include "decode/PictureDecode.h"
#include "legend/ScaleFill.h"
#include "ocr/AxesOcr.h"
#include "ocr/LegendOcr.h"
#include "settings/ConfigFile.h"

namespace zs::cli {

namespace {

// What the options ask of the legend, for every kind of run.
SetUpRequest LegendRequest(const CliOptions& options, bool continuous) {
  SetUpRequest request;
  request.bar = continuous ? LegendBar::kContinuous : LegendBar::kDetect;
  // An automatic pick wins over a given line; with neither, the request keeps its default legend.
  if (options.pickLegendAuto) {
    request.legend = LegendLine::kFound;
  } else if (options.pickLegend) {
    const auto& l = *options.pickLegend;
    request.legend = LegendLine::kGiven;
    // The four numbers are two x,y pairs: 10,20,10,300 is the line from (10,20) to (10,300).
    request.line = {PixelPoint{l[0], l[1]}, PixelPoint{l[2], l[3]}};
  }
  if (options.readLegendValues) request.readNumbers = ReadLegendValues;
  if (options.readAxes)
    request.readAxes = [](const PictureBuffer& picture, const FieldRect& field,
                          const std::optional<FieldRect>& bar) { return ReadAxes(picture, field, bar); };
  // The values are worked out in a callback because the bar's two ends can be spread over the
  // entries only once the pick has told how many colours there are. Bar ends win over fill values
  // when both are given. Both are captured by copy, so the request does not depend on the options'
  // lifetime.
  request.fill = [fill = options.fillValues, ends = options.barRange](const LegendPickResult& pick) {
    return ends ? std::optional(
                      EntriesOfBarEnds(*ends, static_cast<int>(pick.colours.size()), pick.continuous))
                : fill;
  };
  return request;
}

// The option whose step refused, as the user gave it.
std::string StepOption(SetUpStep step, const CliOptions& o) {
  const std::string pick = o.pickLegendAuto ? "--pick-legend auto" : "--pick-legend";
  switch (step) {
    case SetUpStep::kField:
      return "--field auto";
    case SetUpStep::kBar:
    case SetUpStep::kBands:
      return pick;
    case SetUpStep::kNumbers:
      return o.readLegendValues ? "--read-legend-values" : pick;
    case SetUpStep::kAxes:
      return o.axesOption;
    // The final check weighs the parts against each other, so it has no single option: the code
    // below names those that were found automatically, for example "--field auto --pick-legend
    // auto". A field that was not given counts as found.
    case SetUpStep::kCheck:
      break;
  }
  std::string found;
  if (o.fieldAuto || !o.field) found = "--field auto";
  if (o.pickLegendAuto) found += (found.empty() ? "" : " ") + pick;
  return found;
}

// What settles a refusal, where an option does.
std::string Advice(const SetUpReport& report, const CliOptions& o) {
  // Dereferenced untested: call this only for a report that has a refusal, as RefusalText makes
  // sure of.
  const SetUpStepReport& refused = *report.Refusal();
  if (refused.step == SetUpStep::kNumbers)
    return (o.readLegendValues ? "; " : ": ") +
           std::string(
               "give --fill-values FIRST,LAST (the first and last entries' values) or --bar-range "
               "LOW,HIGH (the values printed at the bar's two ends)");
  if (refused.step == SetUpStep::kCheck) return " (" + FoundSummary(report.setUp) + ")";
  return {};
}

// The set-up of a printing run, which reads no configuration: the field is found
// unless --field gives it. Without a field and with the legend's line given, the
// field is not needed and not looked for.
SetUpReport PrintingSetUp(const PictureBuffer& picture, const CliOptions& options, bool readNumbers) {
  SetUpRequest request = LegendRequest(options, options.continuous);
  // LegendRequest may have set the number reader from the options; the caller's choice overrides
  // it here.
  if (!readNumbers) request.readNumbers = nullptr;
  if (options.printLegend) request.readAxes = nullptr;  // --print-legend prints no axes
  request.runs = false;
  request.field = options.field;
  // A default rectangle fills the field so that RunSetUp does not search for one. PrintFields
  // clears the given line beforehand, so its field is still looked for.
  if (!request.field && request.legend == LegendLine::kGiven) request.field = FieldRect{};
  return RunSetUp(picture, request);
}

// An axis's value as --print-field prints it: 7 significant digits, the float's
// precision, written plainly where that is short ("1000", "-1.5", "2.5e-05").
std::string PlateText(double value) {
  // Ample for 7 significant digits with sign, point and exponent, which is why the conversion's
  // error code is not looked at. 1234567.8 gives "1234568", 12345678 gives "1.234568e+07".
  char buf[32];
  // to_chars is independent of the C locale, which Qt sets from the environment.
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 7);
  // to_chars writes no terminating zero, so the end pointer sets the length.
  return std::string(buf, res.ptr);
}

// The axes' values at the field's edges as --print-field and --print-axes print
// them: "XMIN,XMAX,YMIN,YMAX" (a cylinder's four likewise) and a line end.
void PrintAxesLine(const AxesValues& axes) {
  std::printf("%s,%s,%s,%s\n", PlateText(axes.x.start).c_str(), PlateText(axes.x.end).c_str(),
              PlateText(axes.y.start).c_str(), PlateText(axes.y.end).c_str());
}

// A picture's line on the program's message stream.
void Tell(const std::string& picture, const std::string& text) {
  std::fprintf(MessageStream(), "%s: %s: %s\n", kProgram, picture.c_str(), text.c_str());
}

}  // namespace

SetUpReport FindSetUp(const PictureBuffer& picture, const CliOptions& options, const CliJob& job) {
  SetUpRequest request = LegendRequest(options, job.matching.continuous);
  // Left unset for an automatic field, which makes the set-up search for it.
  if (!options.fieldAuto) request.field = job.params.field;
  request.scale = job.scale;
  // Any label style other than 0 is treated as a cylinder's, here and in AxesColumnNames.
  request.cylinder = job.output.LabelsStyle != 0;
  return RunSetUp(picture, request);
}

// Copies the axes found into the output options and returns the line that reports them; without
// axes the options stay untouched and the text is empty.
std::string TakeAxes(const SetUp& setUp, TImgToFileOpt& output) {
  if (!setUp.axes) return {};
  TakeAxesInto(*setUp.axes, output);
  return "axes: " + AxesSummary(*setUp.axes);
}

// Titles for the columns of a one-column CSV with labels; an empty list means that there are none
// to give. Axes titled "t" and "U" give {"t", "U"}, but on a cylinder {"", "", "U"}: there the x
// title is not used, and a missing y title gives an empty list.
std::vector<std::string> AxesColumnNames(const SetUp& setUp, const TImgToFileOpt& output) {
  if (!setUp.axes || output.Format != ResultFormatKind::Csv || !output.InOneCol || !output.LabelsEnable)
    return {};
  const AxesValues& a = *setUp.axes;
  if (a.x.title.empty() && a.y.title.empty()) return {};
  if (output.LabelsStyle != 0)
    return a.y.title.empty() ? std::vector<std::string>{} : std::vector<std::string>{"", "", a.y.title};
  return {a.x.title, a.y.title};
}

// Joins option, reason and advice into one message, or returns an empty text when nothing was
// refused.
std::string RefusalText(const SetUpReport& report, const CliOptions& options) {
  const SetUpStepReport* refused = report.Refusal();
  if (!refused) return {};
  return StepOption(refused->step, options) + ": " + refused->reason + Advice(report, options);
}

int PrintFields(const CliOptions& options) {
  int status = kOk;
  // The bar's line is printed as found, or as given.
  CliOptions finding = options;
  // With the line cleared, the set-up does not pick along it; the original options still supply it
  // for printing and for the refusal's wording.
  if (options.pickLegend) finding.pickLegend.reset();
  for (const std::string& picture : options.pictures) {
    if (SayStopped()) break;
    try {
      const PictureBuffer buffer = LoadPicture(picture, options.jobs);
      const SetUpReport report = PrintingSetUp(buffer, finding, false);
      // Asked again after the set-up, so that a stop during it is not reported as a refusal and no
      // partial result is printed.
      if (SayStopped()) break;
      if (!report.ok) {
        Tell(picture, RefusalText(report, options));
        status = kBadUsage;
        continue;
      }
      if (options.pictures.size() > 1) std::printf("%s:\n", picture.c_str());
      std::printf("%s\n", EdgesText(report.setUp.field).c_str());
      if (report.setUp.line)
        std::printf("%s\n", LineText(*report.setUp.line).c_str());
      else if (options.pickLegend)
        std::printf("%s\n", LineText({PixelPoint{(*options.pickLegend)[0], (*options.pickLegend)[1]},
                                      PixelPoint{(*options.pickLegend)[2], (*options.pickLegend)[3]}})
                                .c_str());
      if (const auto& axes = report.setUp.axes) PrintAxesLine(*axes);
    } catch (const std::exception& e) {
      // An exception that arrives after a stop is not reported as the picture's failure.
      if (SayStopped()) break;
      std::fprintf(MessageStream(), "%s: %s\n", kProgram, e.what());
      status = kBadUsage;
    }
  }
  std::fflush(stdout);
  // A stop's exit code takes precedence over the status gathered so far.
  return SayStopped() ? StopExitCode() : status;
}

int PrintAxes(const CliOptions& options) {
  int status = kOk;
  bool cylinder = false;
  // Settled once before the loop, since it depends on the options alone: a usage error ends the
  // call before any picture is loaded.
  try {
    cylinder = CylinderLabels(options);
  } catch (const UsageError& e) {
    std::fprintf(MessageStream(), "%s: %s\n", kProgram, e.what());
    return kBadUsage;
  }
  // The legend is not picked: the axes step looks for the colour bar itself, so
  // that a bar whose bands are not read leaves the axes readable.
  CliOptions finding = options;
  finding.pickLegend.reset();
  finding.pickLegendAuto = false;
  for (const std::string& picture : options.pictures) {
    if (SayStopped()) break;
    try {
      const PictureBuffer buffer = LoadPicture(picture, options.jobs);
      SetUpRequest request = LegendRequest(finding, options.continuous);
      request.readNumbers = nullptr;
      request.runs = false;
      request.field = options.field;
      request.cylinder = cylinder;
      const SetUpReport report = RunSetUp(buffer, request);
      if (SayStopped()) break;
      if (!report.ok) {
        Tell(picture, RefusalText(report, options));
        status = kBadUsage;
        continue;
      }
      // Taken untested, so an accepted report must hold axes here; LegendRequest hands over the
      // axes reader only when options.readAxes is set.
      const AxesValues& axes = *report.setUp.axes;
      if (!options.quiet) Tell(picture, "axes: " + AxesSummary(axes));
      if (options.pictures.size() > 1) std::printf("%s:\n", picture.c_str());
      PrintAxesLine(axes);
    } catch (const std::exception& e) {
      if (SayStopped()) break;
      std::fprintf(MessageStream(), "%s: %s\n", kProgram, e.what());
      status = kBadUsage;
    }
  }
  std::fflush(stdout);
  return SayStopped() ? StopExitCode() : status;
}

int PrintLegends(const CliOptions& options) {
  int status = kOk;
  for (const std::string& picture : options.pictures) {
    if (SayStopped()) break;
    try {
      const PictureBuffer buffer = LoadPicture(picture, options.jobs);
      const SetUpReport report = PrintingSetUp(buffer, options, options.readLegendValues);
      if (SayStopped()) break;
      if (!report.ok) {
        Tell(picture, RefusalText(report, options));
        status = kBadUsage;
        continue;
      }
      const SetUp& setUp = report.setUp;
      const std::vector<TColor>& colours = setUp.pick->colours;
      if (setUp.numbers && !options.quiet) Tell(picture, PickSummary(setUp));
      // Points into the report, which lives until the end of this picture's turn; null when no
      // numbers were read.
      const std::vector<double>* values = setUp.numbers ? &setUp.numbers->values : nullptr;
      if (options.pictures.size() > 1) std::printf("%s:\n", picture.c_str());
      if (options.printLegendCfg) {
        // Numbers read from the picture come first, then depths known from the options; with
        // neither, the section is written from the colours and a null pointer.
        const auto depths =
            values ? std::optional(*values) : KnownLegendDepths(options, colours, setUp.pick->continuous);
        std::fputs(ScaleSectionText(colours, depths ? &*depths : nullptr).c_str(), stdout);
      } else {
        std::fputs(LegendLines(colours, values).c_str(), stdout);
      }
    } catch (const std::exception& e) {
      if (SayStopped()) break;
      std::fprintf(MessageStream(), "%s: %s\n", kProgram, e.what());
      status = kBadUsage;
    }
  }
  std::fflush(stdout);
  return SayStopped() ? StopExitCode() : status;
}

}  // namespace zs::cli
