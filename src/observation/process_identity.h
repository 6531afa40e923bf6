#pragma once

// One process instance: a process id alone can be reused, so the creation time goes with it.

#include <cstdint>
#include <string>

namespace quellmark {

struct ProcessIdentity {
  std::uint32_t id = 0;
  // FILETIME as one number: 100 ns intervals since 1601-01-01 UTC.
  std::uint64_t creation_time = 0;
  // Full Win32 image path.
  std::string executable_path;

  friend bool operator==(const ProcessIdentity&, const ProcessIdentity&) = default;
};

}  // namespace quellmark
