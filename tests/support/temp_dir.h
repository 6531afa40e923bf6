#pragma once

// A fresh directory for one test, removed afterwards.

#include <filesystem>
#include <string>

namespace quellmark::testing {

class TempDir {
 public:
  TempDir();
  // A directory with a fixed name for this test run, emptied first: a death test's child process
  // re-runs the test body and must land in the same folder as its parent.
  explicit TempDir(const std::string& fixed_name);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);

}  // namespace quellmark::testing
