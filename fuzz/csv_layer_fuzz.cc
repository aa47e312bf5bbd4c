// Fuzzes the CSV and TSV reader.
//
// Input layout: one byte of options, then the table's text.
//   byte 0  bit 0: TSV rather than CSV; bits 1-2: threads 2 to 5; bits 3-7: range bytes 1 to 32
// The text read in ranges on several threads must give exactly what it gives read whole on one:
// the same layer, lines included, or the same failure at the same line. A layer read must,
// written as a table by RowWriter and read again, give the same columns, fields and points.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/layer.h"
#include "formats/row_writer.h"
#include "fuzz_check.h"
#include "layer_dump.h"

namespace {

using pointtool::fuzz::DumpLayer;
using pointtool::fuzz::Require;
using pointtool::fuzz::WriteLayer;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pointtool;
  if (size < 1) return 0;
  const InputFormat format = (data[0] & 1) != 0 ? InputFormat::kTsv : InputFormat::kCsv;
  const LayerOptions ranges{2u + ((data[0] >> 1) & 3u), 1u + (data[0] >> 3)};
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  const Result<Layer> whole = ParseLayer(text, "f", format, {}, NoProgress(), {1, 1u << 20});
  const Result<Layer> parts = ParseLayer(text, "f", format, {}, NoProgress(), ranges);
  Require(DumpLayer(whole, true) == DumpLayer(parts, true), "ranges read otherwise than whole");
  if (!whole.ok() || whole->columns().empty()) return 0;

  const std::string out = WriteLayer(
      *whole, format == InputFormat::kTsv ? OutputFormat::kTsv : OutputFormat::kCsv);
  const Result<Layer> again = ParseLayer(out, "f", format, {}, NoProgress(), ranges);
  Require(DumpLayer(whole, false) == DumpLayer(again, false), "a table written reads otherwise");
  return 0;
}
