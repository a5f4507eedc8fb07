#include "app/WindowSettings.h"

#include <cerrno>

#include "settings/IniFile.h"

namespace {

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

WindowSettings::WindowSettings(std::string path, std::string displayName)
    : path_(std::move(path)), displayName_(std::move(displayName)) {
  zs::IniFile::RemoveLeftovers(path_);
  int error = 0;
  const zs::IniFile ini = zs::IniFile::Load(path_, &error);
  if (error != 0 && error != ENOENT) {
    savable_ = false;
    startMessages_.push_back(BaseName(path_) + " could not be read (" + zs::IniFile::LoadErrorText(error) +
                             "): your settings will not be saved");
    return;
  }
  zs::ConfigNotes notes;
  loaded_.main = zs::ReadMainSettings(ini, &notes, &scaleRefused_);
  loaded_.output = zs::ReadOutputOptions(ini, &notes);
  loaded_.matching = zs::ReadMatchingOptions(ini, &notes);
  zs::NoteMisspeltNames(ini, zs::KnownSections(), notes);
  // Each refusal on its own, then the warnings (what the command line prints on
  // standard error) together in one message.
  std::string warnings;
  for (const zs::ConfigNote& note : notes) {
    if (note.kind == zs::ConfigNote::Kind::Refusal)
      startMessages_.push_back(displayName_ + ": " + note.Message());
    else
      warnings += (warnings.empty() ? "" : "\n") + displayName_ + ": " + note.Message();
  }
  if (!warnings.empty()) startMessages_.push_back(warnings);
}

std::optional<std::string> WindowSettings::Save(const State& state) const {
  if (!savable_) return std::nullopt;
  int error = 0;
  zs::IniFile ini = zs::IniFile::Load(path_, &error);
  if (error != 0 && error != ENOENT)
    return BaseName(path_) + " could not be read (" + zs::IniFile::LoadErrorText(error) +
           "): your settings are not saved";
  const bool scaleChanged =
      state.main.colours != loaded_.main.colours || state.main.depths != loaded_.main.depths;
  try {
    zs::WriteMainSettings(ini, state.main, !scaleRefused_ || scaleChanged);
    zs::WriteOutputOptions(ini, state.output);
    zs::WriteMatchingOptions(ini, state.matching);  // nothing when it was never on
    ini.Save(path_, displayName_);
  } catch (const zs::IniWriteError& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}
