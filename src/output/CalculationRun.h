#pragma once
// The calculation run: grid geometry, sampling squares, node order, labels and the
// result text, driven the same way by the window and by the command line.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "base/FieldRect.h"
#include "base/PictureBuffer.h"
#include "output/ImgToFileOpt.h"
#include "output/ResultFile.h"
#include "output/RunGeometry.h"
#include "output/RunParameters.h"
#include "sampling/Matching.h"
#include "sampling/NodeSampling.h"

namespace zs {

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

// The thickness of a node's value as written: NodeThickness stored as float.
// Throws CalculationError when it is NaN or infinite.
float CheckedNodeValue(long double thickness);

// Throws CalculationError when a scale value is infinite: a thickness text beyond
// single precision fails every run that uses the scale.
void CheckScale(const ScaleSnapshot& scale);

// Appends one value's cell at output column i in the options' ResultFormat: the
// label and the value in the format's number text. The table's row end is written by the
// caller.
void AppendValueText(const TImgToFileOpt& options, int i, const NodeCoordinates& label, float value,
                     std::string& out);

// Output positions per block of a parallel run: the one block-size rule of the
// run's blocks and of the node results' blocks of rows.
std::int64_t RunBlockSize(const RunGeometry& geometry, int threads);

// The text of output positions first..last-1 with fixed inputs: exactly the bytes
// that the run writes for them. `sampler` provides the reusable buffers. With
// `quality` given, also the quality text: per node the share (%) of its sampled
// pixels far from every scale colour (0 for a node with no pixel inside the
// picture), a tab and the range of the values its trimmed mean keeps, in the
// result's layout and with its labels; the sampler's far count is then on.
void FormatOutputBlock(const RunGeometry& geometry, const PictureBuffer& picture, const ScaleSnapshot& scale,
                       const TImgToFileOpt& options, std::int64_t first, std::int64_t last,
                       NodeSampler& sampler, std::string& out, std::string* quality = nullptr);

// One node at a time on the calling thread; the sources are consulted at each node
// and the observer after each value. Throws CalculationError or ResultFileError.
// With `far` given, it gets the count of the sampled pixels far from every scale
// colour, as RunCalculationParallel's.
RunOutcome RunCalculation(const RunParameters& params, RunSources& sources, ResultSink& out,
                          RunObserver& observer, FarPixelCount* far = nullptr);

// What the far pixels of a run with the program's own matching say about its
// result, for the user: empty under 2 % of the sampled pixels; from 2 % their share
// and what they are, ending with `remedy` (how the matching leaves them out); from
// 50 % a doubt about the legend's colours and the field.
std::string FarPixelsNote(const FarPixelCount& far, std::string_view remedy);

// The same result, byte for byte, from fixed inputs on `threads` threads. The
// observer is called on the calling thread, not necessarily after every value.
// With `far` given, it gets the count of the sampled pixels far from every scale
// colour (NodeSampler::CountFarPixels); the result is the same.
RunOutcome RunCalculationParallel(const RunParameters& params, const PictureBuffer& picture,
                                  const ScaleSnapshot& scale, const TImgToFileOpt& options, int threads,
                                  ResultSink& out, RunObserver& observer, FarPixelCount* far = nullptr);

// The text of output positions first..last-1 under accurate matching: the result,
// and when `quality` is given the quality text (per node the masked share in
// percent, a tab and the spread of the kept values, in the result's layout and with
// its labels). A node with no pixel kept gets the no-data text for its value and
// spread.
void FormatMatchedBlock(const RunGeometry& geometry, const PictureBuffer& picture,
                        const TImgToFileOpt& options, const MatchingOptions& matching, std::int64_t first,
                        std::int64_t last, MatchingSampler& sampler, std::string& out, std::string* quality);

// RunCalculationParallel with matching options. When they are not accurate it is
// exactly the run above: `far` is counted, and `quality`, when given, gets each
// node's share of far pixels and spread as FormatOutputBlock gives them, under a
// header naming far_percent and spread. Otherwise it writes the matched result,
// and the quality text to `quality` when it is not null; `far` is left as it is,
// since what the matching masks is not in the values.
RunOutcome RunCalculationParallel(const RunParameters& params, const PictureBuffer& picture,
                                  const ScaleSnapshot& scale, const TImgToFileOpt& options,
                                  const MatchingOptions& matching, int threads, ResultSink& out,
                                  ResultSink* quality, RunObserver& observer, FarPixelCount* far = nullptr);

}  // namespace zs
