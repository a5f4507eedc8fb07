/*
 * Turns the command line, and the configuration file behind it, into checked options and a job
 * ready to run. ParseArguments hands the raw argument bytes to Qt's parser, lets each entry of one
 * option table write into a CliOptions, and then checks the rules that join options. LoadJob comes
 * later: it reads the configuration and lays the options over it, so a value from the command line
 * wins over the file's. Changes to the matching wait in CliOptions as small functions until then,
 * since the settings they alter are not read before. A refused value or combination leaves as a
 * UsageError.
 */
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
#include <filesystem>
#include <thread>

#include "base/FileIo.h"
#include "base/NumberText.h"
#include "cli/CliMessages.h"
#include "legend/ScaleFill.h"
#include "output/ResultFormat.h"
#include "settings/ConfigFile.h"
#include "settings/IniFile.h"

namespace zs::cli {

namespace {

const char* const kDescription =
    "Calculates the thickness field of each picture, as the window's \"Calculate field...\" does,\n"
    "with the scale, grid, field and output options of the configuration file.";

// PrintHelp puts this after Qt's own help text. The statuses are written out by hand here, so a
// changed exit code has to be changed in this text as well.
const char* const kExitStatus =
    "\n"
    "Exit status: 0 every picture written (or skipped); 1 a calculation failed; 2 bad\n"
    "usage, an unreadable picture or configuration, a legend that --pick-legend does\n"
    "not find, axes that --axes auto does not read, a result that exists without\n"
    "either --force or --skip-existing, or a preview that cannot be written; 130\n"
    "interrupted (Ctrl-C); 141 standard output closed by its reader (SIGPIPE); 143\n"
    "terminated (SIGTERM).\n";

// Arguments are taken byte for byte as Latin-1, so that option names parse as usual
// and every value turns back into the exact bytes the system gave: Qt's own
// decoding would replace bytes that are not valid UTF-8 in file names.
QStringList ByteArguments(int argc, char** argv) {
  // Latin-1 maps each byte to the character of the same number: the UTF-8 bytes C3 A9 of an
  // accented letter become the two characters U+00C3 and U+00A9, which Bytes() turns back into C3
  // A9. Text from the arguments must therefore go through Bytes(), not through a UTF-8 or locale
  // conversion.
  QStringList args;
  for (int n = 0; n < argc; ++n) args << QString::fromLatin1(argv[n]);
  return args;
}

// The way back from ByteArguments. It is exact as long as no character lies above U+00FF, because
// Latin-1 has no byte for those.
std::string Bytes(const QString& text) { return text.toLatin1().toStdString(); }

// Takes the whole text or refuses it: from_chars stops at the first character that does not fit,
// so "12a" leaves ptr short of the end, and leading blanks or a plus sign fail at once. A number
// too large for int is refused with the same message. A minus sign passes, so the callers check
// the range themselves.
int ParseInt(const std::string& text, const std::string& option) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end)
    throw UsageError("invalid number \"" + text + "\" for " + option);
  return value;
}

// N whole numbers between separators; a value of another form is refused naming the
// form wanted (`form`: "WxH, e.g. 40x30").
template <std::size_t N>
std::array<int, N> ParseList(const std::string& text, char separator, const std::string& option,
                             const char* form) {
  std::array<int, N> values{};
  std::size_t start = 0;
  const std::string refusal = option + " " + text + ": give " + form;
  for (std::size_t i = 0; i < N; ++i) {
    const std::size_t end = text.find(separator, start);
    // A separator must follow each part but the last, and none may follow the last. For "WxH",
    // "40" fails at i = 0, where no separator is found, and "40x30x2" fails at i = 1, where a
    // second one is.
    if ((end == std::string::npos) != (i + 1 == N)) throw UsageError(refusal);
    const std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    int value = 0;
    const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || ec != std::errc() || ptr != part.data() + part.size()) throw UsageError(refusal);
    values[i] = value;
    // After the last part, end is npos and this wraps round to 0; the loop is over by then, so the
    // value is not used.
    start = end + 1;
  }
  return values;
}

// The option names nearest a mistyped one (at most two edits away, or the one it
// begins), for "did you mean --grid?".
std::string NearestOptionName(const std::string& typed, const std::vector<std::string>& names) {
  // Edit distance (insert, delete, replace) kept in a single row: before step i, row[j] is the
  // distance from the first i - 1 letters of a to the first j of b. Swapped letters cost two
  // edits, so "gird" is 2 away from "grid" and still gets a suggestion.
  auto distance = [](const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
      // Keeps the upper-left neighbour's value, which the next writes to the row overwrite; the
      // inner loop moves it on by one column at a time.
      std::size_t diagonal = row[0];
      row[0] = i;
      for (std::size_t j = 1; j <= b.size(); ++j) {
        const std::size_t substitution = diagonal + (a[i - 1] != b[j - 1]);
        diagonal = row[j];
        row[j] = std::min({row[j] + 1, row[j - 1] + 1, substitution});
      }
    }
    return row[b.size()];
  };
  std::string best;
  // One more than the largest distance accepted, so a name three or more edits away is not
  // suggested. When no name comes closer, the result stays empty and Suggestion() adds nothing.
  std::size_t bestDistance = 3;
  for (const std::string& name : names) {
    // The beginning of a name, from three letters on, counts as one edit however much is missing:
    // "toler" finds "tolerance", which the plain distance of 4 would miss. Since the comparison
    // below is strict, the earlier name wins a tie: "out" gives "output", not "output-dir".
    const std::size_t d = name.rfind(typed, 0) == 0 && typed.size() >= 3 ? 1 : distance(typed, name);
    if (d < bestDistance) {
      bestDistance = d;
      best = name;
    }
  }
  return best;
}

