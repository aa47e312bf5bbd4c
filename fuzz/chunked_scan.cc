// Fuzzes the parallel chunked scan of a point list file against a plain reader.
//
// Input layout: five bytes of options, then the file's contents.
//   byte 0  threads: 1 + b % 4; b / 4 picks the instruction set of the line loop among those
//           that this machine runs
//   byte 1  bytes per chunk: b % 32, where 0 leaves the choice to the scan
//   byte 2  bytes per read call: 1 + b % 32
//   byte 3  longest line: b & 63 when the top bit is set, else kLongLine
//   byte 4  P: the low four bits pick the longitude, the high four the latitude, from kCoords
// Shorter inputs are ignored. The file is written to one path in a directory of this process's
// own. FindNearest must give exactly what reading the lines one after another gives: the same
// error code and line number, and for a found record the same coordinates, distance (to the
// bit) and name. Contents that begin with FF FE or FE FF are a UTF-16 file, which both read as
// its UTF-8 text.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "nearest/find_nearest.h"
#include "nearest/nearest_pick.h"
#include "platform/env.h"
#include "platform/error.h"
#include "pointfile/point_list_reader.h"
#include "pointfile/point_record.h"

namespace {

using pointtool::ErrorCode;
using pointtool::Nearest;
using pointtool::Result;
using pointtool::fuzz::Require;

constexpr std::size_t kHeaderBytes = 5;

// A line limit far above the fuzzer's usual input size (4096 bytes), so that it stands for the
// readers' default as real files meet it. The default itself would cost every thread a buffer of
// a megabyte per input and halve the runs per second.
constexpr std::size_t kLongLine = std::size_t{1} << 16;

// Coordinates for P: plain values that lines reach easily (so ties happen), and values whose
// differences and squares overflow.
constexpr double kCoords[16] = {
    0,      1,      -1,     0.5,    2,      121.15966,              30.901,                  1E-5,
    -3.25,  1E154,  -1E154, 1E300,  -1E300, 1.7976931348623157E308, -1.7976931348623157E308, 5E-324,
};

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The directory and the one file in it, made on first use and removed at exit. The file goes
// after every input, so that a run that dies leaves at most an empty directory behind.
std::string g_dir;
std::string g_path;

void RemoveScratch() {
  if (!g_path.empty()) ::unlink(g_path.c_str());
  if (!g_dir.empty()) ::rmdir(g_dir.c_str());
}

const std::string& ScratchPath() {
  if (g_path.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                          "/pointtool-chunked-scan-XXXXXX";
    Require(::mkdtemp(pattern.data()) != nullptr, "cannot make a scratch directory");
    g_dir = pattern;
    g_path = g_dir + "/temp.txt";
    std::atexit(RemoveScratch);
  }
  return g_path;
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Require(fd >= 0, "cannot open the scratch file");
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    Require(n > 0, "cannot write the scratch file");
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  Require(::close(fd) == 0, "cannot close the scratch file");
}

// What one reader going from the first line to the last makes of the file: it keeps the first
// of the nearest records at a finite distance, stops only at a read failure, and without any
// finite record reports the first record, whose distance is not finite.
Result<Nearest> Reference(const std::string& path, double px, double py, std::size_t max_line) {
  Nearest best;
  bool has_best = false;
  std::uint64_t number = 0;
  std::uint64_t far_line = 0;
  ErrorCode far_code = ErrorCode::kNoRecord;
  const pointtool::Error failure = pointtool::ReadPointList(
      path,
      [&](std::string_view line) {
        ++number;
        const pointtool::PointRecord record = pointtool::ParsePointLine(line);
        const double dx = px - record.longitude;
        const double dy = py - record.latitude;
        const double squared = dx * dx + dy * dy;
        if (!std::isfinite(squared)) {
          if (far_line == 0) {
            far_line = number;
            far_code = std::isfinite(record.longitude) && std::isfinite(record.latitude)
                           ? ErrorCode::kTooFar
                           : ErrorCode::kNotFinite;
          }
          return true;
        }
        const double distance = std::sqrt(squared);
        if (!has_best || distance < best.distance) {
          has_best = true;
          best.line = number;
          best.name = record.name;
          best.at = {record.longitude, record.latitude};
          best.distance = distance;
        }
        return true;
      },
      pointtool::DefaultEnv(), max_line);
  if (failure) return failure;
  if (has_best) return best;
  if (far_line != 0) return pointtool::Error(far_code).AtLine(far_line);
  return pointtool::Error(ErrorCode::kNoRecord);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeaderBytes) return 0;
  pointtool::ScanOptions options;
  options.threads = 1 + data[0] % 4;
  options.chunk_bytes = data[1] % 32;
  options.read_bytes = 1 + data[2] % 32;
  options.max_line_bytes = (data[3] & 0x80) ? data[3] & 63 : kLongLine;
  const double px = kCoords[data[4] & 15];
  const double py = kCoords[data[4] >> 4];

  const std::string& path = ScratchPath();
  WriteFile(path, data + kHeaderBytes, size - kHeaderBytes);

  const Result<Nearest> want = Reference(path, px, py, options.max_line_bytes);
  static const int targets = static_cast<int>(pointtool::PickTargetNames().size());
  pointtool::ForcePickTarget((data[0] / 4) % targets);
  const Result<Nearest> got = pointtool::FindNearest({px, py}, path, options,
                                                     pointtool::NoProgress(),
                                                     pointtool::DefaultEnv());
  pointtool::ForcePickTarget(-1);
  ::unlink(path.c_str());

  Require(got.ok() == want.ok(), "found where the sequential reading fails, or the other way");
  if (want.ok()) {
    Require(got->line == want->line, "nearest record on another line");
    Require(SameBits(got->at.x, want->at.x), "longitude differs");
    Require(SameBits(got->at.y, want->at.y), "latitude differs");
    Require(SameBits(got->distance, want->distance), "distance differs");
    Require(got->name == want->name, "name differs");
    Require(got->from_utf16 == (size - kHeaderBytes >= 2 &&
                                ((data[kHeaderBytes] == 0xFF && data[kHeaderBytes + 1] == 0xFE) ||
                                 (data[kHeaderBytes] == 0xFE && data[kHeaderBytes + 1] == 0xFF))),
            "UTF-16 taken for another form, or the other way round");
  } else {
    Require(got.error().code() == want.error().code(), "failure of another code");
    Require(got.error().line() == want.error().line(), "failure on another line");
    Require(!got.error().Is(ErrorCode::kCancelled), "cancelled without a request");
  }
  return 0;
}
