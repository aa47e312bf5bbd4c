#include "nearest/point_record.h"

#include "text/fields.h"
#include "text/number_text.h"

namespace pointtool {

PointRecord ParsePointLine(std::string_view line) {
  return {TextToNum(SubStrView(line, ",", 1)), TextToNum(SubStrView(line, ",", 2)),
          std::string(SubStrView(line, ",", 3))};
}

std::string FormatPointLine(const PointRecord& record) {
  // NumToText writes no blanks, so there are none to trim around the numbers.
  char buffer[2 * kNumTextMax + 2];
  char* end = NumToChars(buffer, record.longitude);
  *end++ = ',';
  end = NumToChars(end, record.latitude);
  *end++ = ',';
  std::string line(buffer, end);
  line += record.name;
  return line;
}

}  // namespace pointtool
