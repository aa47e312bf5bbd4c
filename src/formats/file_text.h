// A file's text read whole into memory, on several threads, for the readers of layers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/error.h"
#include "progress/progress.h"

namespace pointtool {

// Zero bytes kept after the text, for readers that look past its end in blocks (simdjson asks
// for 64).
inline constexpr std::size_t kTextPadding = 64;

struct FileText {
  std::unique_ptr<char[]> bytes;  // the text, then kTextPadding zero bytes
  std::size_t size = 0;           // of the text
  bool utf8_from_utf16 = false;   // the file was UTF-16, and this is its text in UTF-8

  std::string_view view() const { return {bytes.get(), size}; }
};

// Reads the file at `path` whole: its bytes after a UTF-8 byte-order mark, or the UTF-8 text
// of a UTF-16 file with its mark, as the point list readers take them. A file whose size says 0
// (one of /proc) is read to the end of its reads. Regular files only; the blocks of a file are
// read on up to `threads` threads. With a `line_limit` (> 0), the text may end early, after
// no more than a few reads of the limit a thread past a line's start, once a run of more than
// `line_limit` bytes without a line end (LF or CR) shows that the file holds a line longer than
// that: every line up to the first such one is whole, and so is as much of it as passes the
// limit. Fails as a point list reader does: kCannotOpen, kNotRegularFile, kCannotRead (with the
// system's reason), kOddUtf16Length, or kCancelled once `progress` is (polled before each
// block). Reports the bytes read to `progress`.
Error ReadFileText(const std::string& path, unsigned threads, std::uint64_t line_limit,
                   const Progress& progress, Env& env, FileText& text);

// The bytes at a text's start that tell a binary file (an image, a shapefile's .shp, a zip)
// from a text: one NUL among them, which no text of points holds. Only the start is looked at,
// so the check costs nothing next to the reading.
inline constexpr std::size_t kBinaryCheckBytes = 4096;

// Whether `text` has a NUL byte among its first kBinaryCheckBytes.
inline bool LooksBinary(std::string_view text) {
  return text.substr(0, kBinaryCheckBytes).find('\0') != std::string_view::npos;
}

// `text` copied into a FileText, a UTF-8 byte-order mark at its start left out.
FileText CopyText(std::string_view text);

}  // namespace pointtool
