#include "output/CalculationRun.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/NumberText.h"

namespace zs {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

void CheckRange(int value, IntRange range, const char* what) {
  if (value < range.min || value > range.max)
    throw CalculationError(std::string(what) + " " + std::to_string(value) + " is out of range " +
                           std::to_string(range.min) + ".." + std::to_string(range.max));
}

// trunc() of a sum that fits an int by construction of the parameter ranges.
int TruncToInt(double v) { return static_cast<int>(v); }

std::string NodeLabel(const RunGeometry& g, const TImgToFileOpt& options, TPoint node) {
  if (!options.InOneCol || !options.LabelsEnable) return std::string();
  const TPoint p = LabelPosition(g, node.X, node.Y);
  try {
    return NodeLabelText(options, p.X, p.Y, g.W, g.H);
  } catch (const ArithmeticError& e) {
    throw CalculationError(e.what());
  }
}

}  // namespace

RunGeometry MakeRunGeometry(const RunParameters& p, const TImgToFileOpt& options) {
  CheckRange(p.nx, kGridRange, "Grid width");
  CheckRange(p.ny, kGridRange, "Grid height");
  CheckRange(p.s, kNodeSizeRange, "Node size");
  CheckRange(p.Left, kLeftTopRange, "Field left edge");
  CheckRange(p.Top, kLeftTopRange, "Field top edge");
  CheckRange(p.Right, kRightBottomRange, "Field right edge");
  CheckRange(p.Bottom, kRightBottomRange, "Field bottom edge");

  RunGeometry g;
  g.nx = p.nx;
  g.ny = p.ny;
  g.Left = p.Left;
  g.Top = p.Top;
  g.W = p.Right - p.Left + 1;
  g.H = p.Bottom - p.Top + 1;
  g.cw = static_cast<float>(static_cast<double>(g.W) / g.nx);
  g.ch = static_cast<float>(static_cast<double>(g.H) / g.ny);
  g.s = static_cast<float>(p.s);
  const bool turned = options.Rotation == 1 || options.Rotation == 3;
  g.C = turned ? g.ny : g.nx;
  g.R = turned ? g.nx : g.ny;
  g.N = static_cast<std::int64_t>(g.C) * g.R;
  return g;
}

NodeRect SamplingSquare(const RunGeometry& g, int X, int Y) {
  const double cw = g.cw;
  const double ch = g.ch;
  const double s = g.s;
  NodeRect r;
  r.left = TruncToInt(g.Left + cw * 0.5 + X * cw - s * 0.5);
  r.top = TruncToInt(g.Top + ch * 0.5 + Y * ch - s * 0.5);
  const int side = static_cast<int>(g.s);
  r.right = r.left + side;
  r.bottom = r.top + side;
  return r;
}

bool AnyNodeInPicture(const RunGeometry& g, int width, int height) {
  // A square's columns follow from X alone and its rows from Y alone.
  bool column = false;
  for (int X = 0; X < g.nx && !column; ++X) {
    const NodeRect r = SamplingSquare(g, X, 0);
    column = r.right >= 0 && r.left < width;
  }
  bool row = false;
  for (int Y = 0; Y < g.ny && !row; ++Y) {
    const NodeRect r = SamplingSquare(g, 0, Y);
    row = r.bottom >= 0 && r.top < height;
  }
  return column && row;
}

TPoint LabelPosition(const RunGeometry& g, int X, int Y) {
  const double cw = g.cw;
  const double ch = g.ch;
  return TPoint{TruncToInt(X * cw + cw * 0.5), TruncToInt(Y * ch + ch * 0.5)};
}

float CheckedNodeValue(long double thickness) {
  const float value = static_cast<float>(thickness);
  if (!std::isfinite(value)) {
    throw CalculationError(std::isnan(value)
                               ? "Invalid floating point operation: a node's thickness is not a number"
                               : "Floating point overflow: a node's thickness is infinite");
  }
  return value;
}

void CheckScale(const ScaleSnapshot& scale) {
  if (scale.Size() < kMinScaleSize || scale.Size() > kMaxScaleSize ||
      scale.values.size() != scale.colours.size())
    throw CalculationError("The colour scale has " + std::to_string(scale.Size()) + " entries, not " +
                           std::to_string(kMinScaleSize) + ".." + std::to_string(kMaxScaleSize) +
                           " each with a value");
  for (int n = 0; n < scale.Size(); ++n) {
    if (!std::isfinite(scale.values[n]))
      throw CalculationError("Floating point overflow: the thickness of scale entry " +
                             std::to_string(n + 1) + " is beyond single precision");
  }
}

void AppendValueText(const TImgToFileOpt& options, int i, const std::string& label, float value,
                     std::string& out) {
  if (!options.InOneCol && i > 0) out.push_back('\t');
  out.append(label);
  char number[kFixed4MaxLength];
  out.append(number, FormatFixed4(value, number));
  if (options.InOneCol) out.append(kLineEnd);
}

