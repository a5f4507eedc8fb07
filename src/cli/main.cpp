// zendrasolt-cli: the field calculation without windows, for batches and scripts.
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/FileIo.h"
#include "decode/PictureDecode.h"
#include "output/CalculationRun.h"
#include "output/ResultFile.h"
#include "settings/ConfigFile.h"
#include "settings/IniFile.h"

namespace {

constexpr const char* kProgram = "zendrasolt-cli";

enum ExitCode : int { kOk = 0, kCalculationFailed = 1, kBadUsage = 2, kInterrupted = 130, kTerminated = 143 };

volatile std::sig_atomic_t g_stopSignal = 0;

extern "C" void OnStopSignal(int signal) { g_stopSignal = signal; }

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);  // a closed pipe shows as a write error instead
}

void Error(const std::string& text) { std::fprintf(stderr, "%s: %s\n", kProgram, text.c_str()); }

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

const char* const kUsage =
    "Usage: zendrasolt-cli [options] PICTURE...\n"
    "Calculates the thickness field of each picture, as the window's \"Calculate field...\" does,\n"
    "with the scale, grid, field and output options of the configuration file.\n"
    "\n"
    "Options:\n"
    "  -c, --config FILE     configuration file (default: Zendrasolt.cfg in the current\n"
    "                        directory; when that is missing, the defaults). Never written.\n"
    "  -o, --output FILE     result file of a single picture; - for standard output\n"
    "      --output-dir DIR  directory of the result files (default: beside each picture);\n"
    "                        each is named after its picture, with .txt\n"
    "      --force           replace existing result files\n"
    "  -j, --jobs N          threads (default: all cores)\n"
    "      --grid WxH        grid cells across and down (1..10000)\n"
    "      --node-size N     node size in pixels (1..100)\n"
    "      --field L,T,R,B   field edges in pixels, inclusive (L, T 0..10000; R, B 1..10000)\n"
    "  -q, --quiet           no progress bar and no messages except errors\n"
    "      --help            show this text\n"
    "      --version         show the version\n"
    "\n"
    "Exit status: 0 every picture written; 1 a calculation failed; 2 bad usage, an\n"
    "unreadable picture or configuration; 130 interrupted.\n";

struct Options {
  std::optional<std::string> config;
  std::optional<std::string> output;
  std::optional<std::string> outputDir;
  bool force = false;
  int jobs = 0;
  bool quiet = false;
  std::optional<std::vector<int>> grid;
  std::optional<int> nodeSize;
  std::optional<std::vector<int>> field;
  std::vector<std::string> pictures;
};

int ParseInt(const std::string& text, const std::string& option) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end)
    throw UsageError("invalid number \"" + text + "\" for " + option);
  return value;
}

std::vector<int> ParseList(const std::string& text, char separator, std::size_t count, const std::string& option) {
  std::vector<int> values;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    values.push_back(ParseInt(text.substr(start, end == std::string::npos ? std::string::npos : end - start), option));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (values.size() != count) throw UsageError("invalid value \"" + text + "\" for " + option);
  return values;
}

int AvailableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// Returns nullopt when the program should end at once with success (--help, --version).
std::optional<Options> ParseArguments(int argc, char** argv) {
  Options o;
  bool onlyPictures = false;
  for (int n = 1; n < argc; ++n) {
    std::string arg = argv[n];
    if (onlyPictures || arg == "-" || arg.empty() || arg[0] != '-') {
      o.pictures.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyPictures = true;
      continue;
    }
    std::string name = arg;
    std::optional<std::string> attached;
    if (arg.rfind("--", 0) == 0) {
      const auto eq = arg.find('=');
      if (eq != std::string::npos) {
        name = arg.substr(0, eq);
        attached = arg.substr(eq + 1);
      }
    } else if (arg.size() > 2) {  // -j4, -ofile
      name = arg.substr(0, 2);
      attached = arg.substr(2);
    }
    auto value = [&]() -> std::string {
      if (attached) return *attached;
      if (n + 1 >= argc) throw UsageError("option " + name + " needs a value");
      return argv[++n];
    };
    auto noValue = [&] {
      if (attached) throw UsageError("option " + name + " takes no value");
    };
    if (name == "-h" || name == "--help") {
      noValue();
      std::fputs(kUsage, stdout);
      return std::nullopt;
    } else if (name == "--version") {
      noValue();
      std::printf("%s %s\n", kProgram, ZENDRASOLT_VERSION);
      return std::nullopt;
    } else if (name == "-c" || name == "--config") {
      o.config = value();
    } else if (name == "-o" || name == "--output") {
      o.output = value();
    } else if (name == "--output-dir") {
      o.outputDir = value();
    } else if (name == "--force") {
      noValue();
      o.force = true;
    } else if (name == "-j" || name == "--jobs") {
      o.jobs = ParseInt(value(), name);
      if (o.jobs < 1) throw UsageError("the number of jobs must be at least 1");
    } else if (name == "-q" || name == "--quiet") {
      noValue();
      o.quiet = true;
    } else if (name == "--grid") {
      const std::string text = value();
      o.grid = ParseList(text, text.find('x') != std::string::npos ? 'x' : 'X', 2, name);
    } else if (name == "--node-size") {
      o.nodeSize = ParseInt(value(), name);
    } else if (name == "--field") {
      o.field = ParseList(value(), ',', 4, name);
    } else {
      throw UsageError("unknown option " + arg);
    }
  }
  if (o.pictures.empty()) throw UsageError("no picture given");
  if (o.output && o.outputDir) throw UsageError("--output and --output-dir exclude each other");
  if (o.output && o.pictures.size() > 1) throw UsageError("--output takes a single picture; use --output-dir");
  if (o.jobs == 0) o.jobs = AvailableCores();
  return o;
}

