#pragma once
// The window's configuration file: read once at start, saved once at exit in one
// load-change-save. A file that exists but could not be read is never written, so
// that what the user keeps in it is not replaced by defaults. A file that another
// program or window changed meanwhile keeps those changes: the save writes what this
// window changed, and where both changed a key, this window's value (the user's
// latest act) wins.
#include <optional>
#include <string>
#include <vector>

#include "output/ImgToFileOpt.h"
#include "sampling/Matching.h"
#include "settings/ConfigFile.h"

class WindowSettings {
 public:
  // What the window shows at start: the file's settings, or the defaults for what
  // could not be read.
  struct State {
    zs::MainSettings main;
    zs::TImgToFileOpt output;
    zs::MatchingOptions matching;
  };

  // Reads the file (kConfigFileName in the current directory unless told), first
  // removing the temporaries of saves that were killed.
  explicit WindowSettings(std::string path = zs::kConfigFileName,
                          std::string displayName = zs::kConfigDisplayName);

  const State& Loaded() const { return loaded_; }
  // What to tell the user once the window is up: a file that could not be read,
  // each value that was refused, then one message of the warnings (values read as
  // something else, keys missing or given twice, names close to known ones). Empty
  // when all went well.
  const std::vector<std::string>& StartMessages() const { return startMessages_; }
  bool Savable() const { return savable_; }

  // Writes the window's state into the file, keeping every line it does not own.
  // When the file is as it was read, it becomes what writing every key gives;
  // otherwise each key (the scale as one) that the file changed and this window did
  // not keeps the file's value, and the rest take the window's. Returns the message
  // to show when that failed; does nothing when the file could not be read at start.
  // `merged`, when given, receives what was kept of the file's changes and what of
  // them this window's replaced (empty when nothing), also written on standard error.
  std::optional<std::string> Save(const State& state, std::string* merged = nullptr) const;

 private:
  std::string path_;
  std::string displayName_;
  State loaded_;
  zs::IniFile read_;  // the file as read at start
  bool savable_ = true;
  bool scaleRefused_ = false;  // the file's [Scale] stays unless the user sets a scale
  std::vector<std::string> startMessages_;
};
