// zendrasolt-cli: the field calculation without windows, for batches and scripts.
#include <QCoreApplication>
#include <cstdio>
#include <optional>
#include <string>

#include "base/FileIo.h"
#include "cli/CliBatch.h"
#include "cli/CliMapFind.h"
#include "cli/CliMessages.h"
#include "cli/CliOptions.h"
#include "decode/PictureDecode.h"
#include "ocr/LegendOcr.h"

using namespace zs::cli;

namespace {

// A stop that came while the configuration was read (a named pipe that no one
// writes) ends the program as a stop, not as an unreadable file.
int Refused(const UsageError& e) {
  if (SayStopped()) return StopExitCode();
  std::fprintf(MessageStream(), "%s: %s\n", kProgram, e.what());
  return kBadUsage;
}

}  // namespace

int main(int argc, char** argv) {
  OpenMessageStream();
  InstallSignalHandlers();
  zs::ProcessUmask();                // read once, before any thread creates a file
  QCoreApplication app(argc, argv);  // image plugins are found through its library paths
  QCoreApplication::setApplicationName(kProgram);
  QCoreApplication::setApplicationVersion(ZENDRASOLT_VERSION);
  SilenceQtMessages();
  zs::AllowLargePictures();
  std::optional<CliOptions> options;
  try {
    options = ParseArguments(argc, argv);
    if (!options) return kOk;
  } catch (const UsageError& e) {
    std::fprintf(MessageStream(), "%s: %s\nTry '%s --help' for more information.\n", kProgram, e.what(),
                 kProgram);
    return kBadUsage;
  }
  if (std::string why; (options->readLegendValues || options->readAxes) && !zs::LegendOcrAvailable(&why)) {
    std::fprintf(MessageStream(), "%s: %s\n", kProgram, why.c_str());
    return kBadUsage;
  }
  if (options->printLegend) return PrintLegends(*options);
  if (options->printField) return PrintFields(*options);
  if (options->printAxes) return PrintAxes(*options);
  try {
    const CliJob job = LoadJob(*options);
    for (const std::string& warning : job.warnings) Warn(warning);
    return RunBatch(*options, job);
  } catch (const UsageError& e) {
    return Refused(e);
  }
}