void FormatOutputBlock(const RunGeometry& g, const PictureBuffer& picture, const ScaleSnapshot& scale,
                       const TImgToFileOpt& options, std::int64_t first, std::int64_t last,
                       NodeSampler& sampler, std::string& out) {
  // Nodes go to the sampler in chunks, which it works on several at a time.
  constexpr int kChunk = 256;
  TPoint nodes[kChunk];
  NodeRect squares[kChunk];
  long double thickness[kChunk];
  const bool labels = options.InOneCol && options.LabelsEnable;
  int i = static_cast<int>(first % g.C);
  int j = static_cast<int>(first / g.C);
  for (std::int64_t k = first; k < last;) {
    const int n = static_cast<int>(std::min<std::int64_t>(kChunk, last - k));
    for (int m = 0, ci = i, cj = j; m < n; ++m) {
      nodes[m] = MapNodeIndex(options, TPoint{ci, cj}, g.nx, g.ny);
      squares[m] = SamplingSquare(g, nodes[m].X, nodes[m].Y);
      if (++ci == g.C) {
        ci = 0;
        ++cj;
      }
    }
    sampler.NodeThicknessBatch(picture, scale, squares, n, thickness);
    for (int m = 0; m < n; ++m, ++k) {
      const float value = CheckedNodeValue(thickness[m]);
      AppendValueText(options, i, labels ? NodeLabel(g, options, nodes[m]) : std::string(), value, out);
      if (++i == g.C) {
        if (!options.InOneCol) out.append(kLineEnd);
        i = 0;
        ++j;
      }
    }
  }
}

RunOutcome RunCalculation(const RunParameters& params, RunSources& sources, ResultSink& out,
                          RunObserver& observer) {
  const RunGeometry g = MakeRunGeometry(params, sources.Options());
  NodeSampler sampler;
  std::string text;
  for (int j = 0; j < g.R; ++j) {
    for (int i = 0; i < g.C; ++i) {
      // The window may change its options, picture and scale between two nodes.
      const TImgToFileOpt options = sources.Options();
      const TPoint node = MapNodeIndex(options, TPoint{i, j}, g.nx, g.ny);
      const NodeRect square = SamplingSquare(g, node.X, node.Y);
      const PictureBuffer& picture = sources.Picture();
      const ScaleSnapshot scale = sources.Scale();
      CheckScale(scale);
      const float value = CheckedNodeValue(sampler.NodeThickness(picture, scale, square));
      text.clear();
      AppendValueText(options, i, NodeLabel(g, options, node), value, text);
      out.Write(text);
      const std::int64_t k = static_cast<std::int64_t>(j) * g.C + i;
      if (observer.ValueWritten(k, g.N)) return RunOutcome::Stopped;
    }
    if (!sources.Options().InOneCol) out.Write(kLineEnd);
  }
  return RunOutcome::Completed;
}

namespace {

// Values per block: enough work to pay for the hand-over, few enough that several
// blocks go to every thread and the stop flag is seen soon.
std::int64_t BlockSize(const RunGeometry& g, int threads) {
  const std::int64_t side = static_cast<std::int64_t>(g.s) + 1;
  std::int64_t size = std::clamp<std::int64_t>((std::int64_t{1} << 22) / (side * side), 64, 8192);
  const std::int64_t balanced = (g.N + threads * 8 - 1) / (threads * 8);
  return std::max<std::int64_t>(1, std::min(size, balanced));
}

class ParallelRun {
 public:
  ParallelRun(const RunGeometry& g, const PictureBuffer& picture, const ScaleSnapshot& scale,
              const TImgToFileOpt& options, int threads)
      : g_(g), picture_(picture), scale_(scale), options_(options), threads_(threads) {
    blockSize_ = BlockSize(g, threads);
    blocks_ = (g.N + blockSize_ - 1) / blockSize_;
    slots_.resize(static_cast<std::size_t>(threads) * 3 + 2);
  }

  ~ParallelRun() { Stop(); }

  RunOutcome Run(ResultSink& out, RunObserver& observer) {
    for (int t = 0; t < threads_; ++t) workers_.emplace_back([this] { Work(); });
    std::string text;
    for (std::int64_t b = 0; b < blocks_; ++b) {
      Slot& slot = slots_[static_cast<std::size_t>(b % static_cast<std::int64_t>(slots_.size()))];
      {
        std::unique_lock lock(mutex_);
        readyCv_.wait(lock, [&] { return slot.ready; });
        slot.ready = false;
        text.swap(slot.text);
        if (slot.error) {
          std::exception_ptr error = slot.error;
          slot.error = nullptr;
          lock.unlock();
          Stop();
          std::rethrow_exception(error);
        }
      }
      out.Write(text);
      {
        std::lock_guard lock(mutex_);
        written_ = b + 1;
        slot.text.swap(text);  // hand the buffer back for reuse
      }
      spaceCv_.notify_all();
      const std::int64_t lastIndex = std::min(g_.N, (b + 1) * blockSize_) - 1;
      if (observer.ValueWritten(lastIndex, g_.N)) {
        Stop();
        return RunOutcome::Stopped;
      }
    }
    Stop();
    return RunOutcome::Completed;
  }