int AvailableCores() {
  cpu_set_t set;
  // The affinity mask counts the processors this process may run on, so a run confined by taskset
  // or a cpuset does not start more threads than it has cores. The call can fail, for instance
  // where the machine has more processors than cpu_set_t holds; the line below then takes the
  // machine's count, which may be 0 when unknown, hence the floor of 1.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// Both ends of the range are allowed values. The message names the option through `what` and
// prints the limits, so a changed range needs no new wording here.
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
  // A result other than 0 is an errno value. ENOENT gets the long advice below only for the
  // default name; a file named with -c that is missing falls through to the plain "Cannot read"
  // message, and a file past the size limit gets IniFile's own reason instead of strerror's.
  const int error = ReadFileText(path, text, IniFile::kMaxFileSize);
  if (error == 0) return text;
  if (error == ENOENT && !given)
    throw UsageError(std::string("no configuration file: ") + kConfigFileName +
                     " is not in the current directory; give one with -c FILE, make one with the "
                     "window (zendrasolt saves it on exit), or take the scale from the picture's legend "
                     "with --pick-legend and its values with --read-legend-values, --bar-range LOW,HIGH "
                     "or --fill-values FIRST,LAST");
  throw UsageError("Cannot read the configuration file \"" + path +
                   "\": " + (error == EFBIG ? IniFile::TooLargeReason() : std::strerror(error)));
}

// One option of the command line: its names, its line in --help, and what it sets
// in CliOptions. `apply` gets the value's bytes (nothing for a switch) and throws
// UsageError for a value it cannot take. Adding an option is one entry in kFlags
// (and its field in CliOptions); a rule joining several options goes to
// CheckCombinations.
struct Flag {
  const char* shortName;  // nullptr: none
  const char* longName;
  const char* valueName;  // nullptr: a switch
  const char* help;
  // A plain function pointer, so the lambdas in kFlags cannot capture anything: whatever they set
  // has to go through `o`.
  void (*apply)(CliOptions& o, const std::string& value);
};

// The range is the configuration's ToleranceValue's.
double ParseTolerance(const std::string& text) {
  const ValueRange range = MatchingKey("ToleranceValue").range;
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars also reads "inf" and "nan" as numbers; isfinite turns them away before the range is
  // looked at.
  if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value) || !range.Contains(value))
    throw UsageError("invalid value \"" + text + "\" for --tolerance: " + RangeText(range));
  return value;
}

// "FIRST,LAST" (or "LOW,HIGH" for `option`): two numbers of single precision.
FillValues ParseFillValues(const std::string& text, const char* option = "--fill-values",
                           const char* form = "FIRST,LAST") {
  // Splits at the first comma only. In "1,2,3" the second part is "2,3", where from_chars stops at
  // the comma, so a third number is refused without a check of its own.
  const std::size_t comma = text.find(',');
  auto number = [&](const std::string& part) {
    float value = 0;
    const char* end = part.data() + part.size();
    const auto [ptr, ec] = std::from_chars(part.data(), end, value);
    // A well-formed number too large for a float, such as 1e60, gets a message of its own; the
    // general one below would wrongly say that it is not a number.
    if (ec == std::errc::result_out_of_range && ptr == end)
      throw UsageError("invalid value \"" + text + "\" for " + option + ": " + part +
                       " lies beyond the range of the program's numbers");
    if (part.empty() || ec != std::errc() || ptr != end || !std::isfinite(value))
      throw UsageError("invalid value \"" + text + "\" for " + option + ": " + form + ", two numbers");
    return value;
  };
  // Without a comma this call does not return: an empty part fails the check in number(), which
  // throws the message naming the wanted form.
  if (comma == std::string::npos) number("");
  return {number(text.substr(0, comma)), number(text.substr(comma + 1))};
}

// "A,B,C,D": the four numbers of --axes, each of single precision.
std::array<float, 4> ParseAxes(const std::string& text) {
  // Starts with one empty part and adds another at each comma, so three commas make four parts. An
  // empty part, as in "0,300,,0", is kept and refused below rather than skipped, which would shift
  // the later numbers to the wrong edges.
  std::vector<std::string> parts(1);
  for (const char c : text) {
    if (c == ',')
      parts.emplace_back();
    else
      parts.back().push_back(c);
  }
  std::array<float, 4> values{};
  // The count is settled before the loop, and the loop stops at the first bad part, so a text of
  // too many or too few parts never indexes beyond either array.
  bool ok = parts.size() == values.size();
  for (std::size_t i = 0; ok && i < values.size(); ++i) {
    const std::string& part = parts[i];
    const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), values[i]);
    ok = !part.empty() && ec == std::errc() && ptr == part.data() + part.size() && std::isfinite(values[i]);
  }
  if (!ok)
    throw UsageError("invalid value \"" + text +
                     "\" for --axes: auto, or A,B,C,D, four numbers (e.g. 0,300,200,0)");
  return values;
}

