#include "randpoints/random_points.h"

#include <cmath>
#include <exception>
#include <optional>
#include <string>

#include "randpoints/file_replacement.h"
#include "randpoints/points_writer.h"
#include "text/codepage.h"
#include "text/number_text.h"

namespace pointtool {
namespace {

constexpr const char* kNamePrefix = "自定义名称";

std::string Quoted(const std::string& text) { return "“" + text + "”"; }

// Writes the file; returns the warning to show, or empty text when it is in place.
std::string WriteLatlon(FormOps& form, RandState& rand, const std::string& path) {
  FileReplacement file;
  if (std::error_code error = file.Create(path)) {
    return "无法创建文件" + Quoted(path) + "：" + error.message();
  }

  const std::string n_text = form.Text(TextBox::Text7);
  const double n = TextToNum(n_text);
  std::uint64_t count = 0;
  if (n >= 1) {
    // Every double above 2^53 is a whole number above it, so this admits floor(n) <= 2^53.
    if (!(n <= static_cast<double>(kMaxRecords))) {
      return "无法生成文件" + Quoted(path) + "：点的数量" + Quoted(n_text) +
             "太大，记录号最多只能数到" + std::to_string(kMaxRecords) + "。";
    }
    count = static_cast<std::uint64_t>(std::floor(n));
  }

  if (count > 0) {
    const std::optional<std::string> prefix = ToCodepage(kNamePrefix);
    if (!prefix) {
      return "无法生成文件" + Quoted(path) + "：文件的编码" + FileCodepage() +
             "无法表示名称“" + kNamePrefix + "”。";
    }
    // Read once: the window takes no input while the action runs, so every record would see
    // the same four texts anyway.
    const std::string texts[4] = {form.Text(TextBox::Text3), form.Text(TextBox::Text4),
                                  form.Text(TextBox::Text5), form.Text(TextBox::Text6)};
    const PointBox box{TextToNum(texts[0]), TextToNum(texts[1]), TextToNum(texts[2]),
                       TextToNum(texts[3])};
    const WriteOutcome outcome = WritePoints(file.fd(), rand, box, count, *prefix);
    switch (outcome.kind) {
      case WriteOutcome::Kind::Done:
        break;
      case WriteOutcome::Kind::WriteFailed:
        return "无法写入文件" + Quoted(path) + "：" + outcome.error.message();
      case WriteOutcome::Kind::Overflow: {
        const char* what = outcome.latitude ? "纬度" : "经度";
        const std::string* bounds = outcome.latitude ? &texts[2] : &texts[0];
        return "无法生成文件" + Quoted(path) + "：第" + std::to_string(outcome.record) + "个点的" +
               what + "超出了数值范围（" + what + "最小值" + Quoted(bounds[0]) + "，最大值" +
               Quoted(bounds[1]) + "）。";
      }
    }
  }

  if (std::error_code error = file.Commit()) {
    return "无法保存文件" + Quoted(path) + "：" + error.message();
  }
  return {};
}

}  // namespace

void GenRandomPoints(FormOps& form, RandState& rand) {
  form.SetEnabled(Button::Command4, false);
  const std::string path = form.ProgramDir() + "/latlon.txt";
  // A failed click changes nothing: neither the file nor the sequence the next click draws from.
  const RandState before = rand;
  std::string warning;
  try {
    warning = WriteLatlon(form, rand, path);
  } catch (const std::exception& error) {  // out of memory, in practice
    warning = "无法生成文件" + Quoted(path) + "：" + error.what();
  }
  if (!warning.empty()) rand = before;
  form.SetEnabled(Button::Command4, true);
  if (warning.empty()) {
    form.ShowMessage("OK", MessageIcon::None);
  } else {
    form.ShowMessage(warning, MessageIcon::Warning);
  }
}

}  // namespace pointtool
