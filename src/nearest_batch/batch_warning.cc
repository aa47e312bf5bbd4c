#include "nearest_batch/batch_warning.h"

#include "nearest/result_text.h"

namespace pointtool {
std::string NearestBatchWarning(const Error& error) {
  const std::string file = "文件“" + error.path() + "”";
  switch (error.code()) {
    case ErrorCode::kNone:
    case ErrorCode::kCancelled:
    case ErrorCode::kCannotWrite:
      return {};
    case ErrorCode::kTooLarge:
      return file + "的点太多，一次最多只能查询" + std::to_string(error.limit()) + "个点。";
    case ErrorCode::kFileChanged:
      return file + "在读取时被改动，无法查询最近点。";
    case ErrorCode::kSystem:
      return "查询最近点失败：" + (error.detail().empty() ? error.reason() : error.detail());
    case ErrorCode::kNotFinite:
    case ErrorCode::kTooFar:
      if (error.count() == 0) break;  // a point of the query file itself
      return "文件“" + error.detail() + "”第" + std::to_string(error.count()) + "行的点：" +
             NearestWarning(error, error.path());
    default:
      break;
  }
  return NearestWarning(error, error.path());
}

}  // namespace pointtool
