#pragma once
// The calculation run: grid geometry, sampling squares, node order, labels and the
// result text, driven the same way by the window and by the command line.
#include <cstdint>
#include <stdexcept>

#include "base/PictureBuffer.h"
#include "colour/NodeSampling.h"
#include "output/ImgToFileOpt.h"
#include "output/ResultFile.h"

namespace zs {

// Read once at the start of a run: grid counts, node size and field (inclusive edges).
struct RunParameters {
  int nx = 100;
  int ny = 100;
  int s = 5;
  int Left = 0;
  int Top = 0;
  int Right = 100;
  int Bottom = 100;
};

// Any failure of a run's computation (NaN or infinite results, bad parameters).
class CalculationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Told of each value written; answers whether the run should stop.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // `index` is the 0-based position of the value just written, of `total`.
  virtual bool ValueWritten(std::int64_t index, std::int64_t total) = 0;
};

// What the run reads at each node: the window's picture, scale and options may
// change while a run goes on.
class RunSources {
 public:
  virtual ~RunSources() = default;
  virtual const PictureBuffer& Picture() = 0;
  virtual ScaleSnapshot Scale() = 0;
  virtual const TImgToFileOpt& Options() = 0;
};

enum class RunOutcome { Completed, Stopped };

// One node at a time on the calling thread; the sources are consulted at each node
// and the observer after each value. Throws CalculationError or ResultFileError.
RunOutcome RunCalculation(const RunParameters& params, RunSources& sources, ResultSink& out,
                          RunObserver& observer);

// The same result, byte for byte, from fixed inputs on `threads` threads. The
// observer is called on the calling thread, not necessarily after every value.
RunOutcome RunCalculationParallel(const RunParameters& params, const PictureBuffer& picture,
                                  const ScaleSnapshot& scale, const TImgToFileOpt& options, int threads,
                                  ResultSink& out, RunObserver& observer);

}  // namespace zs
