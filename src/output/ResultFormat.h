#pragma once
// What a result file looks like: its cells, the end of a table row, what starts and
// ends the file, and its extension. The run, the window's run and the quality file
// write through it. Adding a format is one ResultFormat type, its row in
// ResultFormats() and its ResultFormatKind.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "output/ImgToFileOpt.h"

namespace zs {

// One figure of a cell: a number, or the no-data text of a node without data.
struct CellFigure {
  float number = 0;
  std::optional<std::string_view> text;  // written instead of the number

  static CellFigure Number(float value) { return {value, std::nullopt}; }
  static CellFigure Text(std::string_view value) { return {0, value}; }
};

// What a file holds, for the header that starts it: the result (one value a node),
// the quality file of accurate matching (a node's masked share in percent and the
// spread of its kept values) or that of the program's own matching (a node's share
// in percent of sampled pixels far from every scale colour and the spread of its
// values), the table's columns,
// and the coordinates before each cell in one column.
enum class FileKind { Result, MatchedQuality, FarQuality };

struct FileContents {
  FileKind kind = FileKind::Result;
  int columns = 1;
  int coordinates = 0;  // 0, 2 (plate) or 3 (cylinder)
};

class ResultFormat {
 public:
  virtual ~ResultFormat() = default;

  // The file name's extension, with its dot (".txt"), and the name of the file type
  // for a save dialog ("Text files").
  virtual std::string_view Extension() const = 0;
  virtual std::string_view TypeName() const = 0;

  // Text before the first cell and after the last one.
  virtual void AppendFileStart(const FileContents& contents, std::string& out) const = 0;
  virtual void AppendFileEnd(std::string& out) const = 0;

  // A cell at output column `column` (0 .. columns-1; rows go top to bottom): the
  // node's label coordinates, then its figures (the value, or the quality file's
  // figures; at least one).
  virtual void AppendCell(int column, const NodeCoordinates& label, std::span<const CellFigure> figures,
                          std::string& out) const = 0;
  // After a table row's last cell.
  virtual void AppendRowEnd(std::string& out) const = 0;
};

// The format of the output options (TImgToFileOpt::Format and Decimals, laid out as
// a table or in one column). The objects live as long as the program.
const ResultFormat& ResultFormatOf(const TImgToFileOpt& options);

// Every format, in the order of ResultFormatKind: what the command line's --format,
// the configuration's Format key, the window's choice and the manual page (made
// from --help) say of it. A new format is its ResultFormat class with its row
// here, and its ResultFormatKind.
struct ResultFormatInfo {
  ResultFormatKind kind;
  std::string_view name;     // --format and [Transformations] Format: "tsv"
  std::string_view label;    // the window's choice: "text (tsv)"
  std::string_view summary;  // --format's help: "the program's own text file, the default"
};
std::span<const ResultFormatInfo> ResultFormats();

// The formats' names on the command line and in the configuration: "tsv", "csv".
std::string_view ResultFormatName(ResultFormatKind kind);
std::optional<ResultFormatKind> ResultFormatFromName(std::string_view name);
// "tsv or csv": the names for a refusal or a help line.
std::string ResultFormatNames();

// A text as one CSV field: in quotes when it holds a comma, a quote or a line
// end, quotes doubled.
std::string CsvField(std::string_view text);

// --decimals and the like: 0 .. kMaxDecimals, or -1 for the format's own.
inline constexpr int kMaxDecimals = 12;

}  // namespace zs
