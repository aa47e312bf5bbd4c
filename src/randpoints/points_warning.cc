#include "randpoints/points_warning.h"

#include <string>
#include <system_error>

#include "randpoints/file_replacement.h"
#include "text/readable_size.h"
#include "text/codepage.h"

namespace pointtool {
namespace {

std::string Quoted(const std::string& text) { return "“" + text + "”"; }

std::string CreateWarning(const Error& error, const std::string& file) {
  if (error.system() == std::errc::too_many_symbolic_link_levels) {
    return "无法创建文件" + file + "：符号链接绕成了环（或一连超过" + std::to_string(kMaxLinks) +
           "个），找不到最终要写的文件。";
  }
  return "无法创建文件" + file + "：" + error.reason();
}

std::string RefusalWarning(const Error& error, const std::string& file) {
  if (error.detail() == "block device") {
    return "无法写入文件" + file + "：它是块设备（磁盘或分区），写入会毁掉上面的数据。";
  }
  return "无法写入文件" + file + "：它是套接字，不能当作文件写入。";
}

// Why the lines were not made: the file's own reasons, not the system's.
std::string MakeWarning(const Error& error, const std::string& file, const BoundTexts& bounds) {
  const std::string head = "无法生成文件" + file + "：";
  switch (error.code()) {
    case ErrorCode::kTooLarge:
      return head + "点的数量" + Quoted(error.detail()) + "太大，记录号最多只能数到" +
             std::to_string(error.limit()) + "。";
    case ErrorCode::kUnencodable:
      return head + "文件的编码" + FileCodepage() + "无法表示名称" + Quoted(error.detail()) + "。";
    case ErrorCode::kDiskFull:
      return head + error.detail() + "个点至少要占" + ReadableSize(error.count(), Rounding::Up) +
             "，而文件所在的磁盘只剩" + ReadableSize(error.limit(), Rounding::Down) + "可用。";
    case ErrorCode::kOverflow: {
      const std::string& what = error.detail();
      const std::size_t first = what == "纬度" ? 2 : 0;
      return head + "第" + std::to_string(error.count()) + "个点的" + what + "超出了数值范围（" +
             what + "最小值" + Quoted(bounds[first]) + "，最大值" + Quoted(bounds[first + 1]) +
             "）。";
    }
    default:  // out of memory, in practice
      return head + (error.detail().empty() ? error.reason() : error.detail());
  }
}

}  // namespace

std::string PointsWarning(const Error& error, const std::string& path, const BoundTexts& bounds) {
  const std::string file = Quoted(path);
  switch (error.code()) {
    case ErrorCode::kNone:
    case ErrorCode::kCancelled:
      return {};
    case ErrorCode::kCannotCreate:
      return CreateWarning(error, file);
    case ErrorCode::kNotRegularFile:
      return RefusalWarning(error, file);
    case ErrorCode::kCannotWrite:
      return "无法写入文件" + file + "：" + error.reason();
    case ErrorCode::kCannotReplace:
      return "无法保存文件" + file + "：" + error.reason();
    default:
      return MakeWarning(error, file, bounds);
  }
}

}  // namespace pointtool
