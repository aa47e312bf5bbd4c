// Fuzzes the GeoJSON reader: whatever it reads, written as GeoJSON by RowWriter and read again,
// must give the same columns, fields with their kinds, and points; whatever it refuses must be
// refused with a reason (and without a crash, a leak or undefined behaviour).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/file_text.h"
#include "formats/layer.h"
#include "formats/row_writer.h"
#include "fuzz_check.h"
#include "layer_dump.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pointtool;
  using pointtool::fuzz::DumpLayer;
  using pointtool::fuzz::Require;
  using pointtool::fuzz::WriteLayer;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Result<Layer> read = ParseLayer(text, "f", InputFormat::kGeoJson, {}, NoProgress());
  if (!read.ok()) {
    const Error error = read.error();
    Require(error.Is(ErrorCode::kBadJson) || error.Is(ErrorCode::kNotGeoJson) ||
                error.Is(ErrorCode::kNotPointFeature) || error.Is(ErrorCode::kTooDeep) ||
                error.Is(ErrorCode::kTooManyColumns) || error.Is(ErrorCode::kBinaryFile),
            "refused for no reason of GeoJSON's");
    // A NUL near the start makes a binary file, and nothing else does.
    Require(error.Is(ErrorCode::kBinaryFile) == LooksBinary(text), "binary, or not, wrongly");
    Require(!error.Is(ErrorCode::kBadJson) || !error.detail().empty(), "no parser's reason");
    return 0;
  }
  const std::string out = WriteLayer(*read, OutputFormat::kGeoJson);
  const Result<Layer> again = ParseLayer(out, "f", InputFormat::kGeoJson, {}, NoProgress());
  Require(DumpLayer(read, true) == DumpLayer(again, true), "a collection written reads otherwise");
  return 0;
}
