// What the test process itself holds: open descriptors, threads, memory. Linux only (/proc).
#pragma once

#include <cstdint>

namespace pointtool::testing {

// The number of open file descriptors of this process (the entries of /proc/self/fd, not
// counting the one used to list them). -1 when /proc cannot be read.
int OpenFdCount();

// The number of threads of this process; -1 when /proc cannot be read.
int ThreadCount();

// Bytes of this process resident in memory now (VmRSS); -1 when /proc cannot be read.
std::int64_t ResidentBytes();

// Sets the peak resident size back to the present one. Returns false when the system does not
// allow it; PeakResidentBytes() then keeps the peak since the start of the process.
bool ResetPeakResident();

// The highest resident size since the start or the last ResetPeakResident() (VmHWM); -1 when
// /proc cannot be read.
std::int64_t PeakResidentBytes();

// Bytes this process has read by read calls of every kind (pread included) since it started,
// from the page cache or the disk (rchar of /proc/self/io); -1 when /proc cannot be read.
std::int64_t ReadBytes();

// Bytes the allocator has handed out and not taken back: malloc's own count in a normal build,
// the sanitizer allocator's count under AddressSanitizer (where freed blocks wait in a
// quarantine and resident size says little).
std::int64_t HeapInUseBytes();

}  // namespace pointtool::testing
