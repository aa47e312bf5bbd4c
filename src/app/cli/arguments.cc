/*
 * Turns an argument's text into a number, a list of numbers or a point, or into the one-line
 * problem that a usage error shows. IsNumber checks the form of the text by hand, so that
 * from_chars, which would also take words such as "inf", is given plain decimal numbers alone.
 * ReadNumber joins the two steps, and the argument functions add range, count and wording on top
 * of it. Nothing is kept between calls.
 */
#include "app/cli/arguments.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <system_error>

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

// The value of one field, or nothing when it is no number.
std::optional<double> ReadNumber(std::string_view field) {
  const std::string_view text = Trimmed(field);
  // An empty text is refused here, which is what makes text[0] below valid.
  if (!IsNumber(text)) return {};
  // from_chars takes no "+".
  const std::string_view unsigned_text = text[0] == '+' ? text.substr(1) : text;
  double value = 0;
  const auto [end, error] =
      std::from_chars(unsigned_text.data(), unsigned_text.data() + unsigned_text.size(), value);
  // Beyond a double either way: the window's reading gives the infinity or the zero, signed.
  if (error == std::errc::result_out_of_range) return TextToNum(text);
  if (error != std::errc() || end != unsigned_text.data() + unsigned_text.size()) return {};
  return value;
}

std::string Count(std::size_t n) {
  static constexpr const char* kWords[] = {N_("no"),   N_("one"), N_("two"),   N_("three"),
                                           N_("four"), N_("five"), N_("six"),  N_("seven"),
                                           N_("eight"), N_("nine")};
  return n < std::size(kWords) ? std::string(Tr(kWords[n])) : std::to_string(n);
}

std::string Must(std::string_view name, std::string_view what, std::string_view text) {
  return Fill(Tr("%1 must be %2: %3"), {name, what, Quoted(text)});
}

}  // namespace

Parsed<double> NumberArgument(std::string_view name, std::string_view text) {
  const std::optional<double> value = ReadNumber(text);
  if (!value) return Parsed<double>::Problem(Must(name, Tr("a number"), text));
  return *value;
}

Parsed<double> WholeNumberArgument(std::string_view name, std::string_view text, double max) {
  const std::optional<double> value = ReadNumber(text);
  // An infinity equals its own floor and so passes this test; it is refused below only when `max`
  // is finite.
  if (!value || *value < 0 || std::floor(*value) != *value) {
    return Parsed<double>::Problem(Must(name, Tr("a whole number, 0 or more"), text));
  }
  if (*value > max) {
    // The largest double has 309 digits before its point. An infinite `max` never gets here, since
    // no value is greater.
    char digits[400];  // every digit of the largest double
    const auto end =
        std::to_chars(digits, digits + sizeof digits, max, std::chars_format::fixed).ptr;
    return Parsed<double>::Problem(
        Must(name, Fill(Tr("a whole number from 0 to %1"), {std::string_view(digits, end - digits)}),
             text));
  }
  return *value;
}

Parsed<std::vector<double>> NumbersArgument(std::string_view name, std::string_view text,
                                            std::size_t count, std::string_view fields) {
  std::vector<double> values;
  values.reserve(count);
  bool numbers = true;
  for (std::size_t at = 0; numbers;) {
    const std::size_t comma = text.find(',', at);
    // After the last comma, npos - at is at least the length of the rest, and substr cuts it to
    // the end. A trailing comma leaves an empty field, which is no number, so "1,2," is refused.
    const std::optional<double> value = ReadNumber(text.substr(at, comma - at));
    numbers = value.has_value();
    if (numbers) values.push_back(*value);
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  // Surplus numbers are read before the count is compared: "1,2,3" for a count of 2 ends with
  // three values and is refused.
  if (!numbers || values.size() != count) {
    return Parsed<std::vector<double>>::Problem(
        Must(name,
             Fill(count == 1 ? Tr("%1 number, %2") : Tr("%1 numbers, %2"), {Count(count), fields}),
             text));
  }
  return values;
}

Parsed<Point> PointArgument(std::string_view name, std::string_view text) {
  const Parsed<std::vector<double>> values = NumbersArgument(name, text, 2, "longitude,latitude");
  if (!values.ok()) return Parsed<Point>::Problem(values.problem());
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

// Only the first "--" is dropped; a later one is an operand. The results are views, valid as long
// as the characters behind `args`.
Parsed<std::vector<std::string_view>> Operands(const std::vector<std::string_view>& args) {
  std::vector<std::string_view> operands;
  bool options = true;
  for (const std::string_view arg : args) {
    if (options && arg == "--") {
      options = false;
    } else if (options && IsOption(arg)) {
      return Parsed<std::vector<std::string_view>>::Problem(Fill(Tr("unknown option %1"), {arg}));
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
