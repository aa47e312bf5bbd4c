/*
 * Turns an amount of work into display text, with the unit choosing the wording.
 */
#include "progress/progress_units.h"

#include "messages/messages.h"
#include "text/readable_size.h"

namespace pointtool {

std::string AmountText(ProgressUnits units, std::uint64_t amount, RecordWords words) {
  // Rounding down keeps the text from overstating the amount; `words` has no effect here.
  if (units == ProgressUnits::Bytes) return ReadableSize(amount, Rounding::Down);
  return Fill(words == RecordWords::Short ? Tr("%1 个") : Tr("%1 个点"), {std::to_string(amount)});
}

}  // namespace pointtool
