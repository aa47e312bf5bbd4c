#include "app/cli/numberless_text.h"

#include <ostream>

#include "app/cli/shown_text.h"
#include "messages/messages.h"

namespace pointtool {

void TellNumberless(CommandLineIo& io, const NumberlessLines& lines, const std::string& shown) {
  if (lines.count == 0) return;
  const std::string first = std::to_string(lines.first_line);
  const std::string count = std::to_string(lines.count);
  io.err << ShownMessage(
                "pointtool: " +
                (lines.count == 1
                     ? Fill(Tr("警告：文件“%1”第%2行的第1或第2个字段没有数值，已按0读取。"),
                            {shown, first})
                     : Fill(Tr("警告：文件“%1”中有%2行的第1或第2个字段没有数值，已按0读取；"
                               "第一处在第%3行。"),
                            {shown, count, first})))
         << "\n";
}

std::string NumberlessFailure(const NumberlessLines& lines, const std::string& shown) {
  const std::string first = std::to_string(lines.first_line);
  if (lines.count == 1) {
    return Fill(Tr("文件“%1”第%2行的第1或第2个字段没有数值；有--strict时不按0读取。"),
                {shown, first});
  }
  return Fill(Tr("文件“%1”中有%2行的第1或第2个字段没有数值，第一处在第%3行；"
                 "有--strict时不按0读取。"),
              {shown, std::to_string(lines.count), first});
}

NumberlessLines NumberlessOf(const Layer& layer) {
  NumberlessLines lines;
  lines.count = layer.no_number_lines();
  lines.first_line = layer.first_no_number_line();
  return lines;
}

}  // namespace pointtool
