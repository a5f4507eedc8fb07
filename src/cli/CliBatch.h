#pragma once
// The batch of zendrasolt-cli: every picture decoded, calculated and written, up to
// as many at once as there are jobs, reported in the order given.
#include <cstdio>

#include "cli/CliOptions.h"

namespace zs::cli {

// Ctrl-C and SIGTERM stop the runs between values; a closed standard output ends
// the program through SIGPIPE, as command-line tools do.
// Ignores SIGXFSZ, so that a file past `ulimit -f` is an error reported (EFBIG).
void InstallSignalHandlers();

// The program's own messages go to a copy of standard error taken at start
// (OpenMessageStream, called before any thread runs), never to descriptor 2
// itself, which a decoder that prints borrows while it decodes.
void OpenMessageStream();
std::FILE* MessageStream();

// The exit status of a run stopped by a signal: 130 for Ctrl-C, 143 for SIGTERM.
int StopExitCode();

// Qt's own messages (the image plugins' warnings among them) are not printed: a
// picture that fails is reported by one line of ours, with the reason in it.
void SilenceQtMessages();

// Runs the job on every picture and returns the exit status.
int RunBatch(const CliOptions& options, const CliJob& job);

}  // namespace zs::cli
