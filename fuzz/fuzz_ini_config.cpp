// The configuration file's round trip on any text: parse, read every setting
// through the configuration's readers, write them back, read again, compare.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/ConfigFile.h"
#include "settings/IniFile.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Depths go through 15-digit text; a double survives that as its text does.
bool SameSettings(const zs::MainSettings& a, const zs::MainSettings& b) {
  if (a.colours.size() != b.colours.size() || a.depths.size() != b.depths.size()) return false;
  for (std::size_t n = 0; n < a.colours.size(); ++n) {
    if (a.colours[n] != b.colours[n] || zs::DepthText(a.depths[n]) != zs::DepthText(b.depths[n]))
      return false;
  }
  return a.run == b.run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  zs::IniFile ini(text);
  // The written text is a fixed point of parsing.
  const std::string normal = ini.Text();
  Check(zs::IniFile(normal).Text() == normal);

  const zs::MainSettings settings = zs::ReadMainSettings(ini);
  const zs::TImgToFileOpt options = zs::ReadOutputOptions(ini);
  // Noting what does not read changes nothing that is read.
  zs::ConfigNotes notes;
  Check(SameSettings(zs::ReadMainSettings(ini, &notes), settings));
  Check(zs::ReadOutputOptions(ini, &notes) == options);
  Check(zs::ReadMatchingOptions(ini, &notes) == zs::ReadMatchingOptions(ini));
  zs::NoteMisspeltNames(ini, zs::KnownSections(), notes);
  for (const zs::ConfigNote& note : notes) Check(!note.text.empty() && !note.outcome.empty());

  // Written into the file they came from, and into an empty one: both read back the same.
  zs::WriteMainSettings(ini, settings);
  zs::WriteOutputOptions(ini, options);
  zs::IniFile fresh;
  zs::WriteMainSettings(fresh, settings);
  zs::WriteOutputOptions(fresh, options);
  for (const zs::IniFile& written : {zs::IniFile(ini.Text()), zs::IniFile(fresh.Text())}) {
    Check(SameSettings(zs::ReadMainSettings(written), settings));
    Check(zs::ReadOutputOptions(written) == options);
  }
  // Any section and key of the input reads the same after the text's round trip.
  if (size >= 2) {
    const std::string_view section = text.substr(0, size / 2).substr(0, 8);
    const std::string_view key = text.substr(size / 2).substr(0, 8);
    const zs::IniFile again(normal);
    Check(ini.ReadString(section, key).has_value() || !again.ReadString(section, key).has_value() ||
          zs::IniFile(text).ReadString(section, key) == again.ReadString(section, key));
  }
  return 0;
}
