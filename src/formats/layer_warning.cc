/*
 * Turns the error of a failed layer read into Chinese text to show, with the error as its sole
 * input. The error's code picks a translated reason, and `cannot` fills that reason and sets it
 * behind the file's path. Some codes share several reasons, told apart by count() or detail(). A
 * code without a case of its own ends at the last return, which shows the error's own reason().
 */
#include "formats/layer_warning.h"

#include "messages/messages.h"

namespace pointtool {

std::string LayerWarning(const Error& error) {
  // "无法读取文件“PATH”：" and the reason; in the reason %1 is the line's number and %2 the
  // column's name (or the detail), where it has them.
  const std::string line = std::to_string(error.line());
  // The reason is filled first and on its own, so its %1 and %2 never meet those of the outer
  // text, which are the path and the finished reason. `third` and `fourth` are for %3 and %4; they
  // may view a temporary std::to_string, which lives until the calling statement ends.
  const auto cannot = [&](std::string_view reason, std::string_view third = {},
                          std::string_view fourth = {}) {
    return Fill(Tr("无法读取文件“%1”：%2"),
                {error.path(), Fill(reason, {line, error.detail(), third, fourth})});
  };
  switch (error.code()) {
    case ErrorCode::kNone:
    case ErrorCode::kCancelled:
      return {};
    case ErrorCode::kCannotOpen:
      return Fill(Tr("无法打开文件“%1”：%2"), {error.path(), error.reason()});
    case ErrorCode::kNotRegularFile:
      return cannot(Tr("它不是普通文件。"));
    case ErrorCode::kLineTooLong:
      return cannot(Tr("第%1行太长，不是点的记录。"));
    case ErrorCode::kOddUtf16Length:
      return cannot(Tr("它是UTF-16文本（开头有字节顺序标记），但字节数是奇数，最后一个字符不完整。"));
    // count() is a flag here, not an amount: 1 picks the words for a WKT column.
    case ErrorCode::kBadField:
      if (error.count() == 1) return cannot(Tr("第%1行“%2”列不是WKT的点（POINT (x y)）。"));
      return cannot(Tr("第%1行“%2”列不是数。"));
    case ErrorCode::kBinaryFile:
      return cannot(Tr("它是二进制文件（开头有NUL字节），不是点的列表。"));
    case ErrorCode::kNotFinite:
      return cannot(Tr("第%1行“%2”列的数超出了数值范围。"));
    // The order of the tests matters: a non-empty detail() names the column that was asked for,
    // and only without one does count() tell a missing longitude (1) from a missing latitude.
    case ErrorCode::kNoColumn:
      if (!error.detail().empty()) return cannot(Tr("表头中没有“%2”列。"));
      if (error.count() == 1) {
        return cannot(Tr("表头中没有经度列（lon、lng、long、longitude、x 或 经度）也没有WKT点列（WKT、geometry、geom 或 the_geom），请用 --x 或 --geometry 指定。"));
      }
      return cannot(Tr("表头中没有纬度列（lat、latitude、y 或 纬度），请用 --y 指定。"));
    case ErrorCode::kTooManyFields:
      return cannot(Tr("第%1行有%3个字段，比表头的%4个多。"), std::to_string(error.count()),
                    std::to_string(error.limit()));
    case ErrorCode::kBadQuote:
      return cannot(Tr("第%1行开始的引号字段直到文件末尾都没有结束的引号。"));
    case ErrorCode::kBadJson:
      return cannot(Tr("它不是有效的JSON（%2）。"));
    case ErrorCode::kNotGeoJson:
      if (error.detail().empty()) return cannot(Tr("它不是GeoJSON的FeatureCollection。"));
      return cannot(Tr("它不是GeoJSON的FeatureCollection（“%2”不对）。"));
    case ErrorCode::kTooManyColumns:
      if (!error.detail().empty()) {
        // The empty argument holds the place of %3, which this text does not use, so that the
        // limit lands on %4.
        return cannot(Tr("要素%2的属性使列数（lon、lat和所有不同的属性名）超过了最多的%4列。"), {},
                      std::to_string(error.limit()));
      }
      return cannot(Tr("第%1行的表头有%3列，超过了最多的%4列。"), std::to_string(error.count()),
                    std::to_string(error.limit()));
    case ErrorCode::kTooDeep:
      return cannot(Tr("它的JSON数组和对象嵌套超过%3层。"), std::to_string(error.limit()));
    case ErrorCode::kNotPointFeature:
      return cannot(Tr("要素features[%3]的几何类型是%2，不是Point。"),
                    std::to_string(error.count()));
    default:
      break;
  }
  return Fill(Tr("无法读取文件“%1”：%2"), {error.path(), error.reason()});
}

}  // namespace pointtool
