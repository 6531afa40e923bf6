/*
 * Creates test directories under the system's temporary folder and reads or writes whole files in
 * binary. A directory's path is either unique to the object or built from a fixed name and the run
 * id, which lets a child process reach its parent's folder. Failing to create a directory throws,
 * while failing to remove one is ignored.
 */
#include "support/temp_dir.h"

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <fstream>
#include <sstream>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace quellmark::testing {

namespace {

// One name per test run, inherited by death-test children through the environment: runs in other
// checkouts at the same time must not empty each other's fixed folders.
std::string run_id() {
  constexpr const char* kVariable = "QUELLMARK_TEST_RUN_ID";
  // An empty value counts as unset.
  if (const char* inherited = std::getenv(kVariable); inherited && *inherited) return inherited;
#ifdef _WIN32
  // Storing the process id in the environment lets children started afterwards, and later calls
  // here, get the same id.
  const std::string id = std::to_string(_getpid());
  _putenv_s(kVariable, id.c_str());
#else
  const std::string id = std::to_string(getpid());
  setenv(kVariable, id.c_str(), 1);
#endif
  return id;
}

}  // namespace

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  // The counter separates directories made within one clock tick.
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  path_ = std::filesystem::temp_directory_path() /
          ("quellmark-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(path_);
}

TempDir::TempDir(const std::string& fixed_name) {
  path_ = std::filesystem::temp_directory_path() / ("quellmark-test-" + fixed_name + "-" + run_id());
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::filesystem::path& path) {
  // A file that cannot be opened reads as empty text.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

}  // namespace quellmark::testing
