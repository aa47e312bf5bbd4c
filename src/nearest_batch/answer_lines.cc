#include "nearest_batch/answer_lines.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "geometry/point.h"
#include "nearest/result_text.h"
#include "text/codepage.h"
#include "platform/parallel_for.h"
#include "nearest_batch/round_writer.h"
#include "nearest_batch/winner_names.h"
#include "text/fields.h"

namespace pointtool {
namespace {

// How much of a query file a thread reads at a time beyond the line it asks for.
constexpr std::size_t kQueryWindowBytes = std::size_t{64} << 10;

// A run of queries whose lines are made together, by one thread, and written in one call.
struct Block {
  std::size_t first, last;
  std::size_t made;  // the lines made are those of [first, made)
  Error failure;
};

class LineRounds {
 public:
  LineRounds(const Answers& answers, const LineBounds& bounds,
             const std::function<Error()>& check, const BatchSink& write,
             const Progress& progress)
      : answers_(answers),
        bounds_(bounds),
        check_(check),
        progress_(progress),
        names_(answers.records, answers.index),
        block_bytes_(std::max<std::size_t>(bounds.text_bytes / bounds.threads, 1)),
        window_(bounds.window_queries),
        per_block_(bounds.block_queries),
        writer_(write) {
    for (unsigned t = 0; t < bounds.threads; ++t) {
      query_lines_.emplace_back(answers.queries, kQueryWindowBytes);
    }
  }

  Error Run();

 private:
  Error WriteWindow(std::size_t first, std::size_t last);
  Result<std::size_t> MakeRound(std::size_t round, std::size_t last);
  void MakeLines(Block& block, LineReader& query_lines, std::string& out) const;
  void Narrow();

  const Answers& answers_;
  const LineBounds& bounds_;
  const std::function<Error()>& check_;
  const Progress& progress_;
  WinnerNames names_;
  std::vector<LineReader> query_lines_;  // one per thread
  const std::size_t block_bytes_;        // a block's text ends after the line that passes it
  std::size_t window_;
  std::size_t per_block_;
  std::vector<Block> blocks_;
  std::vector<std::string> texts_[2];  // a round being made, and the one before being written
  int side_ = 0;                       // of texts_, the round being made
  RoundWriter writer_;
};

Error LineRounds::Run() {
  const std::size_t count = answers_.winners.size();
  for (std::size_t first = 0; first < count;) {
    const std::size_t last = std::min(count, first + window_);
    if (Error error = check_()) return error;
    const Error read = names_.Read(answers_.winners, first, last, bounds_.threads,
                                   bounds_.text_bytes, progress_);
    if (read.Is(ErrorCode::kTooLarge)) {
      Narrow();
      continue;
    }
    if (read) return read;
    if (Error error = WriteWindow(first, last)) return error;
    // Widened again after names that fit easily.
    if (names_.bytes() < bounds_.text_bytes / 4) {
      window_ = std::min(bounds_.window_queries, window_ * 2);
    }
    first = last;
  }
  return writer_.Finish();
}

// Narrowed to what the names read so far say would fit, with room to spare.
void LineRounds::Narrow() {
  const double expected = static_cast<double>(names_.bytes()) /
                          static_cast<double>(std::max<std::size_t>(names_.names_read(), 1)) *
                          static_cast<double>(names_.distinct());
  const double fitting = static_cast<double>(window_) *
                         static_cast<double>(bounds_.text_bytes) / (2 * expected);
  window_ = std::max<std::size_t>(1, std::min(window_ / 2, static_cast<std::size_t>(fitting)));
}

Error LineRounds::WriteWindow(std::size_t first, std::size_t last) {
  for (std::size_t round = first; round < last;) {
    const Result<std::size_t> next = MakeRound(round, last);
    if (!next.ok()) return next.error();
    // The lines are made from what was read: from files unchanged, or not written.
    if (Error error = check_()) return error;
    if (Error error = writer_.Write(texts_[side_])) return error;
    side_ ^= 1;
    round = *next;
  }
  return {};
}

// Makes the lines of a round from query `round` on, into texts_[side_]; returns the query after
// the last line made.
Result<std::size_t> LineRounds::MakeRound(std::size_t round, std::size_t last) {
  // The blocks of this round, one per thread, each of up to `per_block_` queries. A block whose
  // text would grow past `block_bytes_` ends early; then it is the round's last, and the blocks
  // after it are made again in the next round, of fewer queries.
  blocks_.clear();
  for (std::size_t first = round; first < last && blocks_.size() < bounds_.threads;
       first += per_block_) {
    blocks_.push_back({first, std::min(last, first + per_block_), first, {}});
  }
  std::vector<std::string>& texts = texts_[side_];
  texts.resize(blocks_.size());
  ParallelFor(bounds_.threads, blocks_.size(), 1, [&](std::size_t k, std::size_t) {
    texts[k].clear();
    texts[k].reserve(block_bytes_);
    MakeLines(blocks_[k], query_lines_[k], texts[k]);
  });
  for (const Block& block : blocks_) {
    if (block.failure) return block.failure;
  }
  std::size_t kept = 0;
  while (kept < blocks_.size() && blocks_[kept].made == blocks_[kept].last) ++kept;
  if (kept < blocks_.size()) {
    per_block_ = blocks_[kept].made - blocks_[kept].first;
    texts.resize(++kept);
  } else if (per_block_ < bounds_.block_queries &&
             std::all_of(texts.begin(), texts.end(),
                         [this](const std::string& t) { return t.size() < block_bytes_ / 2; })) {
    per_block_ = std::min(bounds_.block_queries, per_block_ * 2);  // lines grown short again
  }
  return blocks_[kept - 1].made;
}

// The lines of `block`'s queries into `out`. Stops before a line whose record's name would take
// `out` past block_bytes_, and after the first line that does (the first line is always made).
void LineRounds::MakeLines(Block& block, LineReader& query_lines, std::string& out) const {
  const std::vector<TablePoint>& q = answers_.queries.points();
  block.made = block.first;
  for (; block.made < block.last; ++block.made) {
    const std::size_t i = block.made;
    const std::string_view name = names_.Of(answers_.winners[i]);
    if (i > block.first && out.size() + name.size() >= block_bytes_) return;
    std::string_view line;
    if (Error error = query_lines.Line(q[i].offset, line)) {
      block.failure = std::move(error);
      return;
    }
    AppendShownName(out, SubStrView(line, ",", 3), answers_.queries.utf16());
    out += ',';
    const TablePoint& best = answers_.index.point(answers_.winners[i]);
    const double distance = PlaneDistance({q[i].x, q[i].y}, {best.x, best.y});
    AppendNearestResult(out, name, best.x, best.y, distance, q[i].x, q[i].y);
    out += '\n';
  }
}

}  // namespace

Error WriteAnswers(const Answers& answers, const LineBounds& bounds,
                   const std::function<Error()>& check, const BatchSink& write,
                   const Progress& progress) {
  return LineRounds(answers, bounds, check, write, progress).Run();
}

}  // namespace pointtool
