/*
 * Turns the Error of a failed batch query into the text shown to the user, leaving to
 * NearestWarning the failures that have no batch wording.
 */
#include "nearest_batch/batch_warning.h"

#include "messages/messages.h"
#include "nearest/result_text.h"

namespace pointtool {
std::string NearestBatchWarning(const Error& error) {
  switch (error.code()) {
    case ErrorCode::kNone:
    case ErrorCode::kCancelled:
    case ErrorCode::kCannotWrite:
      return {};
    case ErrorCode::kTooLarge:
      return Fill(Tr("文件“%1”的点太多，一次最多只能查询%2个点。"),
                  {error.path(), std::to_string(error.limit())});
    case ErrorCode::kFileChanged:
      return Fill(Tr("文件“%1”在读取时被改动，无法查询最近点。"), {error.path()});
    case ErrorCode::kSystem:
      // Running out of memory arrives here with the allocation's own text as detail().
      return Fill(Tr("查询最近点失败：%1"),
                  {error.detail().empty() ? error.reason() : error.detail()});
    case ErrorCode::kNotFinite:
    case ErrorCode::kTooFar:
      if (error.count() == 0) break;  // a point of the query file itself
      return Fill(Tr("文件“%1”第%2行的点：%3"), {error.detail(), std::to_string(error.count()),
                                                 NearestWarning(error, error.path())});
    default:
      break;
  }
  return NearestWarning(error, error.path());
}

}  // namespace pointtool
