#pragma once
// The program's own messages and its signals: every line of zendrasolt-cli's on
// standard error goes through MessageStream(), so that a decoder that prints while
// it decodes (it borrows descriptor 2) never takes in a line of the program's.
#include <cstdio>
#include <string>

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

// "zendrasolt-cli: TEXT" on the message stream.
void Error(const std::string& text);

// A warning on the message stream, also with -q: the run goes on and its result stands.
void Warn(const std::string& text);

// The exit status of a run stopped by a signal: 130 for Ctrl-C, 143 for SIGTERM.
int StopExitCode();

// For the printing runs, looked at before each line they print: after a stop
// (StopSignal()) says so once on the message stream and returns true; the run then
// prints nothing more and returns StopExitCode().
bool SayStopped();

// Qt's own messages (the image plugins' warnings among them) are not printed: a
// picture that fails is reported by one line of ours, with the reason in it.
void SilenceQtMessages();

}  // namespace zs::cli
