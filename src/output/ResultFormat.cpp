#include "output/ResultFormat.h"

#include <charconv>
#include <memory>
#include <vector>

#include "base/NumberText.h"

namespace zs {

namespace {

// The names of a cell's figures, as a header gives them.
std::span<const char* const> FigureNames(const FileContents& contents) {
  static const char* const kValue[] = {"value"};
  static const char* const kMatched[] = {"masked_percent", "spread"};
  static const char* const kFar[] = {"far_percent", "spread"};
  switch (contents.kind) {
    case FileKind::MatchedQuality:
      return kMatched;
    case FileKind::FarQuality:
      return kFar;
    case FileKind::Result:
      break;
  }
  return kValue;
}

// A number with `decimals` decimals, as printf("%.*f") gives it, or `digits`
// significant digits as printf("%.*g") does; std::to_chars, since printf follows the
// C locale, which Qt sets from the environment (a comma in some).
void AppendNumber(float value, int decimals, int digits, std::string& out) {
  char text[128];
  const auto result = decimals >= 0 ? std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                                    std::chars_format::fixed, decimals)
                                    : std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                                    std::chars_format::general, digits);
  out.append(text, result.ptr);
}

// What the text and CSV formats share: the layout (a table, or one column) and the
// values' decimals (-1 for each format's own number text), and nothing after the
// last row.
class LayoutFormat : public ResultFormat {
 public:
  LayoutFormat(bool oneColumn, int decimals) : oneColumn_(oneColumn), decimals_(decimals) {}
  void AppendFileEnd(std::string&) const override {}

 protected:
  bool oneColumn_;
  int decimals_;
};

// Text: the table's cells separated by tabs, each row ending with CR LF; in one
// column, every cell on a line of its own. Values with four decimals, coordinates
// with two significant digits. A quality file starts with a comment line naming
// its figures; a result has no header.
class TextFormat final : public LayoutFormat {
 public:
  using LayoutFormat::LayoutFormat;
  std::string_view Extension() const override { return ".txt"; }
  std::string_view TypeName() const override { return "Text files"; }
  void AppendFileStart(const FileContents& contents, std::string& out) const override {
    if (contents.kind == FileKind::Result) return;
    out.append("# ");
    for (int n = 0; n < contents.coordinates; ++n) out.append(kLabelCoordinateNames[n]).append("\t");
    const std::span<const char* const> figures = FigureNames(contents);
    for (std::size_t f = 0; f < figures.size(); ++f) out.append(f > 0 ? "\t" : "").append(figures[f]);
    if (!oneColumn_) out.append(", for each node of a row");
    out.append(kLineEnd);
  }
  void AppendCell(int column, const NodeCoordinates& label, std::span<const CellFigure> figures,
                  std::string& out) const override {
    if (label.count == 0 && figures.size() == 1 && !figures[0].text && decimals_ < 0) [[likely]] {
      // The common cell, a value alone, made in place and appended at once: a run
      // writes millions of them.
      char cell[kFixed4MaxLength + 3];
      std::size_t size = 0;
      if (!oneColumn_ && column > 0) cell[size++] = '\t';
      size += FormatFixed4(figures[0].number, cell + size);
      if (oneColumn_) {
        cell[size++] = '\r';
        cell[size++] = '\n';
      }
      out.append(cell, size);
      return;
    }
    if (!oneColumn_ && column > 0) out.push_back('\t');
    for (int n = 0; n < label.count; ++n) out.append(LabelCoordinateText(label.values[n])).push_back('\t');
    AppendFigure(figures[0], out);
    for (std::size_t f = 1; f < figures.size(); ++f) {
      out.push_back('\t');
      AppendFigure(figures[f], out);
    }
    if (oneColumn_) out.append(kLineEnd);
  }
  void AppendRowEnd(std::string& out) const override {
    if (!oneColumn_) out.append(kLineEnd);
  }

 private:
  static constexpr std::string_view kLineEnd = "\r\n";

  void AppendFigure(const CellFigure& figure, std::string& out) const {
    if (decimals_ < 0 && !figure.text) [[likely]] {
      char number[kFixed4MaxLength];
      out.append(number, FormatFixed4(figure.number, number));
    } else if (figure.text) {
      out.append(*figure.text);
    } else {
      AppendNumber(figure.number, decimals_, 0, out);
    }
  }
};

