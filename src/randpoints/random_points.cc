#include "randpoints/random_points.h"

#include <cmath>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "form/enable_at_end.h"
#include "pointfile/record_line.h"
#include "randpoints/file_replacement.h"
#include "randpoints/points_writer.h"
#include "text/codepage.h"
#include "text/number_text.h"
#include "text/readable_size.h"

namespace pointtool {
namespace {

constexpr const char* kNamePrefix = "自定义名称";

std::string Quoted(const std::string& text) { return "“" + text + "”"; }

// How a click ended: saved, or a warning to show, or abandoned without a word.
struct Written {
  enum class Kind { Saved, Failed, Cancelled } kind = Kind::Saved;
  std::string warning;  // Failed
};

Written Failed(std::string warning) { return {Written::Kind::Failed, std::move(warning)}; }

std::string CreateFailure(const std::string& path, const FileReplacement& file,
                          const Error& error) {
  switch (file.kind()) {
    case FileReplacement::Kind::BlockDevice:
      return "无法写入文件" + Quoted(path) + "：它是块设备（磁盘或分区），写入会毁掉上面的数据。";
    case FileReplacement::Kind::Socket:
      return "无法写入文件" + Quoted(path) + "：它是套接字，不能当作文件写入。";
    case FileReplacement::Kind::File:
    case FileReplacement::Kind::Stream:
      break;
  }
  if (error.system() == std::errc::too_many_symbolic_link_levels) {
    return "无法创建文件" + Quoted(path) + "：符号链接绕成了环（或一连超过" +
           std::to_string(kMaxLinks) + "个），找不到最终要写的文件。";
  }
  return "无法创建文件" + Quoted(path) + "：" + error.reason();
}

// The lines cannot fit into the space left: refused before any is written, since writing them
// would take that space from every other program until the disk is full.
std::optional<std::string> NoRoom(const FileReplacement& file, const std::string& path,
                                  std::uint64_t count, std::size_t prefix_size) {
  std::uint64_t free_bytes = 0;
  if (file.FreeBytes(free_bytes)) return std::nullopt;  // unknown: the write will tell
  const std::uint64_t needed = LeastLinesSize(count, prefix_size);
  if (needed <= free_bytes) return std::nullopt;
  return "无法生成文件" + Quoted(path) + "：" + std::to_string(count) + "个点至少要占" +
         ReadableSize(needed, Rounding::Up) + "，而文件所在的磁盘只剩" +
         ReadableSize(free_bytes, Rounding::Down) + "可用。";
}

Written WriteLatlon(FormOps& form, RandState& rand, const Progress& progress,
                    const std::string& path, Env& env) {
  FileReplacement file(env);
  if (Error error = file.Create(path, progress)) {
    // Ended while it waited, for a pipe's reader, say.
    if (progress.Cancelled()) return {Written::Kind::Cancelled, {}};
    return Failed(CreateFailure(path, file, error));
  }

  const std::string n_text = form.Text(TextBox::Text7);
  const double n = TextToNum(n_text);
  std::uint64_t count = 0;
  if (n >= 1) {
    // Every double above 2^53 is a whole number above it, so this admits floor(n) <= 2^53.
    if (!(n <= static_cast<double>(kMaxRecords))) {
      return Failed("无法生成文件" + Quoted(path) + "：点的数量" + Quoted(n_text) +
                    "太大，记录号最多只能数到" + std::to_string(kMaxRecords) + "。");
    }
    count = static_cast<std::uint64_t>(std::floor(n));
  }

  if (count > 0) {
    const std::optional<std::string> prefix = ToCodepage(kNamePrefix);
    if (!prefix) {
      return Failed("无法生成文件" + Quoted(path) + "：文件的编码" + FileCodepage() +
                    "无法表示名称“" + kNamePrefix + "”。");
    }
    if (std::optional<std::string> warning = NoRoom(file, path, count, prefix->size())) {
      return Failed(std::move(*warning));
    }
    // Read once: the window takes no input while the action runs, so every record would see
    // the same four texts anyway.
    const std::string texts[4] = {form.Text(TextBox::Text3), form.Text(TextBox::Text4),
                                  form.Text(TextBox::Text5), form.Text(TextBox::Text6)};
    const PointBox box{TextToNum(texts[0]), TextToNum(texts[1]), TextToNum(texts[2]),
                       TextToNum(texts[3])};
    const WriteOutcome outcome = WritePoints(file.fd(), rand, box, count, *prefix, progress,
                                             DefaultWriterOptions(), env);
    switch (outcome.kind) {
      case WriteOutcome::Kind::Done:
        break;
      case WriteOutcome::Kind::Cancelled:
        return {Written::Kind::Cancelled, {}};
      case WriteOutcome::Kind::WriteFailed:
        return Failed("无法写入文件" + Quoted(path) + "：" + outcome.error.reason());
      case WriteOutcome::Kind::Overflow: {
        const char* what = outcome.latitude ? "纬度" : "经度";
        const std::string* bounds = outcome.latitude ? &texts[2] : &texts[0];
        return Failed("无法生成文件" + Quoted(path) + "：第" + std::to_string(outcome.record) +
                      "个点的" + what + "超出了数值范围（" + what + "最小值" + Quoted(bounds[0]) +
                      "，最大值" + Quoted(bounds[1]) + "）。");
      }
    }
  }

  // A file complete but not yet named is still abandoned: the program is being ended.
  if (progress.Cancelled()) return {Written::Kind::Cancelled, {}};
  if (Error error = file.Commit()) {
    return Failed("无法保存文件" + Quoted(path) + "：" + error.reason());
  }
  return {};
}

}  // namespace

void GenRandomPoints(FormOps& form, RandState& rand, const Progress& progress, Env& env) {
  GenRandomPointsTo(form, rand, form.ProgramDir() + "/latlon.txt", progress, env);
}

void GenRandomPointsTo(FormOps& form, RandState& rand, const std::string& path,
                       const Progress& progress, Env& env) {
  form.SetEnabled(Button::Command4, false);
  EnableAtEnd enable(form, Button::Command4);
  // A failed click changes nothing: neither the file nor the sequence the next click draws from.
  const RandState before = rand;
  Written written;
  try {
    written = WriteLatlon(form, rand, progress, path, env);
  } catch (const std::exception& error) {  // out of memory, in practice
    written = Failed("无法生成文件" + Quoted(path) + "：" + error.what());
  } catch (...) {  // from the window's own operations: passed on, the sequence put back
    rand = before;
    throw;
  }
  if (written.kind != Written::Kind::Saved) rand = before;
  enable.Enable();
  switch (written.kind) {
    case Written::Kind::Saved:
      form.ShowMessage("OK", MessageIcon::None);
      break;
    case Written::Kind::Failed:
      form.ShowMessage(written.warning, MessageIcon::Warning);
      break;
    case Written::Kind::Cancelled:
      break;  // the program is ending: a box would only hold it up
  }
}

}  // namespace pointtool
