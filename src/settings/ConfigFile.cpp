#include "settings/ConfigFile.h"

#include <cctype>
#include <cmath>

#include "base/NumberText.h"
#include "settings/IniFile.h"

namespace zs {

namespace {

constexpr const char* kScale = "Scale";
constexpr const char* kGrid = "Grig";
constexpr const char* kField = "Field";
constexpr const char* kTransformations = "Transformations";
constexpr const char* kLabels = "Labels";
constexpr const char* kPlate = "Plate";
constexpr const char* kCylinder = "Cilinder";
constexpr const char* kMatching = "Matching";

std::string ColorKey(int n) { return "Color" + std::to_string(n); }
std::string DepthKey(int n) { return "Depth" + std::to_string(n); }

// A stored 8-bit field keeps the low 8 bits of the integer.
std::int8_t LowByte(std::int32_t v) {
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) & 0xFFu));
}

// Options' floats are single precision; a stored value beyond its range keeps the default.
float ReadSingle(const IniFile& ini, const char* section, const char* key, float fallback) {
  auto value = static_cast<float>(ini.ReadFloat(section, key, fallback));
  return std::isfinite(value) ? value : fallback;
}

}  // namespace

MainSettings ReadMainSettings(const IniFile& ini) {
  MainSettings s;
  for (int n = 0; n < kDefaultScaleSize; ++n) {
    s.colours[n] = ini.ReadInteger(kScale, ColorKey(n), clWhite);
    s.depths[n] = ini.ReadFloat(kScale, DepthKey(n), 0.0);
  }
  s.GridWidth = kGridRange.Clamp(ini.ReadInteger(kGrid, "Width", 100));
  s.GridHeight = kGridRange.Clamp(ini.ReadInteger(kGrid, "Height", 100));
  s.NodeSize = kNodeSizeRange.Clamp(ini.ReadInteger(kGrid, "NodeSize", 5));
  s.Left = kLeftTopRange.Clamp(ini.ReadInteger(kField, "Left", 0));
  s.Right = kRightBottomRange.Clamp(ini.ReadInteger(kField, "Right", 100));
  s.Top = kLeftTopRange.Clamp(ini.ReadInteger(kField, "Top", 0));
  s.Bottom = kRightBottomRange.Clamp(ini.ReadInteger(kField, "Bottom", 100));
  return s;
}

void WriteMainSettings(IniFile& ini, const MainSettings& settings) {
  for (int n = 0; n < kDefaultScaleSize; ++n) {
    ini.WriteInteger(kScale, ColorKey(n), settings.colours[n]);
    ini.WriteFloat(kScale, DepthKey(n), settings.depths[n]);
  }
  ini.WriteInteger(kGrid, "Width", settings.GridWidth);
  ini.WriteInteger(kGrid, "Height", settings.GridHeight);
  ini.WriteInteger(kGrid, "NodeSize", settings.NodeSize);
  ini.WriteInteger(kField, "Left", settings.Left);
  ini.WriteInteger(kField, "Right", settings.Right);
  ini.WriteInteger(kField, "Top", settings.Top);
  ini.WriteInteger(kField, "Bottom", settings.Bottom);
}

TImgToFileOpt ReadOutputOptions(const IniFile& ini) {
  const TImgToFileOpt d;
  TImgToFileOpt o;
  o.Rotation = LowByte(ini.ReadInteger(kTransformations, "Rotation", d.Rotation));
  o.FlipH = ini.ReadBool(kTransformations, "FlipH", d.FlipH);
  o.FlipV = ini.ReadBool(kTransformations, "FlipV", d.FlipV);
  o.InOneCol = ini.ReadBool(kTransformations, "InOneCol", d.InOneCol);
  o.LabelsEnable = ini.ReadBool(kLabels, "Enable", d.LabelsEnable);
  o.LabelsStyle = ini.ReadBool(kLabels, "Style", d.LabelsStyle != 0) ? 1 : 0;
  o.Xmin = ReadSingle(ini, kPlate, "Xmin", d.Xmin);
  o.Xmax = ReadSingle(ini, kPlate, "Xmax", d.Xmax);
  o.Ymin = ReadSingle(ini, kPlate, "Ymin", d.Ymin);
  o.Ymax = ReadSingle(ini, kPlate, "Ymax", d.Ymax);
  o.R = ReadSingle(ini, kCylinder, "R", d.R);
  o.FImin = ReadSingle(ini, kCylinder, "FImin", d.FImin);
  o.FImax = ReadSingle(ini, kCylinder, "FImax", d.FImax);
  o.Zmin = ReadSingle(ini, kCylinder, "Zmin", d.Zmin);
  o.Zmax = ReadSingle(ini, kCylinder, "Zmax", d.Zmax);
  return o;
}

