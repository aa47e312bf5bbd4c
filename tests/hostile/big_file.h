// Large hostile files made quickly: written in big blocks, or left as a hole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pointtool::testing {

// Writes `head`, then `unit` `count` times over, then `tail` into the file `path` (created or
// emptied), a few MiB per write call. Throws std::runtime_error when the file cannot be written.
void WriteRepeated(const std::string& path, std::string_view head, std::string_view unit,
                   std::uint64_t count, std::string_view tail = {});

// Makes `path` a file of `size` NUL bytes without writing them: a sparse file, which costs
// neither time nor disk. Throws std::runtime_error on failure.
void WriteHole(const std::string& path, std::uint64_t size);

}  // namespace pointtool::testing
