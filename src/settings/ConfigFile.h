#pragma once
// The configuration file's sections: the main window's scale, grid and field, the
// output options and the matching. Their keys are described once, in the tables of
// ConfigFile.cpp (see SettingsTable.h).
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Color.h"
#include "base/FieldRect.h"
#include "output/ImgToFileOpt.h"
#include "output/RunParameters.h"
#include "sampling/Matching.h"
#include "sampling/NodeSampling.h"
#include "settings/IniFile.h"
#include "settings/SettingsTable.h"

namespace zs {

// Taken relative to the current working directory at each access.
inline constexpr const char* kConfigFileName = "Zendrasolt.cfg";
inline constexpr const char* kConfigDisplayName = "./Zendrasolt.cfg";

// What the main window keeps: scale, grid and field.
struct MainSettings {
  // Entry n's colour and thickness; both have the scale's count of entries.
  std::vector<TColor> colours = std::vector<TColor>(kDefaultScaleSize, clWhite);
  std::vector<double> depths = std::vector<double>(kDefaultScaleSize, 0.0);
  RunParameters run;  // grid counts, node size and field
  bool operator==(const MainSettings&) const = default;
};

// The scale's count of entries in [Scale]: Count=N, written only when N is not 16.
inline constexpr ValueRange kScaleCountRange{kMinScaleSize, kMaxScaleSize};

// Reading notes what does not read as written (`notes` may be null). A refused scale
// (a Count out of range, a colour missing below it) leaves the default scale and
// sets `scaleRefused`; a refused ToleranceValue leaves the default tolerance.

// Reads "Scale", "Grig" and "Field"; grid and field values clamped to the run's ranges.
MainSettings ReadMainSettings(const IniFile& ini, ConfigNotes* notes = nullptr, bool* scaleRefused = nullptr);
// Writes all three, or only the grid and field without `withScale`.
void WriteMainSettings(IniFile& ini, const MainSettings& settings, bool withScale = true);

// Reads "Transformations", "Labels", "Plate" and "Cilinder".
TImgToFileOpt ReadOutputOptions(const IniFile& ini, ConfigNotes* notes = nullptr);
void WriteOutputOptions(IniFile& ini, const TImgToFileOpt& options);

// Reads "Matching"; a file without it gives MatchingOptions{} (everything off). An
// unknown method reads as rgb; a tolerance that is negative or not a number is
// refused and reads as the default.
MatchingOptions ReadMatchingOptions(const IniFile& ini, ConfigNotes* notes = nullptr);
// Writes "Matching" only when the file has it already or an option differs from
// MatchingOptions{}, so that a file of a user who never turned it on keeps its bytes.
void WriteMatchingOptions(IniFile& ini, const MatchingOptions& options);

// The [Scale] section that holds these colours, and these depths when given (as
// many as colours), as WriteMainSettings writes it into a file without one.
std::string ScaleSectionText(std::span<const TColor> colours, const std::vector<double>* depths);

// Every section and key of the file that the program knows, for the warnings about
// misspelt names (NoteMisspeltNames), and the matching keys' ranges for the command
// line and the dialog.
const std::vector<KnownSection>& KnownSections();
const KeyInfo& MatchingKey(std::string_view name);

// The method's name in the file and on the command line.
const char* MatchMethodName(MatchMethod method);
std::optional<MatchMethod> MatchMethodFromName(std::string_view name);

// The thickness text an edit shows for a stored depth (the default float-to-text
// conversion), and the scale snapshot that the window's controls would then give.
std::string DepthText(double depth);
ScaleSnapshot ScaleFromSettings(const MainSettings& settings);

}  // namespace zs