void WriteOutputOptions(IniFile& ini, const TImgToFileOpt& o) {
  ini.WriteInteger(kTransformations, "Rotation", o.Rotation);
  ini.WriteBool(kTransformations, "FlipH", o.FlipH);
  ini.WriteBool(kTransformations, "FlipV", o.FlipV);
  ini.WriteBool(kTransformations, "InOneCol", o.InOneCol);
  ini.WriteBool(kLabels, "Enable", o.LabelsEnable);
  ini.WriteBool(kLabels, "Style", o.LabelsStyle != 0);
  ini.WriteFloat(kPlate, "Xmin", o.Xmin);
  ini.WriteFloat(kPlate, "Xmax", o.Xmax);
  ini.WriteFloat(kPlate, "Ymin", o.Ymin);
  ini.WriteFloat(kPlate, "Ymax", o.Ymax);
  ini.WriteFloat(kCylinder, "R", o.R);
  ini.WriteFloat(kCylinder, "FImin", o.FImin);
  ini.WriteFloat(kCylinder, "FImax", o.FImax);
  ini.WriteFloat(kCylinder, "Zmin", o.Zmin);
  ini.WriteFloat(kCylinder, "Zmax", o.Zmax);
}

const char* MatchMethodName(MatchMethod method) {
  return method == MatchMethod::Ciede2000 ? "ciede2000" : "rgb";
}

std::optional<MatchMethod> MatchMethodFromName(std::string_view name) {
  auto equals = [&](std::string_view word) {
    if (name.size() != word.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(name[i])) != word[i]) return false;
    return true;
  };
  if (equals("rgb")) return MatchMethod::Rgb;
  if (equals("ciede2000")) return MatchMethod::Ciede2000;
  return std::nullopt;
}

MatchingOptions ReadMatchingOptions(const IniFile& ini) {
  MatchingOptions o;
  if (!ini.HasSection(kMatching)) return o;
  if (auto method = ini.ReadString(kMatching, "Method"))
    o.method = MatchMethodFromName(*method).value_or(o.method);
  o.toleranceOn = ini.ReadBool(kMatching, "Tolerance", o.toleranceOn);
  const double tolerance = ini.ReadFloat(kMatching, "ToleranceValue", o.tolerance);
  if (tolerance >= 0) o.tolerance = tolerance;
  o.continuous = ini.ReadBool(kMatching, "Continuous", o.continuous);
  if (auto text = ini.ReadString(kMatching, "NoData")) o.noDataText = *text;
  o.qualityFile = ini.ReadBool(kMatching, "QualityFile", o.qualityFile);
  return o;
}

void WriteMatchingOptions(IniFile& ini, const MatchingOptions& o) {
  if (!ini.HasSection(kMatching) && o == MatchingOptions{}) return;
  ini.WriteString(kMatching, "Method", MatchMethodName(o.method));
  ini.WriteBool(kMatching, "Tolerance", o.toleranceOn);
  ini.WriteFloat(kMatching, "ToleranceValue", o.tolerance);
  ini.WriteBool(kMatching, "Continuous", o.continuous);
  ini.WriteString(kMatching, "NoData", o.noDataText);
  ini.WriteBool(kMatching, "QualityFile", o.qualityFile);
}

std::string DepthText(double depth) { return FloatToStr(depth); }

// The same conversion as the window's thickness edits, so both give the same scale.
ScaleSnapshot ScaleFromSettings(const MainSettings& settings) {
  std::array<std::string, kDefaultScaleSize> texts;
  for (int n = 0; n < kDefaultScaleSize; ++n) texts[n] = DepthText(settings.depths[n]);
  return ReadScale(settings.colours, texts);
}

}  // namespace zs
