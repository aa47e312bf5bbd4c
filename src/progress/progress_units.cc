#include "progress/progress_units.h"

#include "text/readable_size.h"

namespace pointtool {

std::string AmountText(ProgressUnits units, std::uint64_t amount, RecordWords words) {
  if (units == ProgressUnits::Bytes) return ReadableSize(amount, Rounding::Down);
  return std::to_string(amount) + (words == RecordWords::Short ? " 个" : " 个点");
}

}  // namespace pointtool
