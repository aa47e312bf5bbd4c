/*
 * Turns the arguments into a MapRequest in one pass from left to right that stops at the first
 * problem. An argument goes with its value to TakeValue, or to TakeFile when it names no option
 * that takes one. Both answer with text: empty means accepted, and a message is wrapped by Bad
 * into the error returned. The format is settled after the loop, since -o and --format may come in
 * either order.
 */
#include "map/map_arguments.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "messages/messages.h"

namespace pointtool {
namespace {

constexpr int kMaxSide = 8192;

// A decimal number, the whole of `text`, finite.
bool ReadNumber(std::string_view text, double& value) {
  if (text.empty() || text.front() == '+') return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses "12abc"; isfinite is needed because from_chars reads "inf" and "nan" as
  // numbers.
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

std::string Twice(const std::string& option) { return Fill(Tr("%1 given twice"), {option}); }

// Exactly `count` numbers joined by `separator`.
bool ReadNumbers(std::string_view text, char separator, std::size_t count, double* values) {
  for (std::size_t i = 0; i < count; ++i) {
    // The last number takes all that is left, so a surplus one fails in ReadNumber: of "1,2,3"
    // with count 2, "2,3" is no number. With too few, no separator is found.
    const std::size_t at = i + 1 < count ? text.find(separator) : text.size();
    if (at == std::string_view::npos || !ReadNumber(text.substr(0, at), values[i])) return false;
    text.remove_prefix(i + 1 < count ? at + 1 : at);
  }
  return text.empty();
}

// Reads WIDTHxHEIGHT, each side 1 to kMaxSide; false for anything else.
bool ReadSize(const std::string& value, int& width, int& height) {
  const std::size_t x = value.find('x');
  if (x == std::string::npos || x == 0 || x + 1 == value.size() || value[x + 1] == '+') {
    return false;
  }
  const char* const end = value.data() + value.size();
  const auto [we, wec] = std::from_chars(value.data(), value.data() + x, width);
  const auto [he, hec] = std::from_chars(value.data() + x + 1, end, height);
  // Each number must use up its part: "800x600x2" stops at the second x and fails. A minus sign
  // parses, but the lower limit refuses it.
  return wec == std::errc() && we == value.data() + x && hec == std::errc() && he == end &&
         width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide;
}

// What the options have said so far, besides the request they fill in.
struct Seen {
  // Needed because the request's width, height and format start with usable defaults, which cannot
  // tell whether the option was given.
  bool size = false, out = false;
  std::optional<MapFormat> format;
};

// Reads the value of `option` into `request`; the problem, or empty text.
std::string TakeValue(const std::string& option, const std::string& value, MapRequest& request,
                      Seen& seen) {
  double n[4];
  if (option == "--point") {
    if (request.point) return Twice(option);
    if (!ReadNumbers(value, ',', 2, n)) {
      return Fill(Tr("--point wants longitude,latitude as two numbers, not '%1'"), {value});
    }
    request.point = Point{n[0], n[1]};
  } else if (option == "--segment") {
    if (request.segment) return Twice(option);
    if (!ReadNumbers(value, ',', 4, n)) {
      return Fill(Tr("--segment wants x1,y1,x2,y2 as four numbers, not '%1'"), {value});
    }
    request.segment = Segment{{n[0], n[1]}, {n[2], n[3]}};
  } else if (option == "--box") {
    if (request.box) return Twice(option);
    if (!ReadNumbers(value, ',', 4, n)) {
      return Fill(Tr("--box wants X1,X2,Y1,Y2 as four numbers, not '%1'"), {value});
    }
    request.box = MapBox{n[0], n[1], n[2], n[3]};
  } else if (option == "--size") {
    if (seen.size) return Twice(option);
    if (!ReadSize(value, request.width, request.height)) {
      return Fill(Tr("--size wants WIDTHxHEIGHT in pixels, each 1 to %1, not '%2'"),
                  {std::to_string(kMaxSide), value});
    }
    seen.size = true;
  } else if (option == "--format") {
    if (seen.format) return Twice(option);
    // The dot makes the value an ending, so "PNG" is matched as ".png". It would also let "a.png"
    // through, which the search for a dot below refuses.
    seen.format = MapFormatOfPath("." + value);
    if (!seen.format || value.find('.') != std::string::npos) {
      return Fill(Tr("--format wants png, svg or pdf, not '%1'"), {value});
    }
  } else {  // -o
    // -o and --output share this flag, so one of each counts as given twice.
    if (seen.out) return Twice(option);
    if (value.empty()) return std::string(Tr("-o wants a file name"));
    request.out = value;
    seen.out = true;
  }
  return {};
}

// Must list the same options as TakeValue, whose last branch takes whatever it does not know as
// the output file.
bool TakesValue(const std::string& option) {
  return option == "--point" || option == "--segment" || option == "--box" || option == "-o" ||
         option == "--output" || option == "--size" || option == "--format";
}

// Takes an argument that is no option's as FILE; the problem, or empty text.
std::string TakeFile(const std::string& arg, MapRequest& request) {
  if (arg.size() > 1 && arg[0] == '-') return Fill(Tr("unknown option '%1'"), {arg});
  if (arg == "-") return std::string(Tr("FILE must be a file: the map reads it more than once"));
  if (!request.file.empty()) return Fill(Tr("more than one FILE: '%1'"), {arg});
  request.file = arg;
  return {};
}

// The format of the picture, from --format or else OUT's ending; the problem, or empty text.
std::string TakeFormat(const Seen& seen, MapRequest& request) {
  if (!seen.out) return std::string(Tr("no output file: give -o OUT.png, -o OUT.svg or -o OUT.pdf"));
  // An ending that names no kind, a device's say, is written as --format says.
  const std::optional<MapFormat> named = MapFormatOfPath(request.out);
  if (!seen.format && !named) {
    return Fill(Tr("the output file '%1' must end in .png, .svg or .pdf, or --format name its kind"),
                {request.out});
  }
  // --format wins over the ending: -o map.svg --format png writes a PNG to map.svg.
  request.format = seen.format ? *seen.format : *named;
  return {};
}

Error Bad(std::string problem) {
  return Error(ErrorCode::kBadArgument).WithDetail(std::move(problem));
}

}  // namespace

Result<MapRequest> ParseMapArguments(const std::vector<std::string>& args) {
  MapRequest request;
  Seen seen;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string option = args[i];
    std::optional<std::string> value;
    // Only the first "=" splits, so "--output=a=b" names the file "a=b". Short options are not
    // split: "-o=x" ends as an unknown option.
    if (option.rfind("--", 0) == 0 && option.find('=') != std::string::npos) {
      value = option.substr(option.find('=') + 1);
      option = option.substr(0, option.find('='));
    }
    // Help returns before TakeFormat, so it needs no output file; a problem earlier in the list is
    // still reported instead.
    if (option == "--help" || option == "-h") {
      request.help = true;
      return request;
    }
    if (!TakesValue(option)) {
      if (std::string problem = TakeFile(option, request); !problem.empty()) return Bad(problem);
      continue;
    }
    if (!value) {
      if (i + 1 == args.size()) return Bad(Fill(Tr("option '%1' needs a value"), {option}));
      // The next argument is taken even if it starts with "-", as a negative longitude does:
      // --point -3,4. Advancing i keeps it from being read again as FILE.
      value = args[++i];
    }
    if (std::string problem = TakeValue(option, *value, request, seen); !problem.empty()) {
      return Bad(problem);
    }
  }
  if (std::string problem = TakeFormat(seen, request); !problem.empty()) return Bad(problem);
  return request;
}

}  // namespace pointtool
