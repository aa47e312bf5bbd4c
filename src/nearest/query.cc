#include "nearest/query.h"

#include "nearest/result_text.h"

#include <cmath>
#include <exception>
#include <optional>
#include <string>

#include "form/enable_at_end.h"
#include "geometry/metres_per_degree.h"
#include "text/codepage.h"
#include "text/fields.h"
#include "text/number_text.h"

namespace pointtool {
namespace {

// The word for the direction from P to the record, along the axis of the larger offset; empty
// when the offsets are equal in size (the record on a diagonal from P, or on P).
std::string_view DirectionWord(double px, double py, double x, double y) {
  const double dx = std::fabs(x - px);
  const double dy = std::fabs(y - py);
  if (x >= px && dx > dy) return "东";
  if (y >= py && dx < dy) return "北";
  if (x <= px && dx > dy) return "西";
  if (y <= py && dx < dy) return "南";
  return "";
}

}  // namespace

void AppendNearestResult(std::string& out, std::string_view shown_name, double longitude,
                         double latitude, double distance, double px, double py) {
  char number[kNumTextMax];
  out += shown_name;
  out += ",X=";
  out.append(number, NumToChars(number, longitude));
  out += ",y=";
  out.append(number, NumToChars(number, latitude));
  out += ",Dis=";
  out.append(number, NumToChars(number, distance * MetresPerDegree));
  out += ",";
  out += DirectionWord(px, py, longitude, latitude);
}

std::string NearestResultText(const NearestScan& scan, double px, double py) {
  const NearestRecord& best = scan.best;
  std::string text;
  AppendNearestResult(text, scan.utf16 ? best.name : NameForDisplay(best.name), best.longitude,
                      best.latitude, best.distance, px, py);
  return text;
}

std::string NearestFailureText(const NearestScan& scan, const std::string& path) {
  const std::string file = "文件“" + path + "”";
  const std::string line = file + "第" + std::to_string(scan.line) + "行";
  switch (scan.kind) {
    case NearestScan::Kind::NoRecord:
      return file + "中没有任何点，无法查询最近点。";
    case NearestScan::Kind::NotFinite:
      return line + "的坐标超出了数值范围，无法计算距离。";
    case NearestScan::Kind::TooFar:
      return line + "的点离已知点P太远，距离超出了数值范围。";
    case NearestScan::Kind::ReadFailed:
    case NearestScan::Kind::Found:
    case NearestScan::Kind::Cancelled:
      break;
  }
  const ReadFailure& failure = scan.failure;
  switch (failure.kind) {
    case ReadFailure::Kind::CannotOpen:
      return "无法打开文件“" + path + "”：" + failure.reason.reason();
    case ReadFailure::Kind::NotAFile:
      return "无法读取文件“" + path + "”：它不是普通文件。";
    case ReadFailure::Kind::LineTooLong:
      return file + "第" + std::to_string(failure.line) + "行太长，不是点的记录。";
    case ReadFailure::Kind::OddLength:
      return file +
             "是UTF-16文本（开头有字节顺序标记），但字节数是奇数，最后一个字符不完整，无法读取。";
    case ReadFailure::Kind::CannotRead:
    case ReadFailure::Kind::None:
      break;
  }
  return "无法读取文件“" + path + "”：" + failure.reason.reason();
}

namespace {

// Everything between disabling and enabling Command2: sets Text2, or returns the failure's text,
// or neither when cancelled.
std::optional<std::string> Query(FormOps& form, const std::string& path,
                                 const std::string& shown_path, const ScanOptions& options,
                                 const Progress& progress, Env& env) {
  const std::string p = form.Text(TextBox::Text1);
  const double px = NumberField(p, 1);
  const double py = NumberField(p, 2);
  if (!std::isfinite(px) || !std::isfinite(py)) {
    return "已知点P“" + p + "”的坐标超出了数值范围，无法计算距离。";
  }
  const NearestScan scan = ScanNearest(path, px, py, options, progress, env);
  if (scan.kind == NearestScan::Kind::Cancelled) return std::nullopt;
  if (scan.kind != NearestScan::Kind::Found) {
    // A cancel that came as the scan was ending: the user asked for no more, a box included.
    if (progress.Cancelled()) return std::nullopt;
    return NearestFailureText(scan, shown_path);
  }
  form.SetText(TextBox::Text2, NearestResultText(scan, px, py));
  return std::nullopt;
}

}  // namespace

void QueryNearest(FormOps& form, const Progress& progress) {
  QueryNearest(form, ScanOptions{}, progress);
}

void QueryNearest(FormOps& form, const ScanOptions& options, const Progress& progress,
                  Env& env) {
  const std::string path = form.ProgramDir() + "/temp.txt";
  QueryNearestIn(form, path, path, options, progress, env);
}

void QueryNearestIn(FormOps& form, const std::string& path, const std::string& shown_path,
                    const ScanOptions& options, const Progress& progress, Env& env) {
  form.SetEnabled(Button::Command2, false);
  // Enabling the button is the last step, after a failure box too, and also when the window's
  // own operations throw.
  const EnableAtEnd enable(form, Button::Command2);
  std::optional<std::string> failure;
  try {
    failure = Query(form, path, shown_path, options, progress, env);
  } catch (const std::exception& e) {  // out of memory, or no thread to be had
    failure = std::string("查询最近点失败：") + e.what();
  }
  // The file is closed by now.
  if (failure) form.ShowMessage(*failure, MessageIcon::Warning);
}

}  // namespace pointtool
