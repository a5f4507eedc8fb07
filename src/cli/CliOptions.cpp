#include "cli/CliOptions.h"

#include <sched.h>

#include <QCommandLineParser>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "base/FileIo.h"
#include "settings/ConfigFile.h"
#include "settings/IniFile.h"

namespace zs::cli {

namespace {

const char* const kDescription =
    "Calculates the thickness field of each picture, as the window's \"Calculate field...\" does,\n"
    "with the scale, grid, field and output options of the configuration file.";

const char* const kExitStatus =
    "\n"
    "Exit status: 0 every picture written; 1 a calculation failed; 2 bad usage, an\n"
    "unreadable picture or configuration, a legend that --pick-legend does not find,\n"
    "a result that exists without --force, or a preview that cannot be written;\n"
    "130 interrupted (Ctrl-C); 141 standard output closed by its reader (SIGPIPE);\n"
    "143 terminated (SIGTERM).\n";

// Arguments are taken byte for byte as Latin-1, so that option names parse as usual
// and every value turns back into the exact bytes the system gave: Qt's own
// decoding would replace bytes that are not valid UTF-8 in file names.
QStringList ByteArguments(int argc, char** argv) {
  QStringList args;
  for (int n = 0; n < argc; ++n) args << QString::fromLatin1(argv[n]);
  return args;
}

std::string Bytes(const QString& text) { return text.toLatin1().toStdString(); }

int ParseInt(const std::string& text, const std::string& option) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end)
    throw UsageError("invalid number \"" + text + "\" for " + option);
  return value;
}

template <std::size_t N>
std::array<int, N> ParseList(const std::string& text, char separator, const std::string& option) {
  std::array<int, N> values{};
  std::size_t start = 0;
  for (std::size_t i = 0; i < N; ++i) {
    const std::size_t end = text.find(separator, start);
    if ((end == std::string::npos) != (i + 1 == N))
      throw UsageError("invalid value \"" + text + "\" for " + option);
    values[i] =
        ParseInt(text.substr(start, end == std::string::npos ? std::string::npos : end - start), option);
    start = end + 1;
  }
  return values;
}

int AvailableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

void CheckRange(int value, IntRange range, const std::string& what) {
  if (value < range.min || value > range.max)
    throw UsageError(what + " " + std::to_string(value) + " is out of range: " + std::to_string(range.min) +
                     ".." + std::to_string(range.max));
}

// The configuration file's text. A missing default file is an error of its own:
// a run on default settings has an empty scale and gives nothing but zeros.
std::string ReadConfigText(const std::optional<std::string>& given) {
  const std::string path = given ? *given : kConfigFileName;
  std::string text;
  const int error = ReadFileText(path, text, IniFile::kMaxFileSize);
  if (error == 0) return text;
  if (error == ENOENT && !given)
    throw UsageError(std::string("no configuration file: ") + kConfigFileName +
                     " is not in the current directory; give one with -c FILE, or make one with the "
                     "window (zendrasolt saves it on exit)");
  throw UsageError("Cannot read the configuration file \"" + path +
                   "\": " + (error == EFBIG ? IniFile::TooLargeReason() : std::strerror(error)));
}

bool HasScale(const ScaleSnapshot& scale) {
  const TColor first = scale.colours[0] & 0xFFFFFF;
  return std::any_of(scale.colours.begin(), scale.colours.end(),
                     [first](TColor c) { return (c & 0xFFFFFF) != first; });
}

}  // namespace