// The configuration file's text; empty when the default file is missing.
std::string ReadConfigText(const std::optional<std::string>& given) {
  const std::string path = given ? *given : zs::kConfigFileName;
  std::string text;
  const int error = zs::ReadFileText(path, text, zs::IniFile::kMaxFileSize);
  if (error == 0) return text;
  if (error == ENOENT && !given) return std::string();
  throw std::runtime_error("Cannot read the configuration file \"" + path +
                           "\": " + (error == EFBIG ? zs::IniFile::TooLargeReason() : std::strerror(error)));
}

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The picture's name with its extension replaced by .txt.
std::string ResultName(const std::string& picture) {
  const std::string base = BaseName(picture);
  const auto dot = base.find_last_of('.');
  const std::string stem = (dot == std::string::npos || dot == 0) ? base : base.substr(0, dot);
  const std::string dir = picture.substr(0, picture.size() - base.size());
  return dir + stem + ".txt";
}

std::string ResultPath(const Options& o, const std::string& picture) {
  if (o.output) return *o.output;
  const std::string beside = ResultName(picture);
  if (!o.outputDir) return beside;
  std::string dir = *o.outputDir;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + BaseName(beside);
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

// Progress on a terminal; otherwise it only passes the stop request on.
class ProgressBar : public zs::RunObserver {
 public:
  ProgressBar(bool show, std::string name) : show_(show), name_(std::move(name)) {}

  bool ValueWritten(std::int64_t index, std::int64_t total) override {
    if (show_) {
      const auto now = Clock::now();
      const bool last = index + 1 >= total;
      if (last || now - lastDraw_ >= std::chrono::milliseconds(100)) {
        lastDraw_ = now;
        Draw(index + 1, total, std::chrono::duration<double>(now - start_).count());
      }
    }
    return g_stopSignal != 0;
  }

  void Finish() {
    if (show_ && drawn_) std::fputs("\n", stderr);
    drawn_ = false;
  }

 private:
  using Clock = std::chrono::steady_clock;

  void Draw(std::int64_t done, std::int64_t total, double elapsed) {
    int columns = 80;
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) columns = size.ws_col;
    const int percent = static_cast<int>(done * 100 / total);
    // The estimate waits for enough progress to mean something.
    const bool estimable = elapsed >= 0.5 || done * 100 >= total;
    const std::string left = done >= total ? "done"
                             : estimable  ? FormatDuration(elapsed * static_cast<double>(total - done) / done) + " left"
                                          : "--:-- left";
    char tail[64];
    std::snprintf(tail, sizeof tail, "] %3d%%  %s", percent, left.c_str());
    std::string name = name_;
    const int width = std::clamp(columns - 1 - static_cast<int>(std::strlen(tail)) - 2 - 20, 10, 40);
    const int room = columns - 1 - width - static_cast<int>(std::strlen(tail)) - 2;
    if (room < 4) name.clear();
    else if (static_cast<int>(name.size()) > room) name = "..." + name.substr(name.size() - (room - 3));
    const int filled = static_cast<int>(done * width / total);
    std::string line = "\r" + name + (name.empty() ? "[" : " [") + std::string(filled, '#') +
                       std::string(width - filled, '.') + tail + "\x1b[K";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    drawn_ = true;
  }

  bool show_;
  std::string name_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point lastDraw_{};
  bool drawn_ = false;
};

