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
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

std::string Twice(const std::string& option) { return Fill(Tr("%1 given twice"), {option}); }

// Exactly `count` numbers joined by `separator`.
bool ReadNumbers(std::string_view text, char separator, std::size_t count, double* values) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = i + 1 < count ? text.find(separator) : text.size();
    if (at == std::string_view::npos || !ReadNumber(text.substr(0, at), values[i])) return false;
    text.remove_prefix(i + 1 < count ? at + 1 : at);
  }
  return text.empty();
}

}  // namespace

std::optional<MapRequest> ParseMapArguments(const std::vector<std::string>& args,
                                            std::string& error) {
  MapRequest request;
  bool have_size = false, have_out = false;
  std::optional<MapFormat> format;
  auto fail = [&error](std::string message) {
    error = std::move(message);
    return std::nullopt;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string option = args[i];
    std::optional<std::string> value;
    if (option.rfind("--", 0) == 0 && option.find('=') != std::string::npos) {
      value = option.substr(option.find('=') + 1);
      option = option.substr(0, option.find('='));
    }
    if (option == "--help" || option == "-h") {
      request.help = true;
      return request;
    }
    const bool takes_value = option == "--point" || option == "--segment" || option == "--box" ||
                             option == "-o" || option == "--output" || option == "--size" ||
                             option == "--format";
    if (!takes_value) {
      if (option.size() > 1 && option[0] == '-') {
        return fail(Fill(Tr("unknown option '%1'"), {option}));
      }
      if (option == "-") {
        return fail(std::string(Tr("FILE must be a file: the map reads it more than once")));
      }
      if (!request.file.empty()) return fail(Fill(Tr("more than one FILE: '%1'"), {option}));
      request.file = option;
      continue;
    }
    if (!value) {
      if (i + 1 == args.size()) return fail(Fill(Tr("option '%1' needs a value"), {option}));
      value = args[++i];
    }
    double n[4];
    if (option == "--point") {
      if (request.point) return fail(Twice(option));
      if (!ReadNumbers(*value, ',', 2, n)) {
        return fail(
            Fill(Tr("--point wants longitude,latitude as two numbers, not '%1'"), {*value}));
      }
      request.point = Point{n[0], n[1]};
    } else if (option == "--segment") {
      if (request.segment) return fail(Twice(option));
      if (!ReadNumbers(*value, ',', 4, n)) {
        return fail(Fill(Tr("--segment wants x1,y1,x2,y2 as four numbers, not '%1'"), {*value}));
      }
      request.segment = Segment{{n[0], n[1]}, {n[2], n[3]}};
    } else if (option == "--box") {
      if (request.box) return fail(Twice(option));
      if (!ReadNumbers(*value, ',', 4, n)) {
        return fail(Fill(Tr("--box wants X1,X2,Y1,Y2 as four numbers, not '%1'"), {*value}));
      }
      request.box = MapBox{n[0], n[1], n[2], n[3]};
    } else if (option == "--size") {
      if (have_size) return fail(Twice(option));
      const std::size_t x = value->find('x');
      int w = 0, h = 0;
      const char* end = value->data() + value->size();
      const auto [we, wec] = std::from_chars(value->data(), value->data() + (x == std::string::npos ? 0 : x), w);
      const auto [he, hec] = x == std::string::npos
                                 ? std::from_chars_result{end, std::errc::invalid_argument}
                                 : std::from_chars(value->data() + x + 1, end, h);
      if (x == std::string::npos || x == 0 || wec != std::errc() || we != value->data() + x ||
          hec != std::errc() || he != end || (*value)[x + 1] == '+' || w < 1 || h < 1 ||
          w > kMaxSide || h > kMaxSide) {
        return fail(Fill(Tr("--size wants WIDTHxHEIGHT in pixels, each 1 to %1, not '%2'"),
                         {std::to_string(kMaxSide), *value}));
      }
      request.width = w;
      request.height = h;
      have_size = true;
    } else if (option == "--format") {
      if (format) return fail(Twice(option));
      format = MapFormatOfPath("." + *value);
      if (!format || value->find('.') != std::string::npos) {
        return fail(Fill(Tr("--format wants png, svg or pdf, not '%1'"), {*value}));
      }
    } else {  // -o
      if (have_out) return fail(Twice(option));
      if (value->empty()) return fail(std::string(Tr("-o wants a file name")));
      request.out = *value;
      have_out = true;
    }
  }
  if (!have_out) return fail(std::string(Tr("no output file: give -o OUT.png, -o OUT.svg or -o OUT.pdf")));
  // An ending that names no kind, a device's say, is written as --format says.
  const std::optional<MapFormat> named = MapFormatOfPath(request.out);
  if (!format && !named) {
    return fail(Fill(Tr("the output file '%1' must end in .png, .svg or .pdf, or --format name its kind"),
                     {request.out}));
  }
  request.format = format ? *format : *named;
  return request;
}

}  // namespace pointtool
