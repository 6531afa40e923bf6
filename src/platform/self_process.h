#pragma once

// The program's own process: where it runs from, who it is, and whether it has administrator
// rights.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quellmark::platform {

class SelfProcess {
 public:
  virtual ~SelfProcess() = default;

  // Full path of the running executable, UTF-8.
  virtual Result<std::string> executable_path() const = 0;
  virtual std::uint32_t process_id() const = 0;
  // True when the process token is elevated (running as an administrator).
  virtual bool is_elevated() const = 0;
  // Starts the own executable through the elevation prompt with one argument. True when the new
  // process is still running right after the start; false when the start failed or the prompt was
  // refused.
  virtual bool relaunch_elevated(std::string_view argument) = 0;
};

// Directory of the running executable, or the failure of finding it.
Result<std::string> executable_directory(const SelfProcess& self);

}  // namespace quellmark::platform
