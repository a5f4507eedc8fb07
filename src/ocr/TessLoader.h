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

// The module's entry points, loaded on the first call (from any thread) from
// beside the running program and kept loaded; null, with the reason in `failure`,
// when it cannot be found or loaded.
const TessModule* LoadTessModule(std::string* failure);

}  // namespace zs
