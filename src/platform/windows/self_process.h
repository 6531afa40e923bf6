#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/self_process.h"

namespace quellmark::platform::windows {

class WindowsSelfProcess final : public SelfProcess {
 public:
  Result<std::string> executable_path() const override;
  std::uint32_t process_id() const override;
  bool is_elevated() const override;
  bool relaunch_elevated(std::string_view argument) override;
};

// The full path of the process's own executable, long paths included (up to 32,767 units); none
// when it cannot be read.
std::optional<std::wstring> own_module_path();

// The process's command line as UTF-8 arguments, the program path first.
std::vector<std::string> command_line_arguments();

}  // namespace quellmark::platform::windows
