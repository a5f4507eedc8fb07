#include "tessmodule/TessModule.h"

#include <tesseract/baseapi.h>

#include <string>
#include <vector>

// libgomp's, which Tesseract is built with; declared here rather than through
// <omp.h>, which only GCC ships (a clang build has none without libomp).
extern "C" void omp_set_dynamic(int dynamic);

struct ZsTessEngine {
  tesseract::TessBaseAPI api;
};

#define ZS_TESS_EXPORT __attribute__((visibility("default")))

extern "C" ZS_TESS_EXPORT ZsTessEngine* zs_tess_create(const char* characters) {
  // The recogniser runs its networks on OpenMP threads that wait busily; with more
  // of them than free cores (one core, or a batch of pictures at once) a label
  // takes several times as long. Dynamic teams stay within the cores free.
  omp_set_dynamic(1);
  auto* e = new ZsTessEngine;
  // The word lists help with words, not numbers; leaving them out saves time.
  std::vector<std::string> names{"load_system_dawg", "load_freq_dawg"};
  std::vector<std::string> values{"0", "0"};
  if (e->api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0) {
    delete e;
    return nullptr;
  }
  e->api.SetVariable("tessedit_char_whitelist", characters);
  e->api.SetVariable("debug_file", "/dev/null");
  e->api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  return e;
}

extern "C" ZS_TESS_EXPORT char* zs_tess_read(ZsTessEngine* e, const unsigned char* grey, int width,
                                             int height, int bytesPerLine, int singleBlock) {
  e->api.SetPageSegMode(singleBlock ? tesseract::PSM_SINGLE_BLOCK : tesseract::PSM_SINGLE_LINE);
  e->api.SetImage(grey, width, height, 1, bytesPerLine);
  e->api.SetSourceResolution(300);
  return e->api.GetUTF8Text();
}

extern "C" ZS_TESS_EXPORT int zs_tess_confidence(ZsTessEngine* e) { return e->api.MeanTextConf(); }

extern "C" ZS_TESS_EXPORT void zs_tess_free_text(char* text) { delete[] text; }

extern "C" ZS_TESS_EXPORT void zs_tess_destroy(ZsTessEngine* e) { delete e; }
