#include "nearest/point_list_writer.h"

#include "text/number_text.h"

namespace pointtool {

void AppendPointLine(std::string& out, double longitude, double latitude, std::string_view name) {
  // NumToText writes no blanks, so there is nothing to trim around the numbers.
  char numbers[2 * kNumTextMax + 2];
  char* end = NumToChars(numbers, longitude);
  *end++ = ',';
  end = NumToChars(end, latitude);
  *end++ = ',';
  out.append(numbers, end);
  out.append(name);
  out.append("\r\n");
}

}  // namespace pointtool
