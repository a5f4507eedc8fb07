#include "output/ResultFormat.h"

namespace zs {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Text: the table's cells separated by tabs, each row ending with CR LF; in one
// column, every cell on a line of its own.
class TextFormat : public ResultFormat {
 public:
  explicit TextFormat(bool oneColumn) : oneColumn_(oneColumn) {}
  std::string_view Extension() const override { return ".txt"; }
  std::string_view TypeName() const override { return "Text files"; }
  void AppendFileStart(std::string&) const override {}
  void AppendFileEnd(std::string&) const override {}
  void AppendCell(int column, std::string_view label, std::string_view text,
                  std::string& out) const override {
    if (!oneColumn_ && column > 0) out.push_back('\t');
    out.append(label);
    out.append(text);
    if (oneColumn_) out.append(kLineEnd);
  }
  void AppendRowEnd(std::string& out) const override {
    if (!oneColumn_) out.append(kLineEnd);
  }

 private:
  bool oneColumn_;
};

}  // namespace

const ResultFormat& ResultFormatOf(const TImgToFileOpt& options) {
  static const TextFormat table(false), column(true);
  switch (options.Format) {
    case ResultFormatKind::Text:
      break;
  }
  return options.InOneCol ? column : table;
}

}  // namespace zs
