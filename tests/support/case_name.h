// Names parameterised test cases after their `what` text, all in the form of the test names.
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace pointtool::testing {

// `what` in the form of a GoogleTest name: each run of ASCII letters and digits is a word that
// keeps its letters but begins with a capital, and everything between the words is dropped
// ("due east" and "DueEast" both give "DueEast", "UTF-16" gives "UTF16").
inline std::string CaseName(std::string_view what) {
  std::string name;
  bool word_start = true;
  for (const char c : what) {
    const bool lower = c >= 'a' && c <= 'z';
    const bool alnum = lower || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
    if (!alnum) {
      word_start = true;
      continue;
    }
    name += word_start && lower ? static_cast<char>(c - 'a' + 'A') : c;
    word_start = false;
  }
  return name;
}

namespace case_name_detail {

template <typename T>
struct IsTuple : std::false_type {};
template <typename... T>
struct IsTuple<std::tuple<T...>> : std::true_type {};

template <typename Param>
std::string NameOf(const Param& param) {
  if constexpr (IsTuple<Param>::value) {
    std::string name;
    std::apply([&](const auto&... part) { ((name += (name.empty() ? "" : "_") + NameOf(part)), ...); },
               param);
    return name;
  } else {
    return CaseName(param.what);
  }
}

}  // namespace case_name_detail

// The name generator of INSTANTIATE_TEST_SUITE_P for cases that carry a `what` text: the case
// is named CaseName(what); a case made by ::testing::Combine gets the names of its parts joined
// by "_". GoogleTest refuses two cases of one suite with the same name, so a table whose texts
// differ only in punctuation fails at start-up. Every table of labelled cases names them so; a
// table of plain values (a text and what it must give, shown in each failure) keeps the
// numbers GoogleTest gives.
struct NameByWhat {
  template <typename Info>
  std::string operator()(const Info& info) const {
    return case_name_detail::NameOf(info.param);
  }
};

}  // namespace pointtool::testing
