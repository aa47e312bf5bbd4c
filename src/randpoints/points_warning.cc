/*
 * Turns an Error into one translated sentence about the file. PointsWarning quotes the path and
 * picks the wording by error code, leaving creation failures, refused targets and, by default,
 * whatever kept the lines from being made to helpers. What count(), limit() and detail() hold
 * depends on the code, so each case reads them in its own way.
 */
#include "randpoints/points_warning.h"

#include <string>
#include <system_error>

#include "randpoints/file_replacement.h"
#include "text/readable_size.h"
#include "text/codepage.h"
#include "messages/messages.h"

namespace pointtool {
namespace {

std::string Quoted(const std::string& text) { return "“" + text + "”"; }

std::string CreateWarning(const Error& error, const std::string& file) {
  if (error.system() == std::errc::too_many_symbolic_link_levels) {
    return Fill(Tr("无法创建文件%1：符号链接绕成了环（或一连超过%2个），找不到最终要写的文件。"),
                {file, std::to_string(kMaxLinks)});
  }
  return Fill(Tr("无法创建文件%1：%2"), {file, error.reason()});
}

// Only the detail text tells the kinds apart: anything but "block device" is worded as a socket.
std::string RefusalWarning(const Error& error, const std::string& file) {
  if (error.detail() == "block device") {
    return Fill(Tr("无法写入文件%1：它是块设备（磁盘或分区），写入会毁掉上面的数据。"), {file});
  }
  return Fill(Tr("无法写入文件%1：它是套接字，不能当作文件写入。"), {file});
}

// Why the lines were not made: the file's own reasons, not the system's.
std::string MakeWarning(const Error& error, const std::string& file, const BoundTexts& bounds) {
  const auto head = [&file](std::string_view reason) {
    return Fill(Tr("无法生成文件%1：%2"), {file, reason});
  };
  switch (error.code()) {
    case ErrorCode::kTooLarge:
      return head(Fill(Tr("点的数量%1太大，记录号最多只能数到%2。"),
                       {Quoted(error.detail()), std::to_string(error.limit())}));
    case ErrorCode::kUnencodable:
      return head(Fill(Tr("文件的编码%1无法表示名称%2。"), {FileCodepage(), Quoted(error.detail())}));
    // Here count() is the bytes needed and detail() the number of records. The need is rounded up
    // and the space down, so that rounding cannot make lines that are slightly too large appear to
    // fit.
    case ErrorCode::kDiskFull:
      return head(Fill(Tr("%1个点至少要占%2，而文件所在的磁盘只剩%3可用。"),
                       {error.detail(), ReadableSize(error.count(), Rounding::Up),
                        ReadableSize(error.limit(), Rounding::Down)}));
    case ErrorCode::kOverflow: {
      // The writer names the coordinate in Chinese ("经度", "纬度"): shown in the chosen language.
      const std::string& what = error.detail();
      // Index of the minimum in bounds, with its maximum next: latitude quotes bounds[2] and
      // bounds[3], any other detail bounds[0] and bounds[1].
      const std::size_t first = what == "纬度" ? 2 : 0;
      return head(Fill(first == 2 ? Tr("第%1个点的纬度超出了数值范围（纬度最小值%2，最大值%3）。")
                                  : Tr("第%1个点的经度超出了数值范围（经度最小值%2，最大值%3）。"),
                       {std::to_string(error.count()), Quoted(bounds[first]),
                        Quoted(bounds[first + 1])}));
    }
    default:  // out of memory, in practice
      // A failed allocation brings the exception's text as its detail, which is preferred to the
      // system's reason.
      return head(error.detail().empty() ? error.reason() : error.detail());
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
      return Fill(Tr("无法写入文件%1：%2"), {file, error.reason()});
    case ErrorCode::kCannotReplace:
      return Fill(Tr("无法保存文件%1：%2"), {file, error.reason()});
    default:
      return MakeWarning(error, file, bounds);
  }
}

}  // namespace pointtool
