// zendrasolt-cli: the field calculation without windows, for batches and scripts.
#include <QCoreApplication>
#include <cstdio>
#include <optional>

#include "cli/CliBatch.h"
#include "cli/CliMapFind.h"
#include "cli/CliOptions.h"
#include "decode/PictureDecode.h"

using namespace zs::cli;

int main(int argc, char** argv) {
  InstallSignalHandlers();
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
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram, e.what(), kProgram);
    return kBadUsage;
  }
  if (options->printLegend) return PrintLegends(*options);
  if (options->printField) return PrintFields(*options);
  try {
    const CliJob job = LoadJob(*options);
    for (const std::string& warning : job.warnings) Warn(warning);
    return RunBatch(*options, job);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
    return kBadUsage;
  }
}