std::optional<CliOptions> ParseArguments(int argc, char** argv) {
  QCommandLineParser parser;
  parser.setApplicationDescription(kDescription);
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
  const QCommandLineOption config({"c", "config"},
                                  "Configuration file (default: Zendrasolt.cfg in the current directory). "
                                  "Never written.",
                                  "FILE");
  const QCommandLineOption output({"o", "output"}, "Result file of a single picture; - for standard output.",
                                  "FILE");
  const QCommandLineOption outputDir("output-dir",
                                     "Directory of the result files, made when missing (default: beside each "
                                     "picture); each is named after its picture, with .txt.",
                                     "DIR");
  const QCommandLineOption preview("preview",
                                   "Also write a picture of each result for checking by eye: the picture, "
                                   "every node's square in the colour "
                                   "of its value (nodes without data hatched) and the scale as a legend. A "
                                   "single picture writes FILE; with "
                                   "several pictures, or when FILE ends in / or is a directory, FILE is a "
                                   "directory (made when missing) of "
                                   "NAME.preview.png files.",
                                   "FILE");
  const QCommandLineOption force("force", "Replace existing result files.");
  const QCommandLineOption jobs({"j", "jobs"}, "Threads (default: all cores); several pictures run at once.",
                                "N");
  const QCommandLineOption grid("grid", "Grid cells across and down (1..10000 each).", "WxH");
  const QCommandLineOption nodeSize("node-size", "Node size in pixels (1..100).", "N");
  const QCommandLineOption field("field", "Field edges in pixels, inclusive (L, T 0..10000; R, B 1..10000).",
                                 "L,T,R,B");
  const QCommandLineOption match("match",
                                 "Nearest scale colour by rgb (the program's own rule) or ciede2000 "
                                 "(perceptual); overrides the configuration's [Matching] section, as the "
                                 "next five options do.",
                                 "METHOD");
  const QCommandLineOption tolerance("tolerance",
                                     "Leave out pixels farther than DE (CIEDE2000) from the scale: isolines, "
                                     "text, background.",
                                     "DE");
  const QCommandLineOption noTolerance("no-tolerance", "Keep every pixel.");
  const QCommandLineOption continuous("continuous",
                                      "The scale samples a continuous colour map: values are interpolated "
                                      "between entries.");
  const QCommandLineOption noData("no-data", "Text of a node whose pixels are all left out (default NaN).",
                                  "TEXT");
  const QCommandLineOption quality("quality",
                                   "With accurate matching, also write NAME.quality.txt beside each result: "
                                   "per node the share of pixels left out (%) and the spread of the rest.");
  const QCommandLineOption pickLegend(
      "pick-legend",
      "Fill the scale's 16 colours from the colour bar under this line of each picture, drawn from the "
      "first legend colour to the last.",
      "X1,Y1,X2,Y2");
  const QCommandLineOption printLegend("print-legend", "Print the colours --pick-legend finds, and stop.");
  const QCommandLineOption quiet({"q", "quiet"}, "No progress and no messages except errors.");
  const QCommandLineOption help({"h", "help"}, "Show this text.");
  const QCommandLineOption version("version", "Show the version.");
  parser.addOptions({config,   output,     outputDir,   preview,   force,       jobs,       grid,
                     nodeSize, field,      match,       tolerance, noTolerance, continuous, noData,
                     quality,  pickLegend, printLegend, quiet,     help,        version});
  parser.addPositionalArgument("PICTURE", "Pictures to calculate (PNG, JPEG, BMP, TIFF, GIF, WebP, ...).",
                               "PICTURE...");

  if (!parser.parse(ByteArguments(argc, argv))) throw UsageError(Bytes(parser.errorText()));
  if (parser.isSet(help)) {
    // Qt names the program by the path it was started with; the help names it plainly.
    std::string text = Bytes(parser.helpText());
    const std::size_t end = text.find(" [options]");
    if (text.rfind("Usage: ", 0) == 0 && end != std::string::npos) text.replace(7, end - 7, kProgram);
    std::fputs(text.c_str(), stdout);
    std::fputs(kExitStatus, stdout);
    return std::nullopt;
  }
  if (parser.isSet(version)) {
    std::printf("%s %s\n", kProgram, ZENDRASOLT_VERSION);
    return std::nullopt;
  }

  CliOptions o;
  if (parser.isSet(config)) o.config = Bytes(parser.value(config));
  if (parser.isSet(output)) o.output = Bytes(parser.value(output));
  if (parser.isSet(outputDir)) o.outputDir = Bytes(parser.value(outputDir));
  if (parser.isSet(preview)) {
    o.preview = Bytes(parser.value(preview));
    if (o.preview->empty()) throw UsageError("--preview needs a file or directory name");
  }
  o.force = parser.isSet(force);
  o.quiet = parser.isSet(quiet);
  if (parser.isSet(jobs)) {
    o.jobs = ParseInt(Bytes(parser.value(jobs)), "--jobs");
    if (o.jobs < 1) throw UsageError("the number of jobs must be at least 1");
  }
  if (parser.isSet(grid)) {
    const std::string text = Bytes(parser.value(grid));
    o.grid = ParseList<2>(text, text.find('x') != std::string::npos ? 'x' : 'X', "--grid");
    CheckRange((*o.grid)[0], kGridRange, "--grid width");
    CheckRange((*o.grid)[1], kGridRange, "--grid height");
  }
  if (parser.isSet(nodeSize)) {
    o.nodeSize = ParseInt(Bytes(parser.value(nodeSize)), "--node-size");
    CheckRange(*o.nodeSize, kNodeSizeRange, "--node-size");
  }
  if (parser.isSet(field)) {
    o.field = ParseList<4>(Bytes(parser.value(field)), ',', "--field");
    CheckRange((*o.field)[0], kLeftTopRange, "--field left");
    CheckRange((*o.field)[1], kLeftTopRange, "--field top");
    CheckRange((*o.field)[2], kRightBottomRange, "--field right");
    CheckRange((*o.field)[3], kRightBottomRange, "--field bottom");
  }
  if (parser.isSet(match)) {
    const std::string name = Bytes(parser.value(match));
    o.match = MatchMethodFromName(name);
    if (!o.match) throw UsageError("invalid value \"" + name + "\" for --match: rgb or ciede2000");
  }
  if (parser.isSet(tolerance)) {
    const std::string text = Bytes(parser.value(tolerance));
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || !(value >= 0) || !std::isfinite(value))
      throw UsageError("invalid value \"" + text + "\" for --tolerance: a number of 0 or more");
    o.tolerance = value;
  }
  o.noTolerance = parser.isSet(noTolerance);
  if (o.tolerance && o.noTolerance) throw UsageError("--tolerance and --no-tolerance exclude each other");
  o.continuous = parser.isSet(continuous);
  if (parser.isSet(noData)) o.noData = Bytes(parser.value(noData));
  o.quality = parser.isSet(quality);
  if (parser.isSet(pickLegend))
    o.pickLegend = ParseList<4>(Bytes(parser.value(pickLegend)), ',', "--pick-legend");
  o.printLegend = parser.isSet(printLegend);
  if (o.printLegend && !o.pickLegend) throw UsageError("--print-legend needs --pick-legend");
  for (const QString& picture : parser.positionalArguments()) o.pictures.push_back(Bytes(picture));

  if (o.pictures.empty()) throw UsageError("no picture given");
  if (o.output && o.outputDir) throw UsageError("--output and --output-dir exclude each other");
  if (o.output && o.pictures.size() > 1)
    throw UsageError("--output takes a single picture; use --output-dir");
  if (o.jobs == 0) o.jobs = AvailableCores();
  return o;
}

