#pragma once
// The manifest of generated maps that the map-finding and set-up benchmarks read
// (tests/data/findmap/make_findmap_fixtures.py writes it): per line a picture, ok
// or not, its field and its bar's orientation and rectangle.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/FieldRect.h"

namespace zs::bench {

struct MapEntry {
  std::string file;
  bool ok = false;
  FieldRect field;
  std::string orientation;
  FieldRect bar;
};

inline std::vector<MapEntry> ReadMapManifest(const std::string& path) {
  std::ifstream in(path);
  std::vector<MapEntry> entries;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    MapEntry e;
    std::string expect;
    s >> e.file >> expect >> e.field.left >> e.field.top >> e.field.right >> e.field.bottom >>
        e.orientation >> e.bar.left >> e.bar.top >> e.bar.right >> e.bar.bottom;
    e.ok = expect == "ok";
    entries.push_back(e);
  }
  return entries;
}

}  // namespace zs::bench
