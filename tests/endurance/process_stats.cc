/*
 * Takes figures of the running process afresh at each call, some from a labelled line of a
 * /proc/self file, the heap's from the allocator. One scan serves the labelled figures, and -1
 * passes the unit conversion unchanged, so a failed read stays recognisable.
 */
#include "process_stats.h"

#include <dirent.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "support/sanitizer.h"
#ifdef POINTTOOL_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace pointtool::testing {
namespace {

// The number after `field` (e.g. "VmRSS:") in /proc/self/`file`; -1 when absent.
std::int64_t StatusField(const char* field, const char* file = "/proc/self/status") {
  std::ifstream status(file);
  std::string line;
  const std::size_t length = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, length, field) == 0) return std::stoll(line.substr(length));
  }
  return -1;
}

std::int64_t KiB(std::int64_t kib) { return kib < 0 ? -1 : kib * 1024; }

}  // namespace

int OpenFdCount() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  // With 0, 1 and 2 open the listing shows 0 to 3: count is 4 and 3 is returned.
  return count - 1;  // the directory's own descriptor
}

std::int64_t ReadBytes() { return StatusField("rchar:", "/proc/self/io"); }

int ThreadCount() { return static_cast<int>(StatusField("Threads:")); }

std::int64_t ResidentBytes() { return KiB(StatusField("VmRSS:")); }

bool ResetPeakResident() {
  std::FILE* file = std::fopen("/proc/self/clear_refs", "w");
  if (file == nullptr) return false;
  const bool written = std::fputs("5", file) >= 0;
  // fputs may only fill the buffer, so a refused write can first show in fclose, which stands
  // first here so that the file is closed whatever fputs gave.
  return std::fclose(file) == 0 && written;
}

std::int64_t PeakResidentBytes() { return KiB(StatusField("VmHWM:")); }

std::int64_t HeapInUseBytes() {
#ifdef POINTTOOL_ASAN
  return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 info = mallinfo2();
  // hblkhd adds the blocks taken by mmap, which uordblks leaves out.
  return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
#endif
}

}  // namespace pointtool::testing
