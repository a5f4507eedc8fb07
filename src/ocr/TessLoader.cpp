#include "ocr/TessLoader.h"

#include <dlfcn.h>

#include <filesystem>
#include <string_view>

namespace zs {

namespace {

struct Loaded {
  TessModule module;
  std::string failure;  // empty when loaded
};

template <typename F>
bool Resolve(void* handle, const char* name, F*& entry) {
  entry = reinterpret_cast<F*>(dlsym(handle, name));
  return entry != nullptr;
}

// The module is looked for in the folders ZS_TESS_MODULE_DIRS names (':' between
// them), each relative to the running program's own folder: where the package
// installs it, then where the build tree puts it for its programs, tests and
// benches. Never through the environment or an absolute build path, so that an
// installed program cannot load a stray copy.
Loaded Load() {
  Loaded r;
  const std::string prefix = "the legend's numbers cannot be read: ";
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    r.failure = prefix + "the running program is not found (/proc/self/exe: " + error.message() + ")";
    return r;
  }
  std::string_view dirs = ZS_TESS_MODULE_DIRS;
  while (!dirs.empty()) {
    const std::size_t colon = dirs.find(':');
    const std::filesystem::path file =
        (exe.parent_path() / dirs.substr(0, colon) / ZS_TESS_MODULE_NAME).lexically_normal();
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    if (!std::filesystem::exists(file, error)) continue;
    // Never closed: every thread's engine is freed through it when the thread ends.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      r.failure = prefix + dlerror();
      return r;
    }
    TessModule& m = r.module;
    if (!Resolve(handle, "zs_tess_create", m.create) || !Resolve(handle, "zs_tess_read", m.read) ||
        !Resolve(handle, "zs_tess_confidence", m.confidence) ||
        !Resolve(handle, "zs_tess_free_text", m.freeText) || !Resolve(handle, "zs_tess_destroy", m.destroy)) {
      r.module = {};
      r.failure = prefix + file.string() + " is not the reading module of this program";
    }
    return r;
  }
  r.failure = prefix + "the reading module (" ZS_TESS_MODULE_NAME ") is not installed beside " + exe.string();
  return r;
}

}  // namespace

const TessModule* LoadTessModule(std::string* failure) {
  static const Loaded loaded = Load();
  if (failure) *failure = loaded.failure;
  return loaded.failure.empty() ? &loaded.module : nullptr;
}

}  // namespace zs
