#pragma once
// The one parallel engine of the core: blocks of work computed on several threads
// and handed over in their order on the calling thread. The run's result text, its
// quality text and the node results of the overlay and the preview all go through
// it, so that the look-ahead, the stop and the error handling are written once.
#include <cstdint>
#include <functional>
#include <string>

namespace zs {

// What a worker makes of one block; the buffers go back to the workers for reuse.
struct BlockOutput {
  std::string text;
  std::string quality;
};

// compute(worker, block, out) makes block `block` (0 .. blocks-1) into `out`, which
// it finds cleared; `worker` (0 .. threads-1) names the thread, for state of its
// own made on that thread. deliver(block, out) takes the blocks in order on the
// calling thread and answers whether to stop.
//
// With one thread or one block everything runs on the calling thread. Otherwise up
// to `threads` workers claim blocks in turn, at most a few per thread ahead of the
// last one delivered. An exception from compute (in any worker, or the failure to
// start a thread) or from deliver stops the workers, waits for them and is thrown
// to the caller; a failed block is thrown when its turn comes, so the blocks before
// it are delivered. Returns true when deliver asked to stop.
using ComputeBlock = std::function<void(int worker, std::int64_t block, BlockOutput& out)>;
using DeliverBlock = std::function<bool(std::int64_t block, BlockOutput& out)>;
bool RunOrderedBlocks(std::int64_t blocks, int threads, const ComputeBlock& compute,
                      const DeliverBlock& deliver);

}  // namespace zs
