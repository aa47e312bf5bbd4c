/*
 * Supplies one shared, stateless Progress that never cancels and inherits the empty Begin and
 * Advance.
 */
#include "progress/progress.h"

namespace pointtool {
namespace {

class Uncancelled final : public Progress {
 public:
  bool Cancelled() const override { return false; }
};

}  // namespace

const Progress& NoProgress() {
  static const Uncancelled none;
  return none;
}

}  // namespace pointtool
