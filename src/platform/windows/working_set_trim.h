#pragma once

#include "platform/working_set_trim.h"

namespace quellmark::platform::windows {

class WindowsWorkingSetTrim final : public WorkingSetTrim {
 public:
  OsResult<std::uint32_t> memory_load() override;
  OsResult<void> empty_working_set(ProcessHandle& process) override;
};

}  // namespace quellmark::platform::windows
