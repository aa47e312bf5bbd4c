// The offer of a K-nearest search of a k-d tree (Tree::Search): it gathers every point offered
// with its squared distance, and bounds the search by the K least of them, each point counted as
// often as its records (CopyGroups), so that a point held once for many copies fills the K at
// once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace pointtool::spatial {

// Every offer is gathered in `hits`; the bound is `first` until K records are held, then
// min(first, beyond(the K-th least squared distance)), beyond(d) >= d never decreasing. A K of
// kAll gathers all within `first`. `copies(i)` is how many records point i stands for.
template <typename Beyond, typename CopiesOf>
struct Gathering {
  static constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();

  std::size_t k;
  double first;
  const Beyond& beyond;
  const CopiesOf& copies;
  std::vector<double>& least;  // a max-heap of at most k
  std::vector<std::pair<std::uint32_t, double>>& hits;

  double operator()(std::size_t i, double sq) {
    hits.push_back({static_cast<std::uint32_t>(i), sq});
    if (k == kAll) return first;
    for (std::size_t c = std::min<std::size_t>(copies(i), k); c > 0; --c) {
      if (least.size() < k) {
        least.push_back(sq);
        std::push_heap(least.begin(), least.end());
      } else if (sq < least.front()) {
        std::pop_heap(least.begin(), least.end());
        least.back() = sq;
        std::push_heap(least.begin(), least.end());
      } else {
        break;
      }
    }
    return least.size() == k ? std::min(first, beyond(least.front())) : first;
  }
};

}  // namespace pointtool::spatial
