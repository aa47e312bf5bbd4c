// The words for a batch query that failed, apart from the batch itself: every front end that
// runs it shows these.
#pragma once

#include <string>

#include "platform/error.h"

namespace pointtool {

// The warning for a failure that NearestBatch returned, in the words of the window's query:
// for a failure of the files or of a query's point, the warning that the single query shows
// (for one query's point: "文件“Q”第i行的点：" before it); for the others, the batch's own.
// Empty for kCancelled, which has nothing to tell, and for kCannotWrite, which the front end
// that gave the lines their place words.
std::string NearestBatchWarning(const Error& error);

}  // namespace pointtool
