#include "app/WindowSettings.h"

#include <cerrno>
#include <cstdio>
#include <set>

#include "settings/IniFile.h"

namespace {

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Lower(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return out;
}

// Every key of the section in any of the files, each once, in the order first met.
std::vector<std::string> KeysOf(std::string_view section, std::initializer_list<const zs::IniFile*> files) {
  std::vector<std::string> keys;
  std::set<std::string> seen;
  for (const zs::IniFile* file : files)
    for (const std::string& key : file->KeyNames(section))
      if (seen.insert(Lower(key)).second) keys.push_back(key);
  return keys;
}

void Put(zs::IniFile& ini, std::string_view section, std::string_view key,
         const std::optional<std::string>& value) {
  if (value)
    ini.WriteString(section, key, *value);
  else
    ini.RemoveKey(section, key);
}

// "[Grig] Width, [Scale]", at most eight names and how many more.
std::string NameList(const std::vector<std::string>& names) {
  constexpr std::size_t kShown = 8;
  std::string out;
  for (std::size_t i = 0; i < names.size() && i < kShown; ++i) out += (i == 0 ? "" : ", ") + names[i];
  if (names.size() > kShown) out += " and " + std::to_string(names.size() - kShown) + " more";
  return out;
}

// The file as it is now, `disk`, given the keys that this window changed: those that
// `mine` (the file as read, with the window's state written) and `base` (the same
// with the state as read) differ in. A key the file changed since `read` and the
// window did not keeps the file's value; the scale's keys count as one, since the
// entries of two scales do not mix. Returns the names of the file's changes that
// differ from the window's values: those kept, and those the window's replaced.
std::pair<std::vector<std::string>, std::vector<std::string>> Merge(zs::IniFile& disk,
                                                                    const zs::IniFile& read,
                                                                    const zs::IniFile& base,
                                                                    const zs::IniFile& mine) {
  std::vector<std::string> kept, replaced;
  for (const zs::KnownSection& known : zs::KnownSections()) {
    const std::string& section = known.name;
    const std::vector<std::string> keys = KeysOf(section, {&mine, &base, &read, &disk});
    struct Change {
      bool window = false, disk = false, differs = false;
    };
    auto changeOf = [&](const std::string& key) {
      const auto now = disk.ReadString(section, key);
      const auto value = mine.ReadString(section, key);
      return Change{value != base.ReadString(section, key), now != read.ReadString(section, key),
                    now != value};
    };
    Change scale;  // the scale's keys together
    const bool asOne = section == "Scale";
    for (const std::string& key : keys) {
      const Change c = changeOf(key);
      scale = {scale.window || c.window, scale.disk || c.disk, scale.differs || c.differs};
    }
    if (asOne && scale.disk && scale.differs) (scale.window ? replaced : kept).push_back("[" + section + "]");
    for (const std::string& key : keys) {
      const Change c = asOne ? scale : changeOf(key);
      if (c.disk && c.differs && !asOne) (c.window ? replaced : kept).push_back("[" + section + "] " + key);
      if (!c.disk || c.window) Put(disk, section, key, mine.ReadString(section, key));
    }
  }
  return {kept, replaced};
}

}  // namespace

WindowSettings::WindowSettings(std::string path, std::string displayName)
    : path_(std::move(path)), displayName_(std::move(displayName)) {
  zs::IniFile::RemoveLeftovers(path_);
  int error = 0;
  read_ = zs::IniFile::Load(path_, &error);
  if (error != 0 && error != ENOENT) {
    savable_ = false;
    startMessages_.push_back(BaseName(path_) + " could not be read (" + zs::IniFile::LoadErrorText(error) +
                             "): your settings will not be saved");
    return;
  }
  zs::ConfigNotes notes;
  loaded_.main = zs::ReadMainSettings(read_, &notes, &scaleRefused_);
  loaded_.output = zs::ReadOutputOptions(read_, &notes);
  loaded_.matching = zs::ReadMatchingOptions(read_, &notes);
  zs::NoteMisspeltNames(read_, zs::KnownSections(), notes);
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

std::optional<std::string> WindowSettings::Save(const State& state, std::string* merged) const {
  if (merged != nullptr) merged->clear();
  if (!savable_) return std::nullopt;
  int error = 0;
  zs::IniFile ini = zs::IniFile::Load(path_, &error);
  if (error != 0 && error != ENOENT)
    return BaseName(path_) + " could not be read (" + zs::IniFile::LoadErrorText(error) +
           "): your settings are not saved";
  auto writeInto = [this](zs::IniFile& file, const State& s) {
    const bool scaleChanged = s.main.colours != loaded_.main.colours || s.main.depths != loaded_.main.depths;
    zs::WriteMainSettings(file, s.main, !scaleRefused_ || scaleChanged);
    zs::WriteOutputOptions(file, s.output);
    zs::WriteMatchingOptions(file, s.matching);  // nothing when it was never on
  };
  try {
    if (ini.Text() == read_.Text()) {
      writeInto(ini, state);  // nothing changed meanwhile: every key written, as always
    } else {
      zs::IniFile base = read_;
      zs::IniFile mine = read_;
      writeInto(base, loaded_);
      writeInto(mine, state);
      const auto [kept, replaced] = Merge(ini, read_, base, mine);
      std::string note;
      if (!kept.empty()) note = "kept its " + NameList(kept);
      if (!replaced.empty())
        note += (note.empty() ? "" : "; ") + std::string("saved this window's ") + NameList(replaced) +
                " over its own";
      if (!note.empty()) {
        note = displayName_ + " was changed by another program meanwhile: " + note;
        std::fprintf(stderr, "zendrasolt: %s\n", note.c_str());
        if (merged != nullptr) *merged = note;
      }
    }
    ini.Save(path_, displayName_);
  } catch (const zs::IniWriteError& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}