 private:
  struct Slot {
    std::string text;
    std::exception_ptr error;
    bool ready = false;
  };

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    spaceCv_.notify_all();
    for (auto& w : workers_) w.join();
    workers_.clear();
  }

  void Work() {
    NodeSampler sampler;
    std::string text;
    const auto window = static_cast<std::int64_t>(slots_.size());
    for (;;) {
      std::int64_t b = 0;
      {
        std::unique_lock lock(mutex_);
        spaceCv_.wait(lock, [&] { return stop_ || next_ >= blocks_ || next_ < written_ + window; });
        if (stop_ || next_ >= blocks_) return;
        b = next_++;
      }
      std::exception_ptr error;
      text.clear();
      try {
        const std::int64_t first = b * blockSize_;
        const std::int64_t last = std::min(g_.N, first + blockSize_);
        FormatOutputBlock(g_, picture_, scale_, options_, first, last, sampler, text);
      } catch (...) {
        error = std::current_exception();
      }
      {
        std::lock_guard lock(mutex_);
        Slot& slot = slots_[static_cast<std::size_t>(b % window)];
        slot.text.swap(text);
        slot.error = error;
        slot.ready = true;
      }
      readyCv_.notify_all();
    }
  }

  const RunGeometry& g_;
  const PictureBuffer& picture_;
  const ScaleSnapshot& scale_;
  const TImgToFileOpt& options_;
  const int threads_;
  std::int64_t blockSize_ = 1;
  std::int64_t blocks_ = 0;

  std::mutex mutex_;
  std::condition_variable spaceCv_;  // a slot became free, or stop
  std::condition_variable readyCv_;  // a block is ready
  std::vector<Slot> slots_;
  std::int64_t next_ = 0;     // next block to claim
  std::int64_t written_ = 0;  // blocks written
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace

RunOutcome RunCalculationParallel(const RunParameters& params, const PictureBuffer& picture,
                                  const ScaleSnapshot& scale, const TImgToFileOpt& options, int threads,
                                  ResultSink& out, RunObserver& observer) {
  const RunGeometry g = MakeRunGeometry(params, options);
  CheckScale(scale);
  threads = std::clamp(threads, 1, 256);
  const std::int64_t blockSize = BlockSize(g, threads);
  if (threads == 1 || g.N <= blockSize) {
    NodeSampler sampler;
    std::string text;
    for (std::int64_t first = 0; first < g.N; first += blockSize) {
      const std::int64_t last = std::min(g.N, first + blockSize);
      text.clear();
      FormatOutputBlock(g, picture, scale, options, first, last, sampler, text);
      out.Write(text);
      if (observer.ValueWritten(last - 1, g.N)) return RunOutcome::Stopped;
    }
    return RunOutcome::Completed;
  }
  ParallelRun run(g, picture, scale, options, threads);
  return run.Run(out, observer);
}

}  // namespace zs

