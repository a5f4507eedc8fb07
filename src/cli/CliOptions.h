#pragma once
// The command line of zendrasolt-cli: what the user asked for, checked, and the job
// it gives (the run's parameters, scale and output options from the configuration
// file, with the overrides applied).
#include <array>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/FieldRect.h"
#include "legend/LegendPick.h"
#include "output/CalculationRun.h"
#include "output/ImgToFileOpt.h"
#include "output/ResultFormat.h"
#include "sampling/Matching.h"
#include "sampling/NodeSampling.h"

namespace zs::cli {

inline constexpr const char* kProgram = "zendrasolt-cli";

enum ExitCode : int {
  kOk = 0,
  kCalculationFailed = 1,
  kBadUsage = 2,
  kInterrupted = 130,
  kBrokenPipe = 141,
  kTerminated = 143,
};

// Bad usage or an unusable input named on the command line: exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// File names are kept as the bytes the system gave, so that every name works.
struct CliOptions {
  std::optional<std::string> config;
  std::optional<std::string> output;
  std::optional<std::string> outputDir;
  // --preview: a PNG of one picture, or with a trailing '/', an existing directory
  // or several pictures, the directory of NAME.preview.png files.
  std::optional<std::string> preview;
  bool force = false;
  bool skipExisting = false;  // a picture whose result exists is done
  int jobs = 0;               // 0 until parsed: then all cores unless given
  bool quiet = false;
  std::optional<std::array<int, 2>> grid;
  std::optional<int> nodeSize;
  std::optional<FieldRect> field;
  bool fieldAuto = false;  // --field auto: each picture's own, found in it
  // Overrides of the configuration's [Matching] section, each a change of the
  // options read from it: a new matching flag is its entry in kFlags alone.
  std::vector<std::function<void(MatchingOptions&)>> matching;
  bool tolerance = false;    // --tolerance DE given (it excludes --no-tolerance)
  bool noTolerance = false;  // --no-tolerance given
  bool continuous = false;   // --continuous given (a picked legend is then read as smooth)
  bool quality = false;
  std::optional<ResultFormatKind> format;  // --format
  std::optional<int> decimals;             // --decimals N
  // The colour bar's line (x1, y1, x2, y2) in each picture: the scale's colours are
  // picked from it before the run.
  std::optional<std::array<int, 4>> pickLegend;
  bool pickLegendAuto = false;  // --pick-legend auto: each picture's bar, found in it
  // The picked scale's first and last entry's values, the others linear between.
  std::optional<FillValues> fillValues;
  // --bar-range LOW,HIGH: the values at the bar's two ends, from which the entries'
  // values are computed (a stepped bar's first and last bands' centres).
  std::optional<FillValues> barRange;
  bool readLegendValues = false;  // the scale's values from the numbers beside the picked bar
  // --axes auto (or --read-axes, --print-axes): the labels' coordinates read from
  // the numbers on each map's axes; `axesOption` names the option as given.
  bool readAxes = false;
  std::string axesOption;
  // --axes A,B,C,D: the labels' coordinates given, the style's four numbers
  // (a plate's Xmin,Xmax,Ymin,Ymax; a cylinder's FImin,FImax,Zmin,Zmax).
  std::optional<std::array<float, 4>> axes;
  bool printAxes = false;       // print each picture's axes' four numbers and stop
  bool printLegend = false;     // print the picked colours and stop
  bool printLegendCfg = false;  // --print-legend=cfg: as the [Scale] lines of a configuration
  bool printField = false;      // print each picture's field (and bar line) and stop
  std::vector<std::string> pictures;
};

// The picked scale's first and last entries' values the options give: --fill-values
// as given, or the entries of --bar-range's ends for a bar of `count` entries; none
// when neither is given.
std::optional<FillValues> PickFillValues(const CliOptions& options, int count, bool smooth);

// Parses the arguments. Returns nullopt when the program should end at once with
// success (--help and --version, whose texts it has printed). Throws UsageError.
// Warns of an option whose value is given more than once.
std::optional<CliOptions> ParseArguments(int argc, char** argv);

struct CliJob {
  RunParameters params;
  ScaleSnapshot scale;
  TImgToFileOpt output;
  MatchingOptions matching;
  std::vector<std::string> warnings;  // of the configuration: the run goes on
};

// The picked colours of a --print-legend run, one #RRGGBB a line, entry 1 first;
// with `values` (as many), each colour followed by a tab and its value.
std::string LegendLines(const std::vector<TColor>& colours, const std::vector<double>* values = nullptr);

// The thicknesses that --print-legend=cfg prints beside the picked colours: those
// of --fill-values, else the configuration's (-c FILE, or Zendrasolt.cfg when it
// is there) when its scale has as many entries; else none. Throws UsageError for a
// configuration that cannot be read or is refused.
std::optional<std::vector<double>> KnownLegendDepths(const CliOptions& options,
                                                     const std::vector<TColor>& colours, bool smooth);

// Whether the labels' style is a cylinder's: the configuration's [Labels] Style
// (-c FILE, or Zendrasolt.cfg when it is there); a plate without one. Throws
// UsageError for a configuration that cannot be read or is refused.
bool CylinderLabels(const CliOptions& options);

// Reads the configuration file (never writes it) and applies the overrides.
// Throws UsageError for a missing or unreadable file, one without a colour scale,
// an override out of its range, and --quality with the result on standard output.
CliJob LoadJob(const CliOptions& options);

}  // namespace zs::cli
