#pragma once

// Marks that every session of the machine can see: named mutexes in the machine-wide ("Global\")
// namespace. A process holds a mark while the thing it names is in use; the system takes the mark
// away when that process ends, so another process can tell a live owner from a gone one.

#include <chrono>
#include <memory>
#include <string_view>

#include "platform/os_error.h"

namespace quellmark::platform {

// A held mark, given up by the destructor. A mutex belongs to the thread that took it, so the
// owner destroys it on that thread.
class HeldMark {
 public:
  virtual ~HeldMark() = default;
};

enum class MarkProbe {
  Absent,  // no process holds or knows the mark
  Held,    // its owner still holds it (or it exists and cannot be examined)
  Free,    // it exists but its owner gave it up or ended; the probe took it and let go again
};

class MachineMarks {
 public:
  virtual ~MachineMarks() = default;
  // Creates the mark and takes it; fails when it cannot be made or another process holds it.
  virtual OsResult<std::unique_ptr<HeldMark>> hold(std::string_view name) = 0;
  // Whether a live owner holds the mark, waiting up to `wait` for it to be given up.
  virtual MarkProbe probe(std::string_view name, std::chrono::milliseconds wait) = 0;
};

}  // namespace quellmark::platform
