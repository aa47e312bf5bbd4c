/*
 * Text passes between code pages through iconv, one converter opened per call and closed at its
 * end. Reading names is forgiving: strict conversions are tried in turn, and the last attempt
 * replaces what it cannot decode. Writing is strict, so one bad character rejects the whole text.
 * The default code page is worked out once and shared by later calls.
 */
#include "text/codepage.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>

#include "text/utf8.h"

namespace pointtool {
namespace {

// One iconv conversion, closed when it goes out of scope.
class Converter {
 public:
  Converter(const std::string& to, const std::string& from)
      : cd_(iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  // A copy would close the same descriptor a second time.
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts the whole of `in` into `out`. At a sequence that cannot be converted it fails, or,
  // given a `replacement`, writes that instead and goes on with the next byte.
  bool Convert(std::string_view in, std::string& out, const char* replacement = nullptr) {
    out.clear();
    if (!ok()) return false;
    // Returns the descriptor to its initial shift state, so nothing is carried over from an
    // earlier call.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* in_ptr = const_cast<char*>(in.data());  // iconv does not write through it
    std::size_t in_left = in.size();
    char buffer[512];
    while (true) {
      char* out_ptr = buffer;
      std::size_t out_left = sizeof buffer;
      // Once the input is used up, the call passes no input and writes any closing shift sequence.
      // The loop ends when such a pass writes nothing; empty input gets there on the first pass.
      const std::size_t done = in_left > 0
                                   ? iconv(cd_, &in_ptr, &in_left, &out_ptr, &out_left)
                                   : iconv(cd_, nullptr, nullptr, &out_ptr, &out_left);  // flush
      // Saved at once, since the append may allocate and change errno.
      const int error = errno;
      out.append(buffer, static_cast<std::size_t>(out_ptr - buffer));
      if (done != static_cast<std::size_t>(-1)) {
        if (in_left == 0 && out_ptr == buffer) return true;
        continue;
      }
      // The buffer was full; its bytes are already in `out`, and in_ptr stands at the rest.
      if (error == E2BIG) continue;
      // A failed flush has no byte left to skip, and in_left would wrap below zero.
      if (replacement == nullptr || in_left == 0) return false;
      out += replacement;  // EILSEQ or EINVAL: an invalid or truncated sequence
      ++in_ptr;
      --in_left;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
  }

 private:
  iconv_t cd_;
};

bool IsAscii(std::string_view codeset) {
  return codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII";
}

}  // namespace

const std::string& FileCodepage() {
  static const std::string codepage = [] {
    std::string codeset = "UTF-8";
    if (locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
      // The assignment copies the name, which may not outlive freelocale.
      codeset = nl_langinfo_l(CODESET, locale);
      freelocale(locale);
    }
    return IsAscii(codeset) || codeset.empty() ? std::string("UTF-8") : codeset;
  }();
  return codepage;
}

std::string NameForDisplay(std::string_view bytes, const std::string& codepage) {
  std::string out;
  // Convert clears `out` first, so a failed attempt leaves no partial text to the next.
  if (Converter(std::string("UTF-8"), codepage).Convert(bytes, out)) return out;
  if (Converter(std::string("UTF-8"), std::string("GB18030")).Convert(bytes, out)) return out;
  Converter(std::string("UTF-8"), codepage).Convert(bytes, out, "\xEF\xBF\xBD");
  return out;
}

void AppendShownName(std::string& out, std::string_view bytes, bool utf8_text,
                     const std::string& codepage) {
  if (utf8_text || (codepage == "UTF-8" && IsValidUtf8(bytes))) {
    out += bytes;
  } else {
    out += NameForDisplay(bytes, codepage);
  }
}

std::string ShownName(std::string_view bytes, bool utf8_text, const std::string& codepage) {
  std::string shown;
  AppendShownName(shown, bytes, utf8_text, codepage);
  return shown;
}

void AppendOneLineName(std::string& out, std::string_view name) {
  for (std::size_t at = 0;;) {
    const std::size_t brk = name.find_first_of("\r\n", at);
    out.append(name.substr(at, brk == std::string_view::npos ? brk : brk - at));
    if (brk == std::string_view::npos) return;
    out += "\u23CE";
    // CR LF counts as one break: in "a\r\nb", brk is 1 and `at` becomes 3, giving one mark; "\n\r"
    // gives two.
    at = brk + (name[brk] == '\r' && brk + 1 < name.size() && name[brk + 1] == '\n' ? 2 : 1);
  }
}

std::optional<std::string> ToCodepage(std::string_view utf8, const std::string& codepage) {
  std::string out;
  if (!Converter(codepage, std::string("UTF-8")).Convert(utf8, out)) return std::nullopt;
  return out;
}

}  // namespace pointtool
