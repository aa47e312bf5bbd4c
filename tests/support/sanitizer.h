// POINTTOOL_ASAN is defined in a build under AddressSanitizer, by clang's and GCC's own signs:
// such a build reserves far more address space than it uses and counts its heap its own way.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POINTTOOL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define POINTTOOL_ASAN 1
#endif
