#pragma once

// What Memory Trim needs beyond the process queries: the system memory load with the code of a
// failed query, and the request that empties a process's working set.

#include <cstdint>

#include "platform/os_error.h"
#include "platform/processes.h"

namespace quellmark::platform {

class WorkingSetTrim {
 public:
  virtual ~WorkingSetTrim() = default;
  // GlobalMemoryStatusEx's dwMemoryLoad, in percent.
  virtual OsResult<std::uint32_t> memory_load() = 0;
  // SetProcessWorkingSetSize with both sizes (SIZE_T)-1.
  virtual OsResult<void> empty_working_set(ProcessHandle& process) = 0;
};

}  // namespace quellmark::platform
