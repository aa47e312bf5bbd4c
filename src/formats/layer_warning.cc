/*
 * Words a failure to read a layer as a Chinese message for the user. The openings that name the
 * file, the line and the column are built first, then the error's code picks the case that joins
 * them with its own reason. Codes without a case of their own end with the error's reason().
 */
#include "formats/layer_warning.h"

namespace pointtool {

std::string LayerWarning(const Error& error) {
  // Built whatever the code is; only the cases whose failures have a line or a column put those
  // into the message.
  const std::string cannot = "无法读取文件“" + error.path() + "”：";
  const std::string line = "第" + std::to_string(error.line()) + "行";
  const std::string column = "“" + error.detail() + "”列";
  switch (error.code()) {
    case ErrorCode::kNone:
    case ErrorCode::kCancelled:
      return {};
    case ErrorCode::kCannotOpen:
      return "无法打开文件“" + error.path() + "”：" + error.reason();
    case ErrorCode::kNotRegularFile:
      return cannot + "它不是普通文件。";
    case ErrorCode::kLineTooLong:
      return cannot + line + "太长，不是点的记录。";
    case ErrorCode::kOddUtf16Length:
      return cannot + "它是UTF-16文本（开头有字节顺序标记），但字节数是奇数，最后一个字符不完整。";
    case ErrorCode::kBadField:
      return cannot + line + column + "不是数。";
    case ErrorCode::kNotFinite:
      return cannot + line + column + "的数超出了数值范围。";
    case ErrorCode::kNoColumn:
      // A detail is the name of a column that was asked for. Without one, count() tells the axis:
      // 1 is the longitude, anything else the latitude.
      if (!error.detail().empty()) return cannot + "表头中没有" + column + "。";
      if (error.count() == 1) {
        return cannot + "表头中没有经度列（lon、lng、long、longitude、x 或 经度），请用 --x 指定。";
      }
      return cannot + "表头中没有纬度列（lat、latitude、y 或 纬度），请用 --y 指定。";
    case ErrorCode::kTooManyFields:
      return cannot + line + "有" + std::to_string(error.count()) + "个字段，比表头的" +
             std::to_string(error.limit()) + "个多。";
    case ErrorCode::kBadQuote:
      return cannot + line + "开始的引号字段直到文件末尾都没有结束的引号。";
    case ErrorCode::kBadJson:
      return cannot + "它不是有效的JSON（" + error.detail() + "）。";
    case ErrorCode::kNotGeoJson:
      if (error.detail().empty()) return cannot + "它不是GeoJSON的FeatureCollection。";
      return cannot + "它不是GeoJSON的FeatureCollection（“" + error.detail() + "”不对）。";
    case ErrorCode::kNotPointFeature:
      return cannot + "要素features[" + std::to_string(error.count()) + "]的几何类型是" +
             error.detail() + "，不是Point。";
    default:
      break;
  }
  return cannot + error.reason();
}

}  // namespace pointtool
