#pragma once
// The Tesseract module (src/tessmodule), loaded on first use rather than linked,
// so that a run that reads no legend numbers does not load Tesseract at all.
#include <string>

#include "tessmodule/TessModule.h"

namespace zs {

struct TessModule {
  ZsTessCreate* create = nullptr;
  ZsTessRead* read = nullptr;
  ZsTessConfidence* confidence = nullptr;
  ZsTessFreeText* freeText = nullptr;
  ZsTessDestroy* destroy = nullptr;
};

// The module's entry points, loaded on the first call (from any thread) and kept
// loaded; null, with the reason in `failure`, when it cannot be found or loaded.
// A program inside the build tree it was built in takes that tree's module; any
// other only the one installed beside it (../lib/zendrasolt from its folder). The
// module is refused before it is loaded when it, or a folder on its way from /
// down, belongs to someone other than root, the user running the program and the
// program's owner, or may be written by others (a sticky folder such as /tmp
// aside); the reason names the place.
const TessModule* LoadTessModule(std::string* failure);

}  // namespace zs
