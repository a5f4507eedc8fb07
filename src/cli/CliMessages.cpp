#include "cli/CliMessages.h"

#include <fcntl.h>
#include <unistd.h>

#include <QString>
#include <QtGlobal>
#include <cerrno>
#include <csignal>
#include <mutex>

#include "base/StopRequest.h"
#include "cli/CliOptions.h"

namespace zs::cli {

namespace {

int g_messageFd = STDERR_FILENO;  // set once at start, before any other thread
std::FILE* g_messages = stderr;

// The first Ctrl-C or SIGTERM stops the runs between values; a second one ends
// the program at once.
extern "C" void OnStopSignal(int signal) {
  const int savedErrno = errno;
  if (StopSignal() != 0) {
    static constexpr char kText[] = "zendrasolt-cli: stopped at once\n";
    [[maybe_unused]] const ssize_t n = ::write(g_messageFd, kText, sizeof kText - 1);
    ::_exit(signal == SIGTERM ? kTerminated : kInterrupted);
  }
  RequestStop(signal);
  errno = savedErrno;
}

}  // namespace

void Error(const std::string& text) { std::fprintf(MessageStream(), "%s: %s\n", kProgram, text.c_str()); }

void Warn(const std::string& text) {
  std::fprintf(MessageStream(), "%s: warning: %s\n", kProgram, text.c_str());
}

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A result past `ulimit -f` fails its write with EFBIG, reported, instead of
  // killing the process with its temporary file left behind.
  std::signal(SIGXFSZ, SIG_IGN);
}

void OpenMessageStream() {
  const int fd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return;  // no standard error: the messages go where stderr goes
  std::FILE* stream = ::fdopen(fd, "w");
  if (stream == nullptr) {
    ::close(fd);
    return;
  }
  std::setvbuf(stream, nullptr, _IOLBF, 0);
  g_messageFd = fd;
  g_messages = stream;
}

std::FILE* MessageStream() { return g_messages; }

int StopExitCode() { return StopSignal() == SIGTERM ? kTerminated : kInterrupted; }

bool SayStopped() {
  if (StopSignal() == 0) return false;
  static std::once_flag said;
  std::call_once(said, [] {
    std::fprintf(MessageStream(), "%s: %s\n", kProgram,
                 StopSignal() == SIGTERM ? "terminated" : "aborted by the user");
  });
  return true;
}

void SilenceQtMessages() {
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg)
      std::fprintf(MessageStream(), "%s: %s\n", kProgram, message.toLocal8Bit().constData());
  });
}

}  // namespace zs::cli
