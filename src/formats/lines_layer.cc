// The window's point list lines as a layer: lon, lat and the name shown, read in ranges of
// whole lines on every thread.
#include <string>
#include <string_view>

#include "formats/readers.h"
#include "pointfile/line_end.h"
#include "pointfile/point_list_reader.h"
#include "pointfile/point_record.h"
#include "text/codepage.h"
#include "text/fields.h"
#include "text/holds_number.h"
#include "text/number_text.h"
#include "text/plain_number.h"

namespace pointtool {
namespace {

// The first line start at or after `from` (> the text's start).
const char* GuessLineStart(const char* from, const char* end) {
  // A CR just before `from` ends the line only when no LF follows. In "a\r\nb" with `from` at the
  // LF, the search below finds that LF and returns the start of "b".
  if (from[-1] == '\n' || (from[-1] == '\r' && (from == end || *from != '\n'))) return from;
  const char* eol = FindLineEnd(from, end);
  if (eol == end) return end;
  return eol + (*eol == '\r' && eol + 1 < end && eol[1] == '\n' ? 2 : 1);
}

void AppendNumber(std::string& text, double value) {
  // Makes room for the longest number, writes in place, then cuts the text back to where the
  // digits end.
  const std::size_t at = text.size();
  text.resize(at + kNumTextMax);
  text.resize(static_cast<std::size_t>(NumToChars(text.data() + at, value) - text.data()));
}

// Holds only settings that never change, so the ranges' threads can all call Read on one object.
// Lines are cut at the text's end, not at the range's bound, so a line that starts before the
// bound is read whole.
class RangeLineReader {
 public:
  RangeLineReader(const char* end, bool utf8)
      : end_(end), utf8_(utf8), codepage_(FileCodepage()) {}

  template <typename Stop>
  LayerPart Read(const char* start, const char* bound, const Stop& stop) const {
    LayerPart part;
    // An empty range ends where it starts. When one long line covers a whole piece, the guess
    // lands past the bound, and ReadRanges still finds this start equal to the end of the range
    // before.
    part.begin = part.end = start;
    if (start >= bound) return part;
    part.text.reserve(static_cast<std::size_t>(bound - start) + 64);
    const char* p = start;
    std::uint64_t line = 0;  // lines before p
    while (p < bound && p < end_) {
      // Polls once in 4096 lines, first when 4095 are done, to keep the check out of the cost of
      // each line.
      if ((line & 4095) == 4095 && stop()) {
        part.stopped = true;
        return part;
      }
      const char* const eol = FindLineEnd(p, end_);
      if (static_cast<std::size_t>(eol - p) > kMaxPointLineBytes) {
        part.failure = Error(ErrorCode::kLineTooLong).AtLine(line + 1);
        return part;
      }
      const std::string_view text(p, static_cast<std::size_t>(eol - p));
      Point point;
      // A failed attempt may already have set point.x, so the slower way sets both coordinates
      // again. Only such lines need the test for numbers, as the plain form has two.
      if (!PlainCoordinates(p, eol, point)) {
        point.x = NumberField(text, 1);
        point.y = NumberField(text, 2);
        if (!HoldsNumber(SubStrView(text, ",", 1)) || !HoldsNumber(SubStrView(text, ",", 2))) {
          ++part.no_number_lines;
          if (part.first_no_number == 0) part.first_no_number = line + 1;
        }
      }
      // Each start is noted before its text is appended, three a row in the order of the columns
      // given to Join: the name of row 2 is field 2 * 3 + 2 = 8.
      part.starts.push_back(part.text.size());
      AppendNumber(part.text, point.x);
      part.starts.push_back(part.text.size());
      AppendNumber(part.text, point.y);
      part.starts.push_back(part.text.size());
      AppendShownName(part.text, SubStrView(text, ",", 3), utf8_, codepage_);
      part.points.push_back(point);
      // Every line makes a row, even one without numbers, so these run 0, 1, 2 and on without a
      // gap, and Join finds that it need not keep them.
      part.lines.push_back(line);
      ++line;
      p = eol == end_ ? end_ : eol + (*eol == '\r' && eol + 1 < end_ && eol[1] == '\n' ? 2 : 1);
    }
    part.end = p;
    part.line_ends = line;
    return part;
  }

 private:
  // The coordinates of a line "number,number" or "number,number,…" in the writer's plain form,
  // as ReadPointCoordinates takes them first; false for any other line.
  bool PlainCoordinates(const char* line, const char* eol, Point& point) const {
    if (line == eol) return false;
    const char* q = ParsePlainNumber(line, end_, point.x);
    if (q == nullptr || q == eol || *q != ',') return false;
    // An empty second field goes the slower way, before the next parse could start at the line's
    // end.
    if (q + 1 == eol) return false;
    const char* r = ParsePlainNumber(q + 1, end_, point.y);
    return r != nullptr && (r == eol || *r == ',');
  }

  const char* const end_;
  const bool utf8_;
  const std::string& codepage_;
};

}  // namespace

Result<Layer> ReadLinesLayer(const FileText& file, const RangePlan& plan,
                             const Progress& progress) {
  const char* const begin = file.bytes.get();
  const char* const end = begin + file.size;
  const RangeLineReader reader(end, file.utf8_from_utf16);
  std::vector<LayerPart> parts = ReadRanges(
      begin, end, plan, progress,
      [&](std::size_t, const char* from) { return GuessLineStart(from, end); },
      [&](const char* start, const char* bound, const auto& stop) {
        return reader.Read(start, bound, stop);
      });
  // ReadRanges returns a failed part as the last one, so the others need no look.
  if (!parts.empty() && parts.back().failure) {
    Error failure = parts.back().failure;
    if (failure.Is(ErrorCode::kCancelled)) return failure;
    std::uint64_t base = 0;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) base += parts[i].line_ends;
    failure.AtLine(failure.line() + base);
    return failure;
  }
  return LayerAssembly::Join({"lon", "lat", "name"}, 0, 1, 2,
                             {FieldKind::kNumber, FieldKind::kNumber, FieldKind::kText}, parts,
                             1, plan.threads);
}

}  // namespace pointtool
