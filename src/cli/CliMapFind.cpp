#include "cli/CliMapFind.h"

#include <cstdio>

#include "cli/CliMessages.h"
#include "decode/PictureDecode.h"

namespace zs::cli {

namespace {

std::string Joined(const std::array<int, 4>& v) {
  return std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]) + "," +
         std::to_string(v[3]);
}

std::array<int, 4> Edges(const FieldRect& r) { return {r.left, r.top, r.right, r.bottom}; }

std::array<int, 4> BarLine(const FoundBar& bar) { return {bar.from.x, bar.from.y, bar.to.x, bar.to.y}; }

}  // namespace

PictureSetUp FindSetUp(const PictureBuffer& picture, const CliOptions& options, const FieldRect& given) {
  PictureSetUp setUp;
  if (!options.fieldAuto && !options.pickLegendAuto) return setUp;
  MapFindResult found;
  if (options.fieldAuto) {
    found = FindMap(picture, options.pickLegendAuto);
  } else {
    found = FindBar(picture, given);
  }
  if (!found.ok) {
    setUp.error = found.message;
    return setUp;
  }
  if (options.fieldAuto) setUp.field = found.field;
  setUp.bar = found.bar;
  return setUp;
}

std::string SetUpSummary(const PictureSetUp& setUp) {
  std::string text;
  if (setUp.field) text = "field " + Joined(Edges(*setUp.field));
  if (setUp.bar) text += (text.empty() ? "bar " : "; bar ") + Joined(Edges(setUp.bar->rect));
  return text;
}

std::optional<std::array<int, 4>> LegendLine(const PictureSetUp& setUp, const CliOptions& options) {
  if (setUp.bar) return BarLine(*setUp.bar);
  return options.pickLegend;
}

RunParameters PictureParameters(const PictureSetUp& setUp, RunParameters params) {
  if (setUp.field) SetField(params, *setUp.field);
  return params;
}

PictureSetUp FindWithoutConfiguration(const PictureBuffer& picture, const CliOptions& options) {
  CliOptions finding = options;
  if (!finding.field) finding.fieldAuto = true;
  const std::array<int, 4> f = options.field.value_or(std::array<int, 4>{});
  return FindSetUp(picture, finding, FieldRect{f[0], f[1], f[2], f[3]});
}

int PrintFields(const CliOptions& options) {
  int status = kOk;
  for (const std::string& picture : options.pictures) {
    if (SayStopped()) break;
    try {
      const PictureBuffer buffer = LoadPicture(picture, options.jobs);
      const PictureSetUp setUp = FindWithoutConfiguration(buffer, options);
      if (SayStopped()) break;
      if (!setUp.error.empty()) {
        std::fprintf(MessageStream(), "%s: %s: %s\n", kProgram, picture.c_str(), setUp.error.c_str());
        status = kBadUsage;
        continue;
      }
      if (options.pictures.size() > 1) std::printf("%s:\n", picture.c_str());
      std::printf("%s\n", Joined(setUp.field ? Edges(*setUp.field) : *options.field).c_str());
      if (const auto line = LegendLine(setUp, options)) std::printf("%s\n", Joined(*line).c_str());
    } catch (const std::exception& e) {
      if (SayStopped()) break;
      std::fprintf(MessageStream(), "%s: %s\n", kProgram, e.what());
      status = kBadUsage;
    }
  }
  std::fflush(stdout);
  return SayStopped() ? StopExitCode() : status;
}

}  // namespace zs::cli
