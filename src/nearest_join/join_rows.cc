/*
 * Turns the neighbours found for one query into output appended to a caller's string, a line or
 * row for each. Append either hands over to AppendText or fills the shared fields_: the query's
 * part once per call, the found part anew before each row goes to writer_. Both paths can stop
 * early at a size limit and return the index to pass back as `from`; found.size() means the query
 * is done.
 */
#include "nearest_join/join_rows.h"

#include <cmath>
#include <string_view>
#include <utility>

#include "nearest/result_text.h"
#include "text/codepage.h"

namespace pointtool {

JoinRows::JoinRows(const Layer& queries, const Layer& records, const JoinColumns& columns,
                   OutputFormat format, bool query_name_first, RowWriter writer)
    : queries_(queries),
      records_(records),
      columns_(columns),
      format_(format),
      query_name_first_(query_name_first),
      writer_(std::move(writer)),
      fields_(columns.names.size()) {}

std::size_t JoinRows::Append(std::size_t row, const std::vector<Neighbour>& found,
                             std::size_t from, std::size_t limit, std::string& out) {
  // The records found lie anywhere in memory: ask for all of them at once, so that their
  // fetches wait together rather than one after another as each row is written.
  for (std::size_t i = from; i < found.size(); ++i) records_.PrefetchName(found[i].record);
  for (std::size_t i = from; i < found.size(); ++i) records_.PrefetchNameText(found[i].record);
  if (format_ == OutputFormat::kText) return AppendText(row, found, from, limit, out);
  SetQueryFields(row);
  // A query with no neighbours still gets one row here, its found columns null; the text format
  // writes nothing for it.
  if (found.empty()) {
    SetFoundFields(0, nullptr);
    writer_.Row(fields_, out);
  }
  for (std::size_t i = from; i < found.size();) {
    SetFoundFields(i + 1, &found[i]);
    writer_.Row(fields_, out);
    // Tested after a row and only while more remain, so each call moves on by at least one and
    // `out` may pass the limit by a row. With 3 found and the limit reached by the first, this
    // returns 1, and the next call starts at rank 2.
    if (++i < found.size() && out.size() >= limit) return i;
  }
  return found.size();
}

std::size_t JoinRows::AppendText(std::size_t row, const std::vector<Neighbour>& found,
                                 std::size_t from, std::size_t limit, std::string& out) const {
  const std::string_view query_name = query_name_first_ ? queries_.name(row) : std::string_view();
  for (std::size_t i = from; i < found.size();) {
    const Neighbour& neighbour = found[i];
    if (query_name_first_) {
      AppendOneLineName(out, query_name);
      out += ',';
    }
    // The name first, on the result's line, then the rest of the line after it.
    AppendOneLineName(out, records_.name(neighbour.record));
    AppendResultLine(out, {}, records_.points()[neighbour.record], neighbour.distance_m,
                     neighbour.direction);
    out += '\n';
    if (++i < found.size() && out.size() >= limit) return i;
  }
  return found.size();
}

// The view points into numbers_[slot], so numbers of the same row need different slots.
FieldView JoinRows::Number(int slot, double value) {
  char* text = numbers_[slot];
  return {std::string_view(text, NumToChars(text, value) - text), FieldKind::kNumber};
}

void JoinRows::SetQueryFields(std::size_t row) {
  const std::size_t count = queries_.columns().size();
  for (std::size_t c = 0; c < count; ++c) fields_[c] = queries_.field(row, c);
  // The point as it was read and sought, so that both columns are numbers for every reader.
  const Point at = queries_.points()[row];
  // Must follow the copying loop, which would otherwise put the text as read back over these two.
  fields_[queries_.lon_column()] = Number(kQueryLon, at.x);
  fields_[queries_.lat_column()] = Number(kQueryLat, at.y);
}

// The order here must match MakeJoinColumns: with 3 query columns and 1 other record column, rank
// goes to 3, the other column to 7, direction to 10, filling all 11.
void JoinRows::SetFoundFields(std::size_t rank, const Neighbour* found) {
  std::size_t c = queries_.columns().size();
  const FieldView none{{}, FieldKind::kNull};
  if (found == nullptr) {
    for (; c < fields_.size(); ++c) fields_[c] = none;
    return;
  }
  const Point at = records_.points()[found->record];
  fields_[c++] = Number(kRank, static_cast<double>(rank));
  fields_[c++] = {records_.name(found->record), FieldKind::kText};
  fields_[c++] = Number(kLon, at.x);
  fields_[c++] = Number(kLat, at.y);
  for (const std::size_t other : columns_.record_others) {
    fields_[c++] = records_.field(found->record, other);
  }
  fields_[c++] = Number(kDistance, found->distance_m);
  // A NaN bearing becomes null, so no reader meets "nan" in a number column.
  fields_[c++] = std::isnan(found->bearing_deg) ? none : Number(kBearing, found->bearing_deg);
  fields_[c++] = {DirectionLetter(found->direction), FieldKind::kText};
}

}  // namespace pointtool
