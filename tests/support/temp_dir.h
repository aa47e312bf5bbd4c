// A fresh directory for one test, removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pointtool::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

  // Writes `contents` byte for byte into the file `name` of the directory.
  void Write(std::string_view name, std::string_view contents) const;
  // The bytes of the file `name` of the directory.
  std::string Read(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace pointtool::testing
