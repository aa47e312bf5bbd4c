#include "app/cli/arguments.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <utility>

#include "messages/messages.h"
#include "text/number_text.h"

namespace pointtool {
namespace {

constexpr std::string_view kBlanks = " \t\r\n";

// Once a first non-blank is found a last one exists too, so the length cannot wrap: " 5 " gives
// first 1, last 1 and length 1.
std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether `text`, trimmed, is a number as the header says.
bool IsNumber(std::string_view text) {
  std::size_t at = 0;
  // Moves the shared `at` past a run of digits, possibly an empty one, and returns how many it
  // passed.
  const auto digits = [&] {
    const std::size_t from = at;
    while (at < text.size() && IsDigit(text[at])) ++at;
    return at - from;
  };
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  // Digits on both sides of the point are counted together, so "12." and ".5" pass while "." and
  // "+" end with 0 and are refused.
  std::size_t mantissa = digits();
  if (at < text.size() && text[at] == '.') {
    ++at;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (digits() == 0) return false;
  }
  // Anything left over refuses the text: "12x" stops with `at` at 2 of 3.
  return at == text.size();
}

// What a field holds.
struct Reading {
  enum Kind { kNumber, kNotNumber, kOutOfRange } kind = kNotNumber;
  double value = 0;
};

// The value of one field. A number that a double cannot hold, too large or so small but not 0
// that it would round to 0, is out of range, as a table's field is: neither an infinity nor a
// zero that nobody typed goes on to an action.
Reading ReadNumber(std::string_view field) {
  const std::string_view text = Trimmed(field);
  if (!IsNumber(text)) return {};
  // from_chars takes no "+".
  const std::string_view unsigned_text = text[0] == '+' ? text.substr(1) : text;
  double value = 0;
  const auto [end, error] =
      std::from_chars(unsigned_text.data(), unsigned_text.data() + unsigned_text.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Some denormals are told as out of range too: the window's reading rounds them alike.
    const double rounded = TextToNum(text);
    if (rounded == 0 || std::isinf(rounded)) return {Reading::kOutOfRange};
    return {Reading::kNumber, rounded};
  }
  if (error != std::errc() || end != unsigned_text.data() + unsigned_text.size()) return {};
  return {Reading::kNumber, value};
}

// The exact value of a number's text (IsNumber), not the double it rounds to: 0.DIGITS times
// 10^point, DIGITS without zeros at either end (none for 0).
struct Decimal {
  bool negative = false;
  std::string digits;
  long long point = 0;