// CSV as spreadsheets read it: commas, LF, a header row naming the columns (c0,
// c1, ... in the table; x, y, value in one column with labels), coordinates in full
// (the shortest text that reads back as the same float), values with six
// significant digits.
class CsvFormat final : public LayoutFormat {
 public:
  using LayoutFormat::LayoutFormat;
  std::string_view Extension() const override { return ".csv"; }
  std::string_view TypeName() const override { return "CSV files"; }
  void AppendFileStart(const FileContents& contents, std::string& out) const override {
    const std::span<const char* const> figures = FigureNames(contents);
    bool first = true;
    auto name = [&](const std::string& text) {
      if (!first) out.push_back(',');
      out.append(text);
      first = false;
    };
    if (oneColumn_) {
      for (int n = 0; n < contents.coordinates; ++n) name(kLabelCoordinateNames[n]);
      for (const char* figure : figures) name(figure);
    } else {
      for (int c = 0; c < contents.columns; ++c) {
        const std::string column = "c" + std::to_string(c);
        if (contents.kind == FileKind::Result)
          name(column);
        else
          for (const char* figure : figures) name(column + "_" + figure);
      }
    }
    out.push_back('\n');
  }
  void AppendCell(int column, const NodeCoordinates& label, std::span<const CellFigure> figures,
                  std::string& out) const override {
    if (!oneColumn_ && column > 0) out.push_back(',');
    for (int n = 0; n < label.count; ++n) out.append(ShortestFloatText(label.values[n])).push_back(',');
    for (std::size_t f = 0; f < figures.size(); ++f) {
      if (f > 0) out.push_back(',');
      if (figures[f].text)
        AppendField(*figures[f].text, out);
      else
        AppendNumber(figures[f].number, decimals_, 6, out);
    }
    if (oneColumn_) out.push_back('\n');
  }
  void AppendRowEnd(std::string& out) const override {
    if (!oneColumn_) out.push_back('\n');
  }

 private:
  static void AppendField(std::string_view text, std::string& out) { out.append(CsvField(text)); }
};

constexpr int kLayouts = 2;                        // table, one column
constexpr int kDecimalChoices = kMaxDecimals + 2;  // -1 .. kMaxDecimals

template <class Format>
void AddFormats(std::vector<std::unique_ptr<const ResultFormat>>& formats) {
  for (int layout = 0; layout < kLayouts; ++layout)
    for (int decimals = -1; decimals <= kMaxDecimals; ++decimals)
      formats.push_back(std::make_unique<Format>(layout == 1, decimals));
}

// The formats' rows and, beside each, how its writers are made (one per layout and
// choice of decimals).
struct FormatRow {
  ResultFormatInfo info;
  void (*add)(std::vector<std::unique_ptr<const ResultFormat>>&);
};
constexpr FormatRow kFormatRows[] = {
    {{ResultFormatKind::Text, "tsv", "text (tsv)", "the program's own text file, the default"},
     AddFormats<TextFormat>},
    {{ResultFormatKind::Csv, "csv", "csv",
      "comma-separated, a header row, values with six significant digits, coordinates in full; named with "
      ".csv"},
     AddFormats<CsvFormat>},
};

// Every writer there can be, made once: each holds only its layout and decimals.
const std::vector<std::unique_ptr<const ResultFormat>> kFormats = [] {
  std::vector<std::unique_ptr<const ResultFormat>> all;
  for (const FormatRow& row : kFormatRows) row.add(all);
  return all;
}();

// The row of a kind; the first (the text file) for a value no row has.
std::size_t RowOf(ResultFormatKind kind) {
  for (std::size_t i = 0; i < std::size(kFormatRows); ++i)
    if (kFormatRows[i].info.kind == kind) return i;
  return 0;
}

}  // namespace

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::span<const ResultFormatInfo> ResultFormats() {
  // Made on first use, so that other files' static tables (the command line's
  // options) may read it.
  static const std::vector<ResultFormatInfo> infos = [] {
    std::vector<ResultFormatInfo> all;
    for (const FormatRow& row : kFormatRows) all.push_back(row.info);
    return all;
  }();
  return infos;
}

const ResultFormat& ResultFormatOf(const TImgToFileOpt& options) {
  const int kind = static_cast<int>(RowOf(options.Format));
  const int decimals = options.Decimals >= 0 && options.Decimals <= kMaxDecimals ? options.Decimals : -1;
  const int index = (kind * kLayouts + (options.InOneCol ? 1 : 0)) * kDecimalChoices + decimals + 1;
  return *kFormats[static_cast<std::size_t>(index)];
}

std::string_view ResultFormatName(ResultFormatKind kind) { return kFormatRows[RowOf(kind)].info.name; }

std::string ResultFormatNames() {
  std::string names;
  for (std::size_t i = 0; i < std::size(kFormatRows); ++i) {
    if (i > 0) names += i + 1 == std::size(kFormatRows) ? " or " : ", ";
    names += kFormatRows[i].info.name;
  }
  return names;
}

std::optional<ResultFormatKind> ResultFormatFromName(std::string_view name) {
  for (const FormatRow& row : kFormatRows)
    if (row.info.name == name) return row.info.kind;
  return std::nullopt;
}

}  // namespace zs
