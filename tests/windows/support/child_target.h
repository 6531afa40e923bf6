#pragma once

// The control layer's name for a process a test started: its image path and creation time as
// Windows reports them; and its affinity mask as a third party reads it.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "control/process_target.h"
#include "observation/process_snapshot.h"
#include "platform/processes.h"
#include "platform/windows/handle.h"

namespace quellmark::testing {

// None when the process cannot be opened or its times or path cannot be read.
inline std::optional<ProcessTarget> child_process_target(platform::Processes& processes,
                                                         std::uint32_t pid, std::string name) {
  auto handle = processes.open_process(pid, platform::process_access::kQueryLimitedInformation);
  if (!handle) return std::nullopt;
  auto times = processes.times(**handle);
  auto image = processes.image_path(**handle);
  if (!times || !image) return std::nullopt;
  return ProcessTarget{std::move(name), image->text, times->creation, pid};
}

// 0 when it cannot be read.
inline std::uint64_t observed_affinity(DWORD pid) {
  platform::windows::UniqueHandle process(
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  DWORD_PTR mask = 0, system = 0;
  if (!process || !GetProcessAffinityMask(process.get(), &mask, &system)) return 0;
  return mask;
}

}  // namespace quellmark::testing
