/*
 * Splits text by walking from its start, one separator hit per field, until the wanted field is
 * reached. The view version does the work; the copying and numeric readers are built on it.
 * Nothing is remembered between calls, so reading several fields scans the text again each time.
 */
#include "text/fields.h"

#include <algorithm>

#include "text/number_text.h"

namespace pointtool {
namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool HasAsciiLetter(std::string_view s) {
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// Position of the first occurrence of `pattern` in `s` at or after `from`, or npos.
std::size_t Find(std::string_view s, std::string_view pattern, std::size_t from) {
  // Without letters, case folding changes nothing, so the plain search serves; "," takes this
  // path.
  if (!HasAsciiLetter(pattern)) return s.find(pattern, from);
  // `from` is tested first because the subtraction would wrap around if it exceeded the size.
  if (from > s.size() || pattern.size() > s.size() - from) return std::string_view::npos;
  for (std::size_t i = from; i + pattern.size() <= s.size(); ++i) {
    if (std::equal(pattern.begin(), pattern.end(), s.begin() + static_cast<std::ptrdiff_t>(i),
                   [](char a, char b) { return FoldAscii(a) == FoldAscii(b); })) {
      return i;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::string_view SubStrView(std::string_view S, std::string_view SubStr, int ii) {
  constexpr auto npos = std::string_view::npos;
  if (SubStr.empty()) return {};
  std::size_t hit = Find(S, SubStr, 0);
  if (hit == npos || ii < 1) return {};

  std::size_t start = 0;  // 0-based start of the current field
  std::string_view result;
  for (int counter = 1; counter <= ii; ++counter) {
    if (counter > 1) hit = Find(S, SubStr, start);
    if (hit == npos) {
      // For "a,b" the search after the comma finds nothing: field 2 is the rest, "b", while field
      // 3 is empty.
      if (counter < ii) return {};
      return start <= S.size() ? S.substr(start) : std::string_view{};
    }
    result = S.substr(start, hit - start);
    // One past the hit's start, whatever the separator's length: "a--b" split by "--" has "-b" as
    // field 2.
    start = hit + 1;
  }
  return result;
}

std::string GetSubStr(std::string_view S, std::string_view SubStr, int ii) {
  return std::string(SubStrView(S, SubStr, ii));
}

double NumberField(std::string_view text, int ii) { return TextToNum(SubStrView(text, ",", ii)); }

}  // namespace pointtool