  explicit Decimal(std::string_view text) {
    text = Trimmed(text);
    std::size_t at = 0;
    if (text[at] == '+' || text[at] == '-') negative = text[at++] == '-';
    long long before_point = 0;
    bool after_point = false;
    for (; at < text.size() && text[at] != 'e' && text[at] != 'E'; ++at) {
      if (text[at] == '.') {
        after_point = true;
      } else {
        digits += text[at];
        before_point += after_point ? 0 : 1;
      }
    }
    long long exponent = 0;
    if (at < text.size()) {
      const bool down = text[++at] == '-';
      if (text[at] == '+' || text[at] == '-') ++at;
      // Past a billion the value is out of every range anyway; no overflow.
      for (; at < text.size(); ++at) {
        exponent = std::min(exponent * 10 + (text[at] - '0'), 1'000'000'000LL);
      }
      if (down) exponent = -exponent;
    }
    const std::size_t lead = std::min(digits.find_first_not_of('0'), digits.size());
    digits.erase(0, lead);
    digits.erase(digits.find_last_not_of('0') + 1);
    point = digits.empty() ? 0 : before_point - static_cast<long long>(lead) + exponent;
  }

  bool Whole() const { return static_cast<long long>(digits.size()) <= point; }

  // Whether the value, whole and 0 or more, exceeds `max`, a whole number's digits.
  bool Exceeds(std::string_view max) const {
    if (point != static_cast<long long>(max.size())) {
      return point > static_cast<long long>(max.size());
    }
    std::string whole = digits;
    whole.resize(max.size(), '0');
    return whole > max;
  }
};

std::string Count(std::size_t n) {
  static constexpr const char* kWords[] = {N_("no"),   N_("one"), N_("two"),   N_("three"),
                                           N_("four"), N_("five"), N_("six"),  N_("seven"),
                                           N_("eight"), N_("nine")};
  return n < std::size(kWords) ? std::string(Tr(kWords[n])) : std::to_string(n);
}

std::string Must(std::string_view name, std::string_view what, std::string_view text) {
  return Fill(Tr("%1 must be %2: %3"), {name, what, Quoted(text)});
}

// The problem of a number that a double cannot hold.
std::string OutOfRange(std::string_view name, std::string_view text) {
  return Fill(Tr("%1 is beyond the range of a double: %2"), {name, Quoted(text)});
}

}  // namespace

Error BadArgument(std::string problem) {
  return Error(ErrorCode::kBadArgument).WithDetail(std::move(problem));
}

Result<double> NumberArgument(std::string_view name, std::string_view text) {
  const Reading reading = ReadNumber(text);
  if (reading.kind == Reading::kOutOfRange) return BadArgument(OutOfRange(name, text));
  if (reading.kind != Reading::kNumber) {
    return BadArgument(Must(name, Tr("a number"), text));
  }
  return reading.value;
}

Result<double> WholeNumberArgument(std::string_view name, std::string_view text, double max) {
  const Reading reading = ReadNumber(text);
  if (reading.kind == Reading::kOutOfRange) return BadArgument(OutOfRange(name, text));
  // Judged by the digits: the double of "2.0000000000000001" is whole, the number is not.
  if (reading.kind != Reading::kNumber || reading.value < 0 || !Decimal(text).Whole()) {
    return BadArgument(Must(name, Tr("a whole number, 0 or more"), text));
  }
  if (std::isinf(max)) return reading.value;
  char digits[400];  // every digit of the largest double
  const auto end = std::to_chars(digits, digits + sizeof digits, max, std::chars_format::fixed).ptr;
  const std::string_view most(digits, static_cast<std::size_t>(end - digits));
  if (Decimal(text).Exceeds(most)) {
    return BadArgument(
        Must(name, Fill(Tr("a whole number from 0 to %1"), {most}), text));
  }
  return reading.value;
}

bool WholeNumberExceeds(std::string_view text, std::uint64_t max) {
  const std::string most = std::to_string(max);
  return Decimal(text).Exceeds(most);
}

Result<std::vector<double>> NumbersArgument(std::string_view name, std::string_view text,
                                            std::size_t count, std::string_view fields) {
  std::vector<double> values;
  values.reserve(count);
  bool numbers = true, in_range = true;
  for (std::size_t at = 0; numbers;) {
    const std::size_t comma = text.find(',', at);
    const Reading reading = ReadNumber(text.substr(at, comma - at));
    in_range = in_range && reading.kind != Reading::kOutOfRange;
    numbers = reading.kind != Reading::kNotNumber;
    if (numbers) values.push_back(reading.value);
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  if (!numbers || values.size() != count) {
    return BadArgument(
        Must(name,
             Fill(count == 1 ? Tr("%1 number, %2") : Tr("%1 numbers, %2"), {Count(count), fields}),
             text));
  }
  if (!in_range) return BadArgument(OutOfRange(name, text));
  return values;
}

Result<Point> PointArgument(std::string_view name, std::string_view text) {
  const Result<std::vector<double>> values = NumbersArgument(name, text, 2, "longitude,latitude");
  if (!values.ok()) return BadArgument(values.error().detail());
  return Point{(*values)[0], (*values)[1]};
}

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    // Where char is signed, the bytes of UTF-8 text above 0x7F would be negative and pass for
    // control characters below 0x20; as unsigned they are kept as they are.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\r') {
      quoted += "\\r";
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      // A backslash, "x", two hex digits and the closing zero make five.
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

Result<std::vector<std::string_view>> Operands(const std::vector<std::string_view>& args) {
  std::vector<std::string_view> operands;
  bool options = true;
  for (const std::string_view arg : args) {
    if (options && arg == "--") {
      options = false;
    } else if (options && IsOption(arg)) {
      return BadArgument(Fill(Tr("unknown option %1"), {arg}));
    } else {
      operands.push_back(arg);
    }
  }
  return operands;
}

// The size test guards arg[1]. "-.5" is a value, but "-inf" counts as an option.
bool IsOption(std::string_view arg) {
  return arg.size() > 1 && arg[0] == '-' && !IsDigit(arg[1]) && arg[1] != '.';
}

}  // namespace pointtool
