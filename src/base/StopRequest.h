#pragma once
// A stop asked for by a signal (Ctrl-C, SIGTERM), seen by every thread: the runs
// look at it between values, and waits that a signal cannot interrupt in another
// thread (a named pipe without a reader) look at it while they wait.
namespace zs {

// Records `signal` as the reason to stop; the first one stays. Safe in a signal handler.
void RequestStop(int signal) noexcept;

// The signal that asked for the stop, or 0.
int StopSignal() noexcept;

}  // namespace zs
