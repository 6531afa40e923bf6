#pragma once

// Machine-wide marks as named mutexes in the Global\ namespace.

#include "platform/machine_marks.h"

namespace quellmark::platform::windows {

class WindowsMachineMarks final : public MachineMarks {
 public:
  OsResult<std::unique_ptr<HeldMark>> hold(std::string_view name) override;
  MarkProbe probe(std::string_view name, std::chrono::milliseconds wait) override;
};

}  // namespace quellmark::platform::windows
