// Fuzzes the field splitter, and TextToNum on whole inputs.
//
// Input layout: two bytes of field number (int16 in the machine's byte order), one byte whose
// low two bits give the separator length (0 to 3), the separator bytes, then the text. Every
// input is checked twice: once with its own separator against a literal, slow splitter written
// here, and once with "," for the properties that the point texts and point list lines rely on.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "text/fields.h"
#include "text/number_text.h"

namespace {

using pointtool::GetSubStr;
using pointtool::SubStrView;
using pointtool::fuzz::Require;

// Splitting a text with many commas field by field is quadratic; past this many fields only the
// first ones and the ones around the end are looked at.
constexpr int kFieldsChecked = 64;

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// 1-based position of the first occurrence of `sep` in `s` at or after `from`, or 0.
std::size_t SlowFind(std::string_view s, std::string_view sep, std::size_t from) {
  for (std::size_t p = from; p + sep.size() <= s.size() + 1; ++p) {
    bool same = true;
    for (std::size_t j = 0; j < sep.size() && same; ++j) same = Fold(s[p - 1 + j]) == Fold(sep[j]);
    if (same) return p;
  }
  return 0;
}

// The splitting rule step by step, with 1-based positions.
std::string SlowField(std::string_view s, std::string_view sep, int ii) {
  if (sep.empty() || SlowFind(s, sep, 1) == 0) return {};
  std::size_t start = 1;
  std::string result;
  for (int counter = 1; counter <= ii; ++counter) {
    const std::size_t hit = SlowFind(s, sep, start);
    if (hit == 0) {
      if (counter < ii) return {};
      return start <= s.size() ? std::string(s.substr(start - 1)) : std::string();
    }
    result = std::string(s.substr(start - 1, hit - start));
    start = hit + 1;
  }
  return result;
}

// GetSubStr and SubStrView agree, and the view points into `s` itself.
std::string_view BothForms(std::string_view s, std::string_view sep, int ii) {
  const std::string copy = GetSubStr(s, sep, ii);
  const std::string_view view = SubStrView(s, sep, ii);
  Require(copy == view, "GetSubStr and SubStrView differ");
  if (!view.empty()) {
    Require(view.data() >= s.data() && view.data() + view.size() <= s.data() + s.size(),
          "SubStrView points outside the text");
  }
  return view;
}

void CheckOwnSeparator(std::string_view text, std::string_view sep, int ii) {
  Require(BothForms(text, sep, ii) == SlowField(text, sep, ii),
        "field differs from the step-by-step rule");
}

void CheckCommaFields(std::string_view text) {
  const std::size_t commas =
      static_cast<std::size_t>(std::count(text.begin(), text.end(), ','));
  const int count = commas == 0 ? 0 : static_cast<int>(commas) + 1;

  Require(BothForms(text, ",", 0).empty(), "field 0 is not empty");
  Require(BothForms(text, ",", -1).empty(), "a negative field number gave a field");
  Require(BothForms(text, ",", count + 1).empty(), "a field past the last one is not empty");
  if (count == 0) {
    Require(BothForms(text, ",", 1).empty(), "a text without a comma has a field 1");
    return;
  }

  std::string joined;
  for (int k = 1; k <= count; ++k) {
    if (k > kFieldsChecked && k < count - 1) continue;
    const std::string_view field = BothForms(text, ",", k);
    Require(field.find(',') == std::string_view::npos, "a field holds a comma");
    if (k > 1) joined += ',';
    joined += field;
  }
  if (count <= kFieldsChecked) Require(joined == text, "the fields rejoined differ from the text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);

  // TextToNum takes any bytes and never makes a NaN: its grammar has no "nan".
  Require(!std::isnan(pointtool::TextToNum(all)), "TextToNum gave NaN");

  if (size < 3) return 0;
  std::int16_t ii = 0;
  std::memcpy(&ii, data, sizeof ii);
  const std::size_t sep_size = std::min<std::size_t>(data[2] & 3u, size - 3);
  const std::string_view sep = all.substr(3, sep_size);
  const std::string_view text = all.substr(3 + sep_size);

  CheckOwnSeparator(text, sep, ii);
  CheckCommaFields(text);
  return 0;
}
