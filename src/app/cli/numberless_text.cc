/*
 * Words the warning and the --strict failure for lines without a number, and gathers their count
 * and first line from a Layer.
 */
#include "app/cli/numberless_text.h"

#include <ostream>

#include "app/cli/shown_text.h"

namespace pointtool {

void TellNumberless(CommandLineIo& io, const NumberlessLines& lines, const std::string& shown) {
  if (lines.count == 0) return;
  const std::string file = "文件“" + shown + "”";
  const std::string first = "第" + std::to_string(lines.first_line) + "行";
  // The whole message is shortened, file name included, so a very long name cannot make it exceed
  // the limit.
  io.err << ShownMessage(
                "pointtool: 警告：" +
                (lines.count == 1 ? file + first + "的第1或第2个字段没有数值，已按0读取。"
                                  : file + "中有" + std::to_string(lines.count) +
                                        "行的第1或第2个字段没有数值，已按0读取；第一处在" +
                                        first + "。"))
         << "\n";
}

// Expects a count of at least 1, which the callers test first; unlike TellNumberless it has no way
// out for 0.
std::string NumberlessFailure(const NumberlessLines& lines, const std::string& shown) {
  const std::string file = "文件“" + shown + "”";
  const std::string first = "第" + std::to_string(lines.first_line) + "行";
  return (lines.count == 1 ? file + first + "的第1或第2个字段没有数值"
                           : file + "中有" + std::to_string(lines.count) +
                                 "行的第1或第2个字段没有数值，第一处在" + first) +
         "；有--strict时不按0读取。";
}

NumberlessLines NumberlessOf(const Layer& layer) {
  NumberlessLines lines;
  lines.count = layer.no_number_lines();
  lines.first_line = layer.first_no_number_line();
  return lines;
}

}  // namespace pointtool
