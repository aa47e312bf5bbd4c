// The readers of each input format, over a text in memory. Their failures name no file; the
// caller adds it.
#pragma once

#include "formats/file_text.h"
#include "formats/layer.h"
#include "formats/layer_parts.h"
#include "platform/error.h"
#include "progress/progress.h"

namespace pointtool {

// The point list lines of `text` (UTF-8 already when text.utf8_from_utf16).
Result<Layer> ReadLinesLayer(const FileText& text, const RangePlan& plan,
                             const Progress& progress);

// A table whose fields `delimiter` separates; 0 for the one that its header shows.
Result<Layer> ReadTableLayer(const FileText& text, char delimiter, const ColumnChoice& columns,
                             const RangePlan& plan, const Progress& progress);

// A GeoJSON collection of points, a text sequence of features, a feature or a point.
Result<Layer> ReadGeoJsonLayer(const FileText& text, const ColumnChoice& columns,
                               const Progress& progress);

}  // namespace pointtool
