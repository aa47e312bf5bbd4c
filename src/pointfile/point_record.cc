#include "pointfile/point_record.h"

#include "text/fields.h"
#include "text/number_text.h"

namespace pointtool {

PointRecord ParsePointLine(std::string_view line) {
  return {NumberField(line, 1), NumberField(line, 2), std::string(SubStrView(line, ",", 3))};
}

namespace {

// The line's fields: the two numbers and the name joined by ",". NumToChars writes no blanks, so
// there are none to trim around the numbers.
void AppendFields(std::string& out, double longitude, double latitude, std::string_view name) {
  char numbers[2 * kNumTextMax + 2];
  char* end = NumToChars(numbers, longitude);
  *end++ = ',';
  end = NumToChars(end, latitude);
  *end++ = ',';
  out.append(numbers, end);
  out.append(name);
}

}  // namespace

std::string FormatPointLine(const PointRecord& record) {
  std::string line;
  AppendFields(line, record.longitude, record.latitude, record.name);
  return line;
}

void AppendPointLine(std::string& out, double longitude, double latitude, std::string_view name) {
  AppendFields(out, longitude, latitude, name);
  out.append("\r\n");
}

}  // namespace pointtool
