/*
 * Picks an input format from a path's ending, in either case, or from an exact name, without
 * opening a file.
 */
#include <algorithm>
#include <string>

#include "formats/layer.h"

namespace pointtool {
namespace {

// `suffix` must be in lower case, as only the ASCII letters of `text` are folded: "A.CSV" matches
// ".csv", but nothing matches ".CSV".
bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  // A shorter text would put the start of the comparison below before its beginning.
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<long>(suffix.size()),
                    [](char a, char b) {
                      return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
                    });
}

}  // namespace

InputFormat InputFormatForPath(std::string_view path) {
  if (EndsWithIgnoringCase(path, ".csv")) return InputFormat::kCsv;
  if (EndsWithIgnoringCase(path, ".tsv") || EndsWithIgnoringCase(path, ".tab")) {
    return InputFormat::kTsv;
  }
  if (EndsWithIgnoringCase(path, ".geojson") || EndsWithIgnoringCase(path, ".json") ||
      EndsWithIgnoringCase(path, ".geojsonl") || EndsWithIgnoringCase(path, ".geojsons") ||
      EndsWithIgnoringCase(path, ".ndjson")) {
    return InputFormat::kGeoJson;
  }
  // Any other ending, or none, falls back to lines.
  return InputFormat::kLines;
}

// Case counts here, unlike in paths: "CSV" gives nullopt.
std::optional<InputFormat> InputFormatByName(std::string_view name) {
  if (name == "lines") return InputFormat::kLines;
  if (name == "csv") return InputFormat::kCsv;
  if (name == "tsv") return InputFormat::kTsv;
  if (name == "geojson") return InputFormat::kGeoJson;
  return std::nullopt;
}

}  // namespace pointtool