// "Result file format: tsv (the program's own text file, the default) or csv (...)":
// from the table of formats.
const char* FormatHelp() {
  // kFlags keeps only the pointer from c_str(), so the string must live as long as the program; a
  // local static does, and is built on the first call. That call comes from the initialiser of
  // kFlags, normally before main(), so ResultFormats() must not depend on another source file's
  // run-time initialisation.
  static const std::string help = [] {
    std::string text = "Result file format: ";
    const auto formats = ResultFormats();
    for (std::size_t i = 0; i < formats.size(); ++i) {
      // Puts " or " before the last format and ", " before the ones between: two formats read "A
      // or B", three "A, B or C".
      if (i > 0) text += i + 1 == formats.size() ? " or " : ", ";
      text.append(formats[i].name).append(" (").append(formats[i].summary).append(")");
    }
    return text + "; overrides the configuration's [Transformations] Format.";
  }();
  return help.c_str();
}

static_assert(kMaxDecimals == 12, "--decimals' help names the range");

// The table's order counts. ApplyFlags runs the entries in this order, not in the order typed, so
// where two entries write the same field the later entry here decides; --axes, --read-axes and
// --print-axes rely on it. The help lists the options in the same order.
const Flag kFlags[] = {
    {"c", "config", "FILE",
     "Configuration file (default: Zendrasolt.cfg in the current directory). Never written.",
     [](CliOptions& o, const std::string& v) { o.config = v; }},
    {"o", "output", "FILE", "Result file of a single picture; - for standard output.",
     [](CliOptions& o, const std::string& v) { o.output = v; }},
    {nullptr, "output-dir", "DIR",
     "Directory of the result files, made when missing (default: beside each picture); each is named "
     "after its picture, with .txt (.csv with --format csv).",
     [](CliOptions& o, const std::string& v) { o.outputDir = v; }},
    {nullptr, "preview", "FILE",
     "Also write a picture of each result for checking by eye: the picture, every node's square in the "
     "colour of its value (nodes without data hatched) and the scale as a legend. A single picture writes "
     "FILE; with several pictures, or when FILE ends in / or is a directory, FILE is a directory (made "
     "when missing) of NAME.preview.png files.",
     [](CliOptions& o, const std::string& v) {
       if (v.empty()) throw UsageError("--preview needs a file or directory name");
       o.preview = v;
     }},
    {nullptr, "force", nullptr, "Replace existing result files.",
     [](CliOptions& o, const std::string&) { o.force = true; }},
    {nullptr, "skip-existing", nullptr,
     "Skip a picture whose result file exists, as one done: a batch run again calculates only the "
     "pictures still missing (and those without the quality file or preview asked for).",
     [](CliOptions& o, const std::string&) { o.skipExisting = true; }},
    {"j", "jobs", "N", "Threads (default: all cores); several pictures run at once.",
     [](CliOptions& o, const std::string& v) {
       o.jobs = ParseInt(v, "--jobs");
       // Zero must not get through: in CliOptions a jobs of 0 stands for "not given", and
       // CheckCombinations replaces it with the number of cores.
       if (o.jobs < 1) throw UsageError("the number of jobs must be at least 1");
     }},
    {nullptr, "grid", "WxH", "Grid cells across and down (1..10000 each).",
     [](CliOptions& o, const std::string& v) {
       // Accepts 40x30 and 40X30. The capital is the separator only when there is no small x; a
       // mixture of both fails in ParseList, since the other letter is then part of a number.
       o.grid = ParseList<2>(v, v.find('x') != std::string::npos ? 'x' : 'X', "--grid", "WxH, e.g. 40x30");
       CheckRange((*o.grid)[0], kGridRange, "--grid width");
       CheckRange((*o.grid)[1], kGridRange, "--grid height");
     }},
    {nullptr, "node-size", "N", "Node size in pixels (1..100).",
     [](CliOptions& o, const std::string& v) {
       o.nodeSize = ParseInt(v, "--node-size");
       CheckRange(*o.nodeSize, kNodeSizeRange, "--node-size");
     }},
    {nullptr, "field", "L,T,R,B",
     "Field edges in pixels, inclusive (L, T 0..10000; R, B 1..10000); auto: each picture's plot area, "
     "found in it (a picture where none is found clearly is refused).",
     [](CliOptions& o, const std::string& v) {
       o.fieldAuto = v == "auto";
       o.field.reset();
       if (o.fieldAuto) return;
       const auto f = ParseList<4>(v, ',', "--field", "L,T,R,B, e.g. 60,50,509,349, or auto");
       o.field = FieldRect{f[0], f[1], f[2], f[3]};
       CheckRange(o.field->left, kLeftTopRange, "--field left");
       CheckRange(o.field->top, kLeftTopRange, "--field top");
       CheckRange(o.field->right, kRightBottomRange, "--field right");
       CheckRange(o.field->bottom, kRightBottomRange, "--field bottom");
     }},
    {nullptr, "match", "METHOD",
     "Nearest scale colour by rgb (the program's own rule) or ciede2000 (perceptual); overrides the "
     "configuration's [Matching] section, as the next five options do.",
     [](CliOptions& o, const std::string& v) {
       const std::optional<MatchMethod> method = MatchMethodFromName(v);
       if (!method) throw UsageError("invalid value \"" + v + "\" for --match: rgb or ciede2000");
       // Stored, not applied: the MatchingOptions to change come from the configuration, which
       // LoadJob reads later. The method is captured by value because the local it came from is
       // gone by then.
       o.matching.push_back([m = *method](MatchingOptions& matching) { matching.method = m; });
     }},
    {nullptr, "tolerance", "DE",
     "Leave out pixels farther than DE (CIEDE2000) from the scale: isolines, text, background.",
     [](CliOptions& o, const std::string& v) {
       // Records that the option was given, for the check against --no-tolerance; the stored
       // change below could not be examined for that.
       o.tolerance = true;
       // ParseTolerance runs while the capture is made, so a bad value is refused now, during
       // parsing, and not when LoadJob calls the function.
       o.matching.push_back([t = ParseTolerance(v)](MatchingOptions& m) {
         m.toleranceOn = true;
         m.tolerance = t;
       });
     }},
    {nullptr, "no-tolerance", nullptr, "Keep every pixel.",
     [](CliOptions& o, const std::string&) {
       o.noTolerance = true;
       // Switches the tolerance off and leaves its number as the configuration has it.
       o.matching.push_back([](MatchingOptions& m) { m.toleranceOn = false; });
     }},
    {nullptr, "continuous", nullptr,
     "The scale samples a continuous colour map: values are interpolated between entries.",
     [](CliOptions& o, const std::string&) {
       o.continuous = true;
       o.matching.push_back([](MatchingOptions& m) { m.continuous = true; });
     }},
    {nullptr, "no-data", "TEXT", "Text of a node whose pixels are all left out (default NaN).",
     [](CliOptions& o, const std::string& v) {
       o.matching.push_back([v](MatchingOptions& m) { m.noDataText = v; });
     }},
    {nullptr, "quality", nullptr,
     "Also write NAME.quality.txt beside each result: per node the share of pixels left out (%) and "
     "the spread of the rest; without accurate matching, the share of pixels far from every scale "
     "colour (%) and the spread.",
     [](CliOptions& o, const std::string&) { o.quality = true; }},
    {nullptr, "pick-legend", "X1,Y1,X2,Y2",
     "Take the scale's colours from the colour bar under this line of each picture, drawn from the "
     "first legend colour to the last: every band of a stepped bar, or as many entries as a smooth "
     "bar needs; auto: along each picture's colour bar, found beside its map (a picture where it is "
     "not found clearly is refused). The configuration's values are kept when the scale has as many "
     "entries; else --fill-values gives them.",
     [](CliOptions& o, const std::string& v) {
       o.pickLegendAuto = v == "auto";
       o.pickLegend.reset();
       if (!o.pickLegendAuto)
         o.pickLegend = ParseList<4>(v, ',', "--pick-legend", "X1,Y1,X2,Y2, e.g. 540,349,540,50, or auto");
     }},
    {nullptr, "fill-values", "FIRST,LAST",
     "The picked scale's values: FIRST for its first entry, LAST for its last, the others linear "
     "between (the centres of a stepped bar's first and last band, a smooth bar's two ends). With "
     "--pick-legend and --grid no configuration file is needed.",
     [](CliOptions& o, const std::string& v) { o.fillValues = ParseFillValues(v); }},
    {nullptr, "bar-range", "LOW,HIGH",
     "The picked scale's values from the values at the colour bar's two ends, as printed there: LOW at "
     "its first colour's end, HIGH at its last's; a stepped bar's entries get their bands' centres, a "
     "smooth bar's the values along it. Like --fill-values, it needs no configuration file.",
     [](CliOptions& o, const std::string& v) {
       o.barRange = ParseFillValues(v, "--bar-range", "LOW,HIGH");
       // Equal ends would give every entry of the scale the same value. Either may be the larger,
       // so a bar that falls from its first colour to its last is given as, say, 10,2.
       if (o.barRange->first == o.barRange->last)
         throw UsageError("invalid value \"" + v + "\" for --bar-range: the bar's two ends differ");
     }},
    {nullptr, "read-legend-values", nullptr,
     "With --pick-legend: the scale's values read from the numbers printed beside the bar (a linear or "
     "logarithmic scale fitted to them); a picture whose numbers are not read with certainty is refused.",
     [](CliOptions& o, const std::string&) { o.readLegendValues = true; }},
    {nullptr, "axes", "auto|A,B,C,D",
     "The labels' coordinates beside each value, in the one-column layout: auto reads them from the "
     "numbers on each map's axes (below or above the field, left or right of it; linear or "
     "logarithmic, a reversed axis as drawn): on a plate x gives Xmin (the field's left edge) to Xmax "
     "(its right), y Ymin (its top) to Ymax (its bottom); on a cylinder ([Labels] Style) x gives the "
     "angle FImin to FImax in degrees, y Zmin to Zmax. A picture whose axes are not read with certainty "
     "is refused. With --format csv the header names the axes' titles when they are read. A,B,C,D gives "
     "the style's four numbers by hand.",
     [](CliOptions& o, const std::string& v) {
       // Must come before the entries of --read-axes and --print-axes. It writes readAxes both
       // ways, so if it ran after them, four given numbers would set readAxes back to false and
       // CheckCombinations would no longer see that the two were given together.
       o.readAxes = v == "auto";
       o.axesOption = "--axes auto";
       o.axes.reset();
       if (!o.readAxes) o.axes = ParseAxes(v);
     }},
    {nullptr, "read-axes", nullptr, "The same as --axes auto.",
     [](CliOptions& o, const std::string&) {
       o.readAxes = true;
       o.axesOption = "--read-axes";
     }},
    {nullptr, "print-axes", nullptr,
     "Print each picture's axes as --axes auto reads them, XMIN,XMAX,YMIN,YMAX (a cylinder's "
     "FIMIN,FIMAX,ZMIN,ZMAX), and stop.",
     [](CliOptions& o, const std::string&) {
       // Printing the axes implies reading them, so --print-axes works without --axes auto. The
       // name set below is the one messages about the axes quote, so that they speak of the option
       // typed.
       o.printAxes = o.readAxes = true;
       o.axesOption = "--print-axes";
     }},
    {nullptr, "print-legend", nullptr,
     "Print the colours --pick-legend finds, one #RRGGBB a line, and stop; --print-legend=cfg prints "
     "them as the [Scale] lines of a configuration, with the thicknesses when they are known (read, "
     "from --fill-values, or the configuration's when its scale has as many entries).",
     [](CliOptions& o, const std::string&) { o.printLegend = true; }},
    {nullptr, "print-field", nullptr,
     "Print each picture's field (L,T,R,B; found unless --field gives it) and, with --pick-legend, the "
     "colour bar's line (X1,Y1,X2,Y2, from its first colour to its last) on the next line, with "
     "--axes auto the axes' values at the field's edges (XMIN,XMAX,YMIN,YMAX: left, right, top, "
     "bottom) on the next, and stop.",
     [](CliOptions& o, const std::string&) { o.printField = true; }},
    {nullptr, "format", "FORMAT", FormatHelp(),
     [](CliOptions& o, const std::string& v) {
       o.format = ResultFormatFromName(v);
       if (!o.format) throw UsageError("invalid value \"" + v + "\" for --format: " + ResultFormatNames());
     }},
    {nullptr, "decimals", "N", "Values (and the quality file's figures) with N decimals (0..12).",
     [](CliOptions& o, const std::string& v) {
       o.decimals = ParseInt(v, "--decimals");
       CheckRange(*o.decimals, IntRange{0, kMaxDecimals}, "--decimals");
     }},
    {"q", "quiet", nullptr, "No progress, log or summary: errors and warnings only.",
     [](CliOptions& o, const std::string&) { o.quiet = true; }},
};

