#pragma once
// What a result file looks like: its cells, the end of a table row, what starts and
// ends the file, and its extension. The run, the window's run and the quality file
// write through it. Adding a format is one ResultFormat type, its ResultFormatKind
// and the option that chooses it (see docs/architecture.md).
#include <cstdint>
#include <string>
#include <string_view>

#include "output/ImgToFileOpt.h"

namespace zs {

class ResultFormat {
 public:
  virtual ~ResultFormat() = default;

  // The file name's extension, with its dot (".txt"), and the name of the file type
  // for a save dialog ("Text files").
  virtual std::string_view Extension() const = 0;
  virtual std::string_view TypeName() const = 0;

  // Text before the first cell and after the last one.
  virtual void AppendFileStart(std::string& out) const = 0;
  virtual void AppendFileEnd(std::string& out) const = 0;

  // A cell at output column `column` (0 .. columns-1; rows go top to bottom): the
  // node's label (empty, or texts each ending with a tab) and its text (the value
  // with four decimals, the no-data text, or the quality file's figures).
  virtual void AppendCell(int column, std::string_view label, std::string_view text,
                          std::string& out) const = 0;
  // After a table row's last cell.
  virtual void AppendRowEnd(std::string& out) const = 0;
};

// The format of the output options (TImgToFileOpt::Format, laid out as a table or in
// one column). The objects live as long as the program.
const ResultFormat& ResultFormatOf(const TImgToFileOpt& options);

}  // namespace zs
