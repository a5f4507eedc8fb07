#include "output/ResultFile.h"

namespace zs {

std::string QualityFilePath(const std::string& result, const ResultFormat& format) {
  const std::size_t slash = result.find_last_of('/');
  const std::size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = result.find_last_of('.');
  const bool extension = dot != std::string::npos && dot > baseStart;
  return result.substr(0, extension ? dot : result.size()) + ".quality" + std::string(format.Extension());
}

}  // namespace zs