QCommandLineOption MakeOption(const Flag& flag) {
  QStringList names;
  if (flag.shortName) names << flag.shortName;
  names << flag.longName;
  // An option built without a value name is a switch to Qt; with one, it takes a value and shows
  // that name in the help.
  return flag.valueName ? QCommandLineOption(names, flag.help, flag.valueName)
                        : QCommandLineOption(names, flag.help);
}

// Qt names the program by the path it was started with; the help names it plainly.
void PrintHelp(const QCommandLineParser& parser) {
  std::string text = Bytes(parser.helpText());
  const std::size_t end = text.find(" [options]");
  // The 7 is the length of "Usage: ": what stands between it and " [options]" is the path the
  // program was started with, and the plain name takes its place. If Qt's text does not have this
  // form, it is printed unchanged.
  if (text.rfind("Usage: ", 0) == 0 && end != std::string::npos) text.replace(7, end - 7, kProgram);
  std::fputs(text.c_str(), stdout);
  std::fputs(kExitStatus, stdout);
}

// How often the option was given, by either of its names.
int TimesGiven(const QCommandLineParser& parser, const Flag& flag) {
  // optionNames() has one item for each time an option was given, under the name typed. "-j 2
  // --jobs 4" gives "j" and "jobs", so both names are counted and the sum is 2.
  const QStringList given = parser.optionNames();
  int times = static_cast<int>(given.count(flag.longName));
  if (flag.shortName) times += static_cast<int>(given.count(flag.shortName));
  return times;
}

