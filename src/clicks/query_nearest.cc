#include "clicks/query_nearest.h"

#include <exception>
#include <optional>
#include <string>

#include "form/enable_at_end.h"
#include "nearest/result_text.h"
#include "text/fields.h"

namespace pointtool {
namespace {

// Everything between disabling and enabling Command2: sets Text2, or returns the warning, or
// neither when cancelled.
std::optional<std::string> Query(FormOps& form, const std::string& path,
                                 const std::string& shown_path, const ScanOptions& options,
                                 const Progress& progress, Env& env) {
  const std::string p = form.Text(TextBox::Text1);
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