std::string LegendLines(const std::vector<TColor>& colours) {
  std::string text;
  for (const TColor c : colours) {
    char line[16];
    std::snprintf(line, sizeof line, "#%02X%02X%02X\n", RedOf(c), GreenOf(c), BlueOf(c));
    text += line;
  }
  return text;
}

CliJob LoadJob(const CliOptions& options) {
  const IniFile ini(ReadConfigText(options.config));
  const MainSettings settings = ReadMainSettings(ini);
  CliJob job;
  job.output = ReadOutputOptions(ini);
  job.scale = ScaleFromSettings(settings);
  if (!options.pickLegend && !HasScale(job.scale))
    throw UsageError("the colour scale of \"" + options.config.value_or(kConfigFileName) +
                     "\" is empty: it holds no two different colours");
  job.matching = ReadMatchingOptions(ini);
  if (options.match) job.matching.method = *options.match;
  if (options.tolerance) {
    job.matching.toleranceOn = true;
    job.matching.tolerance = *options.tolerance;
  }
  if (options.noTolerance) job.matching.toleranceOn = false;
  if (options.continuous) job.matching.continuous = true;
  if (options.noData) job.matching.noDataText = *options.noData;
  if (options.quality) job.matching.qualityFile = true;
  job.params = RunParameters{settings.GridWidth, settings.GridHeight, settings.NodeSize, settings.Left,
                             settings.Top,       settings.Right,      settings.Bottom};
  if (options.grid) {
    job.params.nx = (*options.grid)[0];
    job.params.ny = (*options.grid)[1];
  }
  if (options.nodeSize) job.params.s = *options.nodeSize;
  if (options.field) {
    job.params.Left = (*options.field)[0];
    job.params.Top = (*options.field)[1];
    job.params.Right = (*options.field)[2];
    job.params.Bottom = (*options.field)[3];
  }
  return job;
}

}  // namespace zs::cli