// Sets each option given; a value given more than once is taken from its last
// occurrence, with a warning.
CliOptions ApplyFlags(const QCommandLineParser& parser, std::vector<std::string>& warnings) {
  CliOptions o;
  for (const Flag& flag : kFlags) {
    const QString name = flag.longName;
    if (!parser.isSet(name)) continue;
    // value() returns the last value given under either name. A switch gets an empty text, and
    // repeating one brings no warning, since it changes nothing.
    const std::string value = flag.valueName ? Bytes(parser.value(name)) : std::string();
    if (flag.valueName && TimesGiven(parser, flag) > 1)
      warnings.push_back(std::string("--") + flag.longName + " is given " +
                         std::to_string(TimesGiven(parser, flag)) + " times: the last one, \"" + value +
                         "\", is used");
    flag.apply(o, value);
  }
  for (const QString& picture : parser.positionalArguments()) o.pictures.push_back(Bytes(picture));
  return o;
}

// The rules that join several options.
void CheckCombinations(CliOptions& o) {
  // The first rule broken is the one reported, so the order decides the message when several are.
  // Nothing about the files themselves is looked at here.
  if (o.force && o.skipExisting) throw UsageError("--force and --skip-existing exclude each other");
  if (o.tolerance && o.noTolerance) throw UsageError("--tolerance and --no-tolerance exclude each other");
  if (o.printLegend && !o.pickLegend && !o.pickLegendAuto)
    throw UsageError("--print-legend needs --pick-legend");
  if (o.printLegend && o.printField) throw UsageError("--print-legend and --print-field exclude each other");
  if (o.printAxes && (o.printLegend || o.printField))
    throw UsageError(std::string("--print-axes and ") + (o.printLegend ? "--print-legend" : "--print-field") +
                     " exclude each other");
  // With four numbers given, readAxes can only have been set by --read-axes or --print-axes, whose
  // entries run later and put their own name in axesOption; the message therefore names the option
  // that clashes.
  if (o.axes && (o.readAxes || o.printField))
    throw UsageError(std::string("--axes A,B,C,D and ") + (o.readAxes ? o.axesOption : "--print-field") +
                     " exclude each other");
  if (o.fillValues && !o.pickLegend && !o.pickLegendAuto)
    throw UsageError("--fill-values needs --pick-legend");
  if (o.readLegendValues && !o.pickLegend && !o.pickLegendAuto)
    throw UsageError("--read-legend-values needs --pick-legend");
  if (o.readLegendValues && o.fillValues)
    throw UsageError("--read-legend-values and --fill-values exclude each other");
  if (o.barRange && !o.pickLegend && !o.pickLegendAuto) throw UsageError("--bar-range needs --pick-legend");
  if (o.barRange && o.fillValues) throw UsageError("--bar-range and --fill-values exclude each other");
  if (o.barRange && o.readLegendValues)
    throw UsageError("--read-legend-values and --bar-range exclude each other");
  if (o.pictures.empty()) throw UsageError("no picture given");
  if (o.output && o.outputDir) throw UsageError("--output and --output-dir exclude each other");
  if (o.output && o.pictures.size() > 1)
    throw UsageError("--output takes a single picture; use --output-dir");
  if (o.jobs == 0) o.jobs = AvailableCores();
}

