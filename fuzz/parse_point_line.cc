// Fuzzes reading and writing point list lines.
//
// The whole input is read as a line and must give the record that fields 1 to 3 and TextToNum
// define. When the input has at least 16 bytes, they also make a record to write: the first 8
// bytes are the longitude's bits, the next 8 the latitude's, and the rest is the name with its
// commas dropped; its line must read back to the same name and to the numbers as their texts
// read, and the file writer must append that same line with CR LF.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "pointfile/point_record.h"
#include "pointfile/point_record.h"
#include "text/fields.h"
#include "text/number_text.h"

namespace {

using pointtool::fuzz::Require;

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void CheckParse(std::string_view line) {
  const pointtool::PointRecord record = pointtool::ParsePointLine(line);
  const std::string field1 = pointtool::GetSubStr(line, ",", 1);
  const std::string field2 = pointtool::GetSubStr(line, ",", 2);
  const std::string field3 = pointtool::GetSubStr(line, ",", 3);
  Require(SameBits(record.longitude, pointtool::TextToNum(field1)),
          "longitude is not TextToNum of field 1");
  Require(SameBits(record.latitude, pointtool::TextToNum(field2)),
          "latitude is not TextToNum of field 2");
  Require(record.name == field3, "name is not field 3");
  Require(record.name.find(',') == std::string::npos, "name holds a comma");
}

void CheckFormat(const std::uint8_t* data, std::size_t size) {
  pointtool::PointRecord record;
  std::memcpy(&record.longitude, data, 8);
  std::memcpy(&record.latitude, data + 8, 8);
  for (std::size_t i = 16; i < size; ++i) {
    if (data[i] != ',') record.name.push_back(static_cast<char>(data[i]));
  }

  const std::string line = pointtool::FormatPointLine(record);
  Require(line.size() <= 2 * pointtool::kNumTextMax + 2 + record.name.size(),
          "line longer than two numbers and the name");
  const pointtool::PointRecord back = pointtool::ParsePointLine(line);
  Require(back.name == record.name, "name does not read back");
  Require(SameBits(back.longitude,
                   pointtool::TextToNum(pointtool::NumToText(record.longitude))),
          "longitude does not read back as its text");
  Require(SameBits(back.latitude, pointtool::TextToNum(pointtool::NumToText(record.latitude))),
          "latitude does not read back as its text");

  // Into a buffer that already holds a line, as the writer reuses one.
  std::string buffer = "1,2,x\r\n";
  pointtool::AppendPointLine(buffer, record);
  Require(buffer == "1,2,x\r\n" + line + "\r\n", "the writer's line differs from FormatPointLine");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckParse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (size >= 16) CheckFormat(data, size);
  return 0;
}
