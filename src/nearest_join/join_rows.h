// The rows that the join writes for one query and its neighbours, in one output format.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "formats/layer.h"
#include "formats/row_writer.h"
#include "nearest_join/join_columns.h"
#include "neighbours/neighbour_index.h"
#include "text/number_text.h"

namespace pointtool {

// One per thread: it keeps the fields of the row being made.
class JoinRows {
 public:
  // `columns` from MakeJoinColumns(queries, records); all must outlive this. `writer` writes
  // the rows of the table formats.
  JoinRows(const Layer& queries, const Layer& records, const JoinColumns& columns,
           OutputFormat format, bool query_name_first, RowWriter writer);

  // Appends to `out` the rows of query `row` for its neighbours `found`, nearest first, from
  // found[from] on, stopping after the row that makes out.size() reach `limit`; gives the index
  // of the first neighbour whose row was not appended, found.size() when none is left. With no
  // neighbour (`from` 0) the one row of empty fields, or in text none.
  std::size_t Append(std::size_t row, const std::vector<Neighbour>& found, std::size_t from,
                     std::size_t limit, std::string& out);

 private:
  std::size_t AppendText(std::size_t row, const std::vector<Neighbour>& found, std::size_t from,
                         std::size_t limit, std::string& out) const;
  // Sets the query's fields, the same for each of its rows.
  void SetQueryFields(std::size_t row);
  // Sets the fields after the query's for `rank`, from 1, and `found`, or empty ones.
  void SetFoundFields(std::size_t rank, const Neighbour* found);
  FieldView Number(int slot, double value);

  const Layer& queries_;
  const Layer& records_;
  const JoinColumns& columns_;
  const OutputFormat format_;
  const bool query_name_first_;
  RowWriter writer_;
  std::vector<FieldView> fields_;
  enum Slot { kQueryLon, kQueryLat, kRank, kLon, kLat, kDistance, kBearing, kSlots };
  char numbers_[kSlots][kNumTextMax];
};

}  // namespace pointtool
