#include "output/ParallelBlocks.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace zs {

namespace {

class OrderedBlocks {
 public:
  OrderedBlocks(std::int64_t blocks, int threads, const ComputeBlock& compute)
      : blocks_(blocks), compute_(compute), slots_(static_cast<std::size_t>(threads) * 3 + 2) {}

  ~OrderedBlocks() { Stop(); }

  bool Run(int threads, const DeliverBlock& deliver) {
    // Threads start here, inside the caller's reach: a failure to start one stops
    // and joins those already running before it goes on as the run's error.
    for (int t = 0; t < threads; ++t) workers_.emplace_back([this, t] { Work(t); });
    BlockOutput out;
    for (std::int64_t b = 0; b < blocks_; ++b) {
      Slot& slot = slots_[static_cast<std::size_t>(b % Window())];
      {
        std::unique_lock lock(mutex_);
        readyCv_.wait(lock, [&] { return slot.ready; });
        slot.ready = false;
        if (slot.error) std::rethrow_exception(slot.error);
        std::swap(out, slot.out);
      }
      const bool stop = deliver(b, out);
      {
        std::lock_guard lock(mutex_);
        delivered_ = b + 1;
        std::swap(out, slot.out);  // the buffers go back for reuse
      }
      spaceCv_.notify_all();
      if (stop) return true;
    }
    return false;
  }

 private:
  struct Slot {
    BlockOutput out;
    std::exception_ptr error;
    bool ready = false;
  };

  std::int64_t Window() const { return static_cast<std::int64_t>(slots_.size()); }

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    spaceCv_.notify_all();
    for (auto& w : workers_) w.join();
    workers_.clear();
  }

  void Work(int worker) {
    BlockOutput out;
    for (;;) {
      std::int64_t b = 0;
      {
        std::unique_lock lock(mutex_);
        spaceCv_.wait(lock, [&] { return stop_ || next_ >= blocks_ || next_ < delivered_ + Window(); });
        if (stop_ || next_ >= blocks_) return;
        b = next_++;
      }
      std::exception_ptr error;
      out.text.clear();
      out.quality.clear();
      try {
        compute_(worker, b, out);
      } catch (...) {
        error = std::current_exception();
      }
      {
        std::lock_guard lock(mutex_);
        Slot& slot = slots_[static_cast<std::size_t>(b % Window())];
        std::swap(slot.out, out);
        slot.error = error;
        slot.ready = true;
      }
      readyCv_.notify_all();
    }
  }

  const std::int64_t blocks_;
  const ComputeBlock& compute_;
  std::mutex mutex_;
  std::condition_variable spaceCv_;  // a slot became free, or stop
  std::condition_variable readyCv_;  // a block is ready
  std::vector<Slot> slots_;
  std::int64_t next_ = 0;       // next block to claim
  std::int64_t delivered_ = 0;  // blocks delivered
  bool stop_ = false;
  std::vector<std::jthread> workers_;
};

}  // namespace

bool RunOrderedBlocks(std::int64_t blocks, int threads, const ComputeBlock& compute,
                      const DeliverBlock& deliver) {
  threads = static_cast<int>(std::clamp<std::int64_t>(threads, 1, std::max<std::int64_t>(blocks, 1)));
  if (threads == 1) {
    BlockOutput out;
    for (std::int64_t b = 0; b < blocks; ++b) {
      out.text.clear();
      out.quality.clear();
      compute(0, b, out);
      if (deliver(b, out)) return true;
    }
    return false;
  }
  // The destructor stops and joins the workers on every way out, an exception
  // included.
  OrderedBlocks run(blocks, threads, compute);
  return run.Run(threads, deliver);
}

}  // namespace zs
