/*
 * Reads a number from a table's field and checks a text against JSON's number form. A field is
 * trimmed, tried with the plain parser, then given to from_chars; both must reach the end of the
 * trimmed text to succeed. The JSON check moves one index through the grammar and computes no
 * value.
 */
#include "formats/strict_number.h"

#include <charconv>
#include <system_error>

#include "text/plain_number.h"

namespace pointtool {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

StrictNumber ReadStrictNumber(std::string_view& field, double& value) {
  std::size_t first = 0, last = field.size();
  while (first < last && IsBlank(field[first])) ++first;
  while (last > first && IsBlank(field[last - 1])) --last;
  if (first == last) return StrictNumber::kNotNumber;
  const char* const begin = field.data() + first;
  const char* const end = field.data() + last;
  // The writer's plain form first, without the general reader's set-up.
  double parsed;
  // Stopping short of the end is no failure yet: the general reader below starts again from
  // `begin`.
  if (ParsePlainNumber(begin, end, parsed) == end) {
    value = parsed;
    field = std::string_view(begin, static_cast<std::size_t>(end - begin));
    return StrictNumber::kNumber;
  }
  // from_chars takes neither a "+" nor, after the sign, anything but digits and "." to be read
  // as a number here ("inf", "nan").
  const char* p = begin + (*begin == '+' ? 1 : 0);
  // A "-" counts as the sign only where no "+" was skipped, so "+-5" leaves `digits` on the "-"
  // and is refused below.
  const char* const digits = p + (p < end && *p == '-' && p == begin ? 1 : 0);
  if (digits == end || !(IsDigit(*digits) || *digits == '.')) return StrictNumber::kNotNumber;
  const std::from_chars_result r = std::from_chars(p, end, parsed, std::chars_format::general);
  // Tested before the range, so "1E400x" is no number, not one out of range.
  if (r.ptr != end) return StrictNumber::kNotNumber;
  if (r.ec == std::errc::result_out_of_range) return StrictNumber::kOutOfRange;
  if (r.ec != std::errc()) return StrictNumber::kNotNumber;
  value = parsed;
  field = std::string_view(begin, static_cast<std::size_t>(end - begin));
  return StrictNumber::kNumber;
}

bool IsJsonNumber(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto digits = [&] {
    const std::size_t from = i;
    while (i < n && IsDigit(text[i])) ++i;
    return i > from;
  };
  if (i < n && text[i] == '-') ++i;
  // A leading 0 stands alone: "01" stops at index 1 and fails the last test.
  if (i < n && text[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < n && text[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == n;
}

}  // namespace pointtool
