#include "clicks/query_nearest.h"

#include <cmath>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "form/enable_at_end.h"
#include "formats/layer.h"
#include "formats/layer_warning.h"
#include "nearest/result_text.h"
#include "neighbours/neighbour_index.h"
#include "text/fields.h"

namespace pointtool {
namespace {

// The query over a table or a GeoJSON file, read as the command line reads it: the same record,
// distance and direction as over the same points in a point list.
std::optional<std::string> QueryLayer(FormOps& form, Point p, const std::string& typed,
                                      const std::string& path, const std::string& shown_path,
                                      InputFormat format, const Progress& progress, Env& env) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
    return NearestWarning(Error(ErrorCode::kNotFinite).WithDetail(typed), shown_path);
  }
  Result<Layer> layer = ReadLayer(path, shown_path, format, {}, progress, env);
  if (!layer.ok()) {
    if (layer.error().Is(ErrorCode::kCancelled)) return std::nullopt;
    return LayerWarning(layer.error());
  }
  if (layer->size() == 0) return NearestWarning(Error(ErrorCode::kNoRecord), shown_path);
  const NeighbourIndex index(layer->points(), {});
  std::vector<Neighbour> found;
  index.Find(p, found);
  if (progress.Cancelled()) return std::nullopt;
  if (found.empty()) {
    return NearestWarning(Error(ErrorCode::kTooFar).AtLine(layer->line(0)), shown_path);
  }
  std::string text;
  AppendResultLine(text, layer->name(found[0].record), layer->points()[found[0].record],
                   found[0].distance_m, found[0].direction);
  form.SetText(TextBox::Text2, text);
  return std::nullopt;
}

// Everything between disabling and enabling Command2: sets Text2, or returns the warning, or
// neither when cancelled.
std::optional<std::string> Query(FormOps& form, const std::string& path,
                                 const std::string& shown_path, const ScanOptions& options,
                                 const Progress& progress, Env& env) {
  const std::string p = form.Text(TextBox::Text1);
  if (const InputFormat format = InputFormatForPath(path); format != InputFormat::kLines) {
    return QueryLayer(form, {NumberField(p, 1), NumberField(p, 2)}, p, path, shown_path, format,
                      progress, env);
  }
  const Result<Nearest> nearest =
      FindNearest({NumberField(p, 1), NumberField(p, 2)}, path, options, progress, env);
  if (nearest.ok()) {
    form.SetText(TextBox::Text2, NearestResultText(*nearest));
    return std::nullopt;
  }
  Error error = nearest.error();
  if (error.Is(ErrorCode::kCancelled)) return std::nullopt;
  // A P that is not finite is named as it was typed.
  return NearestWarning(error.WithDetail(p), shown_path);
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
  // Enabling the button is the last step, after a warning box too, and also when the window's
  // own operations throw.
  const EnableAtEnd enable(form, Button::Command2);
  std::optional<std::string> warning;
  try {
    warning = Query(form, path, shown_path, options, progress, env);
  } catch (const std::exception& e) {  // out of memory, or no thread to be had
    warning = NearestWarning(e);
  }
  // The file is closed by now.
  if (warning) form.ShowMessage(*warning, MessageIcon::Warning);
}

}  // namespace pointtool