namespace zs {

namespace {

void AppendCell(const TImgToFileOpt& options, int i, const std::string& label, std::string_view text,
                std::string& out) {
  if (!options.InOneCol && i > 0) out.push_back('\t');
  out.append(label);
  out.append(text);
  if (options.InOneCol) out.append(kLineEnd);
}

std::string_view Fixed4(float value, char* buffer) {
  return std::string_view(buffer, FormatFixed4(value, buffer));
}

}  // namespace

void FormatMatchedBlock(const RunGeometry& g, const PictureBuffer& picture, const TImgToFileOpt& options,
                        const MatchingOptions& matching, std::int64_t first, std::int64_t last,
                        MatchingSampler& sampler, std::string& out, std::string* quality) {
  const bool labels = options.InOneCol && options.LabelsEnable;
  int i = static_cast<int>(first % g.C);
  int j = static_cast<int>(first / g.C);
  char number[kFixed4MaxLength];
  std::string label;
  std::string cell;
  constexpr int kChunk = 256;
  TPoint nodes[kChunk];
  NodeRect squares[kChunk];
  NodeMatch matches[kChunk];
  for (std::int64_t k = first; k < last;) {
    const int n = static_cast<int>(std::min<std::int64_t>(kChunk, last - k));
    for (int c = 0, ci = i, cj = j; c < n; ++c) {
      nodes[c] = MapNodeIndex(options, TPoint{ci, cj}, g.nx, g.ny);
      squares[c] = SamplingSquare(g, nodes[c].X, nodes[c].Y);
      if (++ci == g.C) {
        ci = 0;
        ++cj;
      }
    }
    sampler.SampleBatch(picture, squares, n, matches);
    for (int c = 0; c < n; ++c, ++k) {
      const NodeMatch& m = matches[c];
      if (labels) label = NodeLabel(g, options, nodes[c]);
      if (m.NoData()) {
        AppendCell(options, i, label, matching.noDataText, out);
      } else {
        AppendCell(options, i, label, Fixed4(CheckedNodeValue(m.thickness), number), out);
      }
      if (quality) {
        cell.assign(Fixed4(m.MaskedPercent(), number));
        cell.push_back('\t');
        if (m.NoData())
          cell.append(matching.noDataText);
        else
          cell.append(Fixed4(m.spread, number));
        AppendCell(options, i, label, cell, *quality);
      }
      if (++i == g.C) {
        if (!options.InOneCol) {
          out.append(kLineEnd);
          if (quality) quality->append(kLineEnd);
        }
        i = 0;
        ++j;
      }
    }
  }
}

RunOutcome RunCalculationParallel(const RunParameters& params, const PictureBuffer& picture,
                                  const ScaleSnapshot& scale, const TImgToFileOpt& options,
                                  const MatchingOptions& matching, int threads, ResultSink& out,
                                  ResultSink* quality, RunObserver& observer) {
  if (!matching.Accurate())
    return RunCalculationParallel(params, picture, scale, options, threads, out, observer);
  const RunGeometry g = MakeRunGeometry(params, options);
  CheckScale(scale);
  threads = std::clamp(threads, 1, 256);
  // Parts of output positions, claimed in turn by the workers (each with its own
  // sampler, made on its own thread) within a window of parts not yet written; the
  // calling thread writes them in order and tells the observer after each.
  const std::int64_t partSize = std::clamp<std::int64_t>(g.N / (std::int64_t{threads} * 32), 256, 16384);
  const std::int64_t parts = (g.N + partSize - 1) / partSize;
  const std::int64_t window = std::int64_t{threads} * 4;
  struct Slot {
    std::string text, quality;
    std::exception_ptr error;
    bool ready = false;
  };
  std::vector<Slot> slots(static_cast<std::size_t>(window));
  std::mutex mutex;
  std::condition_variable readyCv, spaceCv;
  std::int64_t next = 0, written = 0;
  bool stop = false;
  auto work = [&] {
    std::optional<MatchingSampler> sampler;
    std::string text, qualityText;
    for (;;) {
      std::int64_t part = 0;
      {
        std::unique_lock lock(mutex);
        spaceCv.wait(lock, [&] { return stop || next >= parts || next < written + window; });
        if (stop || next >= parts) return;
        part = next++;
      }
      std::exception_ptr error;
      text.clear();
      qualityText.clear();
      try {
        if (!sampler) sampler.emplace(scale, matching);
        const std::int64_t first = part * partSize;
        FormatMatchedBlock(g, picture, options, matching, first, std::min(g.N, first + partSize), *sampler,
                           text, quality ? &qualityText : nullptr);
      } catch (...) {
        error = std::current_exception();
      }
      {
        std::lock_guard lock(mutex);
        Slot& slot = slots[static_cast<std::size_t>(part % window)];
        slot.text.swap(text);
        slot.quality.swap(qualityText);
        slot.error = error;
        slot.ready = true;
      }
      readyCv.notify_all();
    }
  };
  std::vector<std::thread> workers;
  auto finish = [&] {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    spaceCv.notify_all();
    for (auto& w : workers) w.join();
    workers.clear();
  };
  for (int t = 0; t < std::min<std::int64_t>(threads, parts); ++t) workers.emplace_back(work);
  std::string text, qualityText;
  try {
    for (std::int64_t part = 0; part < parts; ++part) {
      Slot& slot = slots[static_cast<std::size_t>(part % window)];
      {
        std::unique_lock lock(mutex);
        readyCv.wait(lock, [&] { return slot.ready; });
        slot.ready = false;
        if (slot.error) std::rethrow_exception(slot.error);
        text.swap(slot.text);
        qualityText.swap(slot.quality);
      }
      out.Write(text);
      if (quality) quality->Write(qualityText);
      {
        std::lock_guard lock(mutex);
        written = part + 1;
        slot.text.swap(text);  // the buffers go back for reuse
        slot.quality.swap(qualityText);
      }
      spaceCv.notify_all();
      if (observer.ValueWritten(std::min(g.N, (part + 1) * partSize) - 1, g.N)) {
        finish();
        return RunOutcome::Stopped;
      }
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return RunOutcome::Completed;
}

}  // namespace zs
