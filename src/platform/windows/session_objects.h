#pragma once

#include "platform/session_objects.h"

namespace quellmark::platform::windows {

class WindowsSessionObjects final : public SessionObjects {
 public:
  std::unique_ptr<OwnedMutex> acquire_mutex(std::string_view name,
                                            bool wait_without_limit) override;
  OsResult<RestoreSignal> signal_event(std::string_view name) override;
  OsResult<std::unique_ptr<NamedEvent>> create_auto_reset_event(std::string_view name) override;
  void show_start_refusal(std::string_view text) override;
};

}  // namespace quellmark::platform::windows
