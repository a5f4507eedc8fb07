#pragma once
// The configuration file's sections: the main window's scale, grid and field, and
// the output options.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/Color.h"
#include "colour/Matching.h"
#include "colour/NodeSampling.h"
#include "output/CalculationRun.h"
#include "output/ImgToFileOpt.h"
#include "settings/IniFile.h"

namespace zs {

// Taken relative to the current working directory at each access.
inline constexpr const char* kConfigFileName = "Zendrasolt.cfg";
inline constexpr const char* kConfigDisplayName = "./Zendrasolt.cfg";

// What the main window keeps: scale, grid and field.
struct MainSettings {
  std::array<TColor, kDefaultScaleSize> colours;  // default white
  std::array<double, kDefaultScaleSize> depths;   // default 0
  int GridWidth = 100;
  int GridHeight = 100;
  int NodeSize = 5;
  int Left = 0;
  int Right = 100;
  int Top = 0;
  int Bottom = 100;
  MainSettings() {
    colours.fill(clWhite);
    depths.fill(0.0);
  }
  bool operator==(const MainSettings&) const = default;
};

// Reads "Scale", "Grig" and "Field"; grid and field values clamped to the run's ranges.
MainSettings ReadMainSettings(const IniFile& ini);
void WriteMainSettings(IniFile& ini, const MainSettings& settings);

// Reads "Transformations", "Labels", "Plate" and "Cilinder".
TImgToFileOpt ReadOutputOptions(const IniFile& ini);
void WriteOutputOptions(IniFile& ini, const TImgToFileOpt& options);

// Reads "Matching"; a file without it gives MatchingOptions{} (everything off). An
// unknown method reads as rgb, a tolerance that is negative or not a number as the
// default.
MatchingOptions ReadMatchingOptions(const IniFile& ini);
// Writes "Matching" only when the file has it already or an option differs from
// MatchingOptions{}, so that a file of a user who never turned it on keeps its bytes.
void WriteMatchingOptions(IniFile& ini, const MatchingOptions& options);

// The method's name in the file and on the command line.
const char* MatchMethodName(MatchMethod method);
std::optional<MatchMethod> MatchMethodFromName(std::string_view name);

// The thickness text an edit shows for a stored depth (the default float-to-text
// conversion), and the scale snapshot that the window's controls would then give.
std::string DepthText(double depth);
ScaleSnapshot ScaleFromSettings(const MainSettings& settings);

}  // namespace zs
