/*
 * Builds the name of the quality file beside a result, and swaps the column names of a CSV header
 * while the text streams on to another sink.
 */
#include "output/ResultFile.h"

#include <algorithm>

namespace zs {

std::string QualityFilePath(const std::string& result, const ResultFormat& format) {
  const std::size_t slash = result.find_last_of('/');
  const std::size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = result.find_last_of('.');
  // A dot in a folder name or at the start of the base name begins no extension: "out.d/.run"
  // becomes "out.d/.run.quality.txt".
  const bool extension = dot != std::string::npos && dot > baseStart;
  return result.substr(0, extension ? dot : result.size()) + ".quality" + std::string(format.Extension());
}

void RenamedColumnsSink::Write(std::string_view text) {
  if (headerDone_) return to_.Write(text);
  const std::size_t end = text.find('\n');
  header_.append(text.substr(0, end));
  if (end == std::string_view::npos) return;
  std::string renamed;
  std::size_t at = 0;
  // The <= lets an empty last field count as a column; "x,y,value" with the names {"T", ""} gives
  // "T,y,value".
  for (std::size_t n = 0; at <= header_.size(); ++n) {
    const std::size_t comma = std::min(header_.find(',', at), header_.size());
    if (n > 0) renamed.push_back(',');
    if (n < names_.size() && !names_[n].empty())
      renamed += CsvField(names_[n]);
    else
      renamed.append(header_, at, comma - at);
    at = comma + 1;
  }
  renamed.append(text.substr(end));
  headerDone_ = true;
  to_.Write(renamed);
}

}  // namespace zs