// The quality file is written or refused, never left out unsaid: a result on
// standard output has no place beside it. With the program's own matching,
// --quality writes each node's share of far pixels and its spread; the
// configuration's QualityFile=1 alone keeps to accurate matching, so that an older
// configuration writes no new file.
void CheckQualityFile(const CliOptions& options, CliJob& job) {
  // qualityFile may be on through --quality or through the configuration, and the two are treated
  // differently: what was asked for on the command line is refused when it cannot be done, while
  // the configuration's wish only brings a warning. `output` is optional, and an absent one does
  // not equal "-".
  if (!job.matching.qualityFile) return;
  if (options.quality && options.output == "-")
    throw UsageError("--quality writes a file beside the result, which -o - does not have");
  if (options.quality) return;
  if (!job.matching.Accurate())
    job.warnings.push_back("the configuration's QualityFile=1 writes nothing without accurate matching");
  else if (options.output == "-")
    job.warnings.push_back("the configuration's QualityFile=1 writes nothing with -o -");
}

// "--print-legend=cfg" becomes "--print-legend" and says true: Qt's parser takes
// an option either always with a value or never, and plain --print-legend has none.
bool TakePrintLegendForm(QStringList& arguments) {
  bool cfg = false;
  for (QString& argument : arguments) {
    // What follows "--" is a picture's name, even one spelt like this option, and must stay as it
    // is.
    if (argument == "--") break;
    if (!argument.startsWith("--print-legend=")) continue;
    const QString form = argument.mid(static_cast<int>(std::strlen("--print-legend=")));
    if (form != "cfg") throw UsageError("invalid value \"" + Bytes(form) + "\" for --print-legend: cfg");
    cfg = true;
    // Changed in place, so that Qt's parser then sees the plain switch and the --print-legend
    // entry is applied as usual. This has to happen before parse(), which would refuse a value on
    // a switch.
    argument = "--print-legend";
  }
  return cfg;
}

// " Did you mean --grid?" for an unknown option near a known one's name.
std::string Suggestion(const QCommandLineParser& parser) {
  const QStringList unknown = parser.unknownOptionNames();
  // Parsing can also fail for another reason, such as a missing value; there is then no unknown
  // name to compare.
  if (unknown.isEmpty()) return {};
  // These two are added in ParseArguments and have no entry in kFlags, so they are listed by hand.
  std::vector<std::string> names = {"help", "version"};
  for (const Flag& flag : kFlags) names.push_back(flag.longName);
  const std::string typed = Bytes(unknown.first());
  const std::string nearest = NearestOptionName(typed, names);
  return nearest.empty() ? std::string() : " Did you mean --" + nearest + "?";
}

}  // namespace

