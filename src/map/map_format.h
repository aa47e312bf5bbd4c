// The kinds of file a map is written as, and how a file's name tells them.
#pragma once

#include <optional>
#include <string_view>

namespace pointtool {

enum class MapFormat { kPng, kSvg, kPdf };

// The format that `path`'s ending names (.png, .svg or .pdf, in any case), or nothing.
inline std::optional<MapFormat> MapFormatOfPath(std::string_view path) {
  const auto ends_in = [path](std::string_view end) {
    if (path.size() < end.size()) return false;
    for (std::size_t i = 0; i < end.size(); ++i) {
      const char c = path[path.size() - end.size() + i];
      if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != end[i]) return false;
    }
    return true;
  };
  if (ends_in(".png")) return MapFormat::kPng;
  if (ends_in(".svg")) return MapFormat::kSvg;
  if (ends_in(".pdf")) return MapFormat::kPdf;
  return std::nullopt;
}

}  // namespace pointtool