int StopExitCode() { return g_stopSignal == SIGTERM ? kTerminated : kInterrupted; }

}  // namespace

int main(int argc, char** argv) {
  InstallSignalHandlers();
  QCoreApplication app(argc, argv);  // image plugins are found through its library paths
  zs::AllowLargePictures();

  Options options;
  try {
    auto parsed = ParseArguments(argc, argv);
    if (!parsed) return kOk;
    options = std::move(*parsed);
  } catch (const UsageError& e) {
    Error(e.what());
    std::fprintf(stderr, "Try '%s --help' for more information.\n", kProgram);
    return kBadUsage;
  }

  zs::RunParameters params;
  zs::ScaleSnapshot scale;
  zs::TImgToFileOpt outputOptions;
  try {
    const zs::IniFile ini(ReadConfigText(options.config));
    const zs::MainSettings settings = zs::ReadMainSettings(ini);
    outputOptions = zs::ReadOutputOptions(ini);
    scale = zs::ScaleFromSettings(settings);
    params = zs::RunParameters{settings.GridWidth, settings.GridHeight, settings.NodeSize, settings.Left,
                               settings.Top,       settings.Right,      settings.Bottom};
  } catch (const std::exception& e) {
    Error(e.what());
    return kBadUsage;
  }
  if (options.grid) {
    params.nx = zs::kGridRange.Clamp((*options.grid)[0]);
    params.ny = zs::kGridRange.Clamp((*options.grid)[1]);
  }
  if (options.nodeSize) params.s = zs::kNodeSizeRange.Clamp(*options.nodeSize);
  if (options.field) {
    params.Left = zs::kLeftTopRange.Clamp((*options.field)[0]);
    params.Top = zs::kLeftTopRange.Clamp((*options.field)[1]);
    params.Right = zs::kRightBottomRange.Clamp((*options.field)[2]);
    params.Bottom = zs::kRightBottomRange.Clamp((*options.field)[3]);
  }

  if (options.outputDir) {
    struct stat st {};
    if (::stat(options.outputDir->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      Error("no such directory: " + *options.outputDir);
      return kBadUsage;
    }
  }
  std::map<std::string, std::string> targets;  // result path -> picture
  for (const std::string& picture : options.pictures) {
    const std::string out = ResultPath(options, picture);
    const auto [it, inserted] = targets.emplace(out, picture);
    if (!inserted && out != "-" && it->second != picture) {
      Error("\"" + picture + "\" and \"" + it->second + "\" would both be written to \"" + out + "\"");
      return kBadUsage;
    }
  }

  const bool showProgress = !options.quiet && ::isatty(STDERR_FILENO);
  int status = kOk;
  for (const std::string& picture : options.pictures) {
    if (g_stopSignal) break;
    const std::string out = ResultPath(options, picture);
    struct stat st {};
    if (out != "-" && !options.force && ::stat(out.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      Error("\"" + out + "\" exists; use --force to replace it");
      status = std::max<int>(status, kBadUsage);
      continue;
    }

    zs::PictureBuffer buffer;
    try {
      buffer = zs::LoadPicture(QString::fromLocal8Bit(picture.c_str()), options.jobs);
    } catch (const std::exception& e) {
      Error(e.what());
      status = std::max<int>(status, kBadUsage);
      continue;
    }
    if (g_stopSignal) break;

    ProgressBar progress(showProgress, picture);
    try {
      zs::ResultFile file(out);
      const zs::RunOutcome outcome =
          zs::RunCalculationParallel(params, buffer, scale, outputOptions, options.jobs, file, progress);
      progress.Finish();
      if (outcome == zs::RunOutcome::Stopped) {
        file.Discard();
        Error(picture + ": Calculation is aborted by the user");
        return StopExitCode();
      }
      file.Commit();
      if (showProgress)
        std::fprintf(stderr, "%s -> %s: Results are successfully saved to the file\n", picture.c_str(),
                     out.c_str());
    } catch (const std::exception& e) {
      progress.Finish();
      Error(picture + ": Calculation is aborted by error: " + e.what());
      status = std::max<int>(status, kCalculationFailed);
    }
  }
  if (g_stopSignal) {
    Error("Calculation is aborted by the user");
    return StopExitCode();
  }
  return status;
}