std::optional<CliOptions> ParseArguments(int argc, char** argv) {
  QCommandLineParser parser;
  parser.setApplicationDescription(kDescription);
  // Letters behind a single dash are read as short options run together: -qj4 means -q and -j 4,
  // not an option named "qj4".
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
  for (const Flag& flag : kFlags) parser.addOption(MakeOption(flag));
  const QCommandLineOption help({"h", "help"}, "Show this text.");
  const QCommandLineOption version("version", "Show the version.");
  parser.addOptions({help, version});
  parser.addPositionalArgument("PICTURE", "Pictures to calculate (PNG, JPEG, BMP, TIFF, GIF, WebP, ...).",
                               "PICTURE...");

  QStringList arguments = ByteArguments(argc, argv);
  const bool printLegendCfg = TakePrintLegendForm(arguments);
  if (!parser.parse(arguments)) throw UsageError(Bytes(parser.errorText()) + Suggestion(parser));
  // Looked at before the options are applied, so --help and --version work without a picture and
  // beside a value that would be refused; an unknown option still fails above. An empty result
  // tells the caller that the request has been answered and there is nothing to run.
  if (parser.isSet(help)) {
    PrintHelp(parser);
    return std::nullopt;
  }
  if (parser.isSet(version)) {
    std::printf("%s %s\n", kProgram, ZENDRASOLT_VERSION);
    return std::nullopt;
  }
  std::vector<std::string> warnings;
  CliOptions o = ApplyFlags(parser, warnings);
  // ApplyFlags returns a fresh CliOptions and never saw the "=cfg", so the form is carried over by
  // hand after it.
  o.printLegendCfg = printLegendCfg;
  CheckCombinations(o);
  // Held back until the combinations have passed: a command line that is refused shows its error
  // alone, without warnings about a run that will not happen.
  for (const std::string& warning : warnings) Warn(warning);
  return o;
}

// One line for each colour, such as "#FF8000", followed by a tab and the value when `values` is
// not null. A list of values must be at least as long as the list of colours, because it is
// indexed without a check.
std::string LegendLines(const std::vector<TColor>& colours, const std::vector<double>* values) {
  std::string text;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const TColor c = colours[i];
    char line[16];
    std::snprintf(line, sizeof line, "#%02X%02X%02X", RedOf(c), GreenOf(c), BlueOf(c));
    text += line;
    if (values) text += "\t" + FloatToStr((*values)[i]);
    text += '\n';
  }
  return text;
}

// Values of the configuration read as something else are warnings of the job; a
// refused value stops the run.
void TakeConfigNotes(const std::string& config, const ConfigNotes& notes, CliJob& job) {
  // Refusals are looked for first, in a loop of their own, so that a throw leaves the job without
  // half of its warnings.
  for (const ConfigNote& note : notes)
    if (note.kind == ConfigNote::Kind::Refusal) throw UsageError(config + ": " + note.text);
  for (const ConfigNote& note : notes) job.warnings.push_back(config + ": " + note.Message());
}

namespace {

// The shortest text that reads back as the same float, as a depth: 0.1, not the
// float's 0.100000001490116.
double ShortestDepth(float value) {
  // Tries one digit, then two, and so on, until the text reads back as the same float. For 2.5,
  // one digit gives a whole number, which differs, and two give 2.5. Eight digits do not suffice
  // for some floats; those are returned below with their exact value.
  for (int digits = 1; digits < 9; ++digits) {
    const long double text = StrToFloatDef(FormatGeneral(value, digits), 0);
    if (static_cast<float>(text) == value) return static_cast<double>(text);
  }
  return value;
}

}  // namespace

std::optional<FillValues> PickFillValues(const CliOptions& options, int count, bool smooth) {
  // The ends of a bar are not yet the first and last entry's values, which is why the count and
  // the kind of bar are needed: by the rule in the help, 0,10 on a stepped bar of five bands gives
  // centres from 1 to 9. Without --bar-range or --fill-values the result is empty.
  if (options.barRange) return EntriesOfBarEnds(*options.barRange, count, smooth);
  return options.fillValues;
}

std::optional<std::vector<double>> KnownLegendDepths(const CliOptions& options,
                                                     const std::vector<TColor>& colours, bool smooth) {
  const int count = static_cast<int>(colours.size());
  if (const std::optional<FillValues> fill = PickFillValues(options, count, smooth)) {
    // The same values as a run with the pick and --fill-values (or --bar-range) takes.
    const auto scale = ScaleOfPick(ScaleSnapshot(count), colours, fill);
    std::vector<double> depths;
    for (const float value : scale->values) depths.push_back(ShortestDepth(value));
    return depths;
  }
  // The depths are an extra here, so a missing default file means "not known" and no error. A file
  // named with -c is still read below, and throws if it cannot be.
  if (!options.config && !std::filesystem::exists(kConfigFileName)) return std::nullopt;
  const IniFile ini(ReadConfigText(options.config));
  ConfigNotes notes;
  const MainSettings settings = ReadMainSettings(ini, &notes);
  // Serves only to receive the warnings, which are dropped with it; a refused value in the
  // configuration still throws.
  CliJob unused;
  TakeConfigNotes(options.config.value_or(kConfigFileName), notes, unused);
  // The configuration's depths belong to its own scale entries. With another number of colours
  // they could not be paired one to one, so none are given.
  if (static_cast<int>(settings.depths.size()) != count) return std::nullopt;
  return settings.depths;
}

