#include "nearest_batch/batch_warning.h"

#include "nearest/nearest_scan.h"
#include "nearest/result_text.h"

namespace pointtool {
namespace {

// The single query's reading failure for an Error of one of its codes.
ReadFailure ReadFailureOf(const Error& error) {
  ReadFailure failure{ReadFailure::Kind::CannotRead, error, error.line()};
  switch (error.code()) {
    case ErrorCode::kCannotOpen:
      failure.kind = ReadFailure::Kind::CannotOpen;
      break;
    case ErrorCode::kNotRegularFile:
      failure.kind = ReadFailure::Kind::NotAFile;
      break;
    case ErrorCode::kLineTooLong:
      failure.kind = ReadFailure::Kind::LineTooLong;
      break;
    case ErrorCode::kOddUtf16Length:
      failure.kind = ReadFailure::Kind::OddLength;
      break;
    default:
      break;
  }
  return failure;
}

// The warning that the single query shows for `error`, naming error.path(). Its words are the
// single query's own, which it makes from a NearestScan: the scan is made here from the Error.
// Where the single query words an Error itself, this is that call.
std::string SingleQueryWarning(const Error& error) {
  NearestScan scan;
  scan.line = error.line();
  switch (error.code()) {
    case ErrorCode::kNoRecord:
      scan.kind = NearestScan::Kind::NoRecord;
      break;
    case ErrorCode::kNotFinite:
      scan.kind = NearestScan::Kind::NotFinite;
      break;
    case ErrorCode::kTooFar:
      scan.kind = NearestScan::Kind::TooFar;
      break;
    default:
      scan.kind = NearestScan::Kind::ReadFailed;
      scan.failure = ReadFailureOf(error);
      break;
  }
  return NearestFailureText(scan, error.path());
}

}  // namespace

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
             SingleQueryWarning(error);
    default:
      break;
  }
  return SingleQueryWarning(error);
}

}  // namespace pointtool
