#include "base/StopRequest.h"

#include <atomic>

namespace zs {

namespace {

// Lock-free, so that a signal handler may set it.
std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

void RequestStop(int signal) noexcept {
  int none = 0;
  g_stopSignal.compare_exchange_strong(none, signal);
}

int StopSignal() noexcept { return g_stopSignal.load(); }

}  // namespace zs