namespace {

// --axes A,B,C,D: the style's four numbers, the labels on in one column; a
// logarithmic axis (XLog, YLog, ZLog) needs both its ends above 0.
void TakeGivenAxes(const std::array<float, 4>& a, TImgToFileOpt& output) {
  output.InOneCol = true;
  output.LabelsEnable = true;
  const bool cylinder = output.LabelsStyle != 0;
  const auto logarithmic = [&](bool log, float low, float high, const char* name) {
    // Both ends are tested, as either may be the larger: 100,1 passes, while 0,100 is refused
    // because 0 has no logarithm.
    if (log && !(low > 0 && high > 0))
      throw UsageError(std::string("--axes: the configuration's ") + name +
                       "=1 makes the axis logarithmic, and its two ends must be above 0");
  };
  // The style decides what the four numbers mean and which switches count: a cylinder looks at
  // ZLog alone, as its first two numbers are angles, and a plate at XLog and YLog.
  if (cylinder) {
    logarithmic(output.ZLog, a[2], a[3], "ZLog");
    output.FImin = a[0], output.FImax = a[1], output.Zmin = a[2], output.Zmax = a[3];
  } else {
    logarithmic(output.XLog, a[0], a[1], "XLog");
    logarithmic(output.YLog, a[2], a[3], "YLog");
    output.Xmin = a[0], output.Xmax = a[1], output.Ymin = a[2], output.Ymax = a[3];
  }
}

}  // namespace

bool CylinderLabels(const CliOptions& options) {
  // Without a configuration the labels count as a plate's. Otherwise the file is read for its
  // output options alone, and its warnings are dropped, though a refused value or an unreadable
  // file still throws.
  if (!options.config && !std::filesystem::exists(kConfigFileName)) return false;
  const IniFile ini(ReadConfigText(options.config));
  ConfigNotes notes;
  const TImgToFileOpt output = ReadOutputOptions(ini, &notes);
  CliJob unused;
  TakeConfigNotes(options.config.value_or(kConfigFileName), notes, unused);
  return output.LabelsStyle != 0;
}

CliJob LoadJob(const CliOptions& options) {
  // The scale wholly picked and filled needs no configuration: without one the
  // grid, field and output options are the defaults and the flags.
  const bool pickedScale = (options.pickLegend || options.pickLegendAuto) &&
                           (options.fillValues || options.barRange || options.readLegendValues);
  // A default file that exists is read even when the scale is wholly picked, because its grid,
  // field and output options still apply. Otherwise the empty text stands in for it and the
  // readers fall back on their defaults.
  const bool withoutConfig = pickedScale && !options.config && !std::filesystem::exists(kConfigFileName);
  const IniFile ini(withoutConfig ? std::string() : ReadConfigText(options.config));
  ConfigNotes notes;
  const MainSettings settings = ReadMainSettings(ini, &notes);
  CliJob job;
  job.output = ReadOutputOptions(ini, &notes);
  job.matching = ReadMatchingOptions(ini, &notes);
  NoteMisspeltNames(ini, KnownSections(), notes);
  // Comes after the readers above have added their notes, so that a value refused by one of them
  // stops the run before the job is filled any further.
  TakeConfigNotes(options.config.value_or(kConfigFileName), notes, job);
  // Loaded even when the legend is picked from the picture: the configuration's values are kept if
  // the pick has as many entries. Without a pick, an empty scale is refused just below.
  if (!withoutConfig) job.scale = ScaleFromSettings(settings);
  if (!options.pickLegend && !options.pickLegendAuto && !HasScale(job.scale))
    throw UsageError(EmptyScaleMessage(options.config.value_or(kConfigFileName)));
  // Applied over the configuration's settings in the order they were stored. This and the line for
  // --quality must precede CheckQualityFile, which judges the final settings: a --tolerance given
  // here may change what Accurate() answers.
  for (const auto& change : options.matching) change(job.matching);
  if (options.quality) job.matching.qualityFile = true;
  CheckQualityFile(options, job);
  if (options.format) job.output.Format = *options.format;
  // The narrowing loses nothing, as the option was limited to 0..12 when it was parsed.
  if (options.decimals) job.output.Decimals = static_cast<std::int8_t>(*options.decimals);
  // Copies the configuration's whole set first; the grid, node size and field given as options
  // then replace their own parts, and the rest stays.
  job.params = settings.run;
  if (options.grid) {
    job.params.nx = (*options.grid)[0];
    job.params.ny = (*options.grid)[1];
  }
  if (options.nodeSize) job.params.s = *options.nodeSize;
  if (options.field) job.params.field = *options.field;
  // Needs job.output as read from the configuration, since its label style and logarithmic
  // switches decide how the four numbers are taken. A conflict with them throws here, not in
  // ParseArguments, where the configuration is not known yet.
  if (options.axes) TakeGivenAxes(*options.axes, job.output);
  return job;
}

}  // namespace zs::cli
