// The run's parallel engine: blocks delivered in order on the calling thread on any
// number of threads, a failing block or delivery thrown to the caller after the
// blocks before it, and a stop that ends the run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "output/ParallelBlocks.h"

namespace zs {
namespace {

// Block b's text is its number; every seventh block takes longer, so that later
// blocks are ready first.
void Compute(int, std::int64_t b, BlockOutput& out) {
  if (b % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  out.text = std::to_string(b) + ",";
  out.quality = "q";
}

TEST(ParallelBlocks, DeliversEveryBlockInOrderOnTheCallingThread) {
  for (int threads : {1, 3, 16}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    const auto caller = std::this_thread::get_id();
    std::string expected, got;
    for (int b = 0; b < 200; ++b) expected += std::to_string(b) + ",";
    bool elsewhere = false;
    std::atomic<int> maxWorker{0};
    const bool stopped = RunOrderedBlocks(
        200, threads,
        [&](int worker, std::int64_t b, BlockOutput& out) {
          EXPECT_TRUE(out.text.empty() && out.quality.empty());
          for (int seen = maxWorker.load();
               worker > seen && !maxWorker.compare_exchange_weak(seen, worker);) {
          }
          Compute(worker, b, out);
        },
        [&](std::int64_t, BlockOutput& out) {
          elsewhere = elsewhere || std::this_thread::get_id() != caller;
          got += out.text;
          return false;
        });
    EXPECT_FALSE(stopped);
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(elsewhere);
    EXPECT_LT(maxWorker.load(), threads);
  }
}

TEST(ParallelBlocks, AFailureIsThrownAfterTheBlocksBeforeIt) {
  for (int threads : {1, 4}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    std::vector<std::int64_t> delivered;
    EXPECT_THROW(RunOrderedBlocks(
                     100, threads,
                     [](int worker, std::int64_t b, BlockOutput& out) {
                       if (b == 37) throw std::runtime_error("block 37");
                       Compute(worker, b, out);
                     },
                     [&](std::int64_t b, BlockOutput&) {
                       delivered.push_back(b);
                       return false;
                     }),
                 std::runtime_error);
    ASSERT_EQ(delivered.size(), 37u);
    EXPECT_EQ(delivered.back(), 36);

    // A delivery that fails (a full disk) ends the run the same way.
    int deliveries = 0;
    EXPECT_THROW(RunOrderedBlocks(100, threads, Compute,
                                  [&](std::int64_t b, BlockOutput&) -> bool {
                                    ++deliveries;
                                    if (b == 5) throw std::runtime_error("write");
                                    return false;
                                  }),
                 std::runtime_error);
    EXPECT_EQ(deliveries, 6);
  }
}

TEST(ParallelBlocks, AStopEndsTheRun) {
  for (int threads : {1, 4}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    std::atomic<int> computed{0};
    int deliveries = 0;
    const bool stopped = RunOrderedBlocks(
        100000, threads,
        [&](int worker, std::int64_t b, BlockOutput& out) {
          ++computed;
          Compute(worker, b, out);
        },
        [&](std::int64_t b, BlockOutput&) {
          ++deliveries;
          return b == 2;
        });
    EXPECT_TRUE(stopped);
    EXPECT_EQ(deliveries, 3);
    // The look-ahead is bounded: the workers stop soon after.
    EXPECT_LT(computed.load(), 1000);
  }
}

}  // namespace
}  // namespace zs
