#pragma once

// The process-wide slot the interface calls when the main window is hidden or shown: the program
// re-applies its own power settings and reports a failure as the runtime error.

#include <memory>

#include "core/clock.h"
#include "platform/own_process_power.h"
#include "recovery/self_power.h"

namespace quellmark {

class RuntimeShared;

class WindowVisibilityCallback {
 public:
  WindowVisibilityCallback(SelfPowerCell& self_power, platform::OwnProcessPower& own_power,
                           std::shared_ptr<RuntimeShared> shared, const Clock& clock);
  void operator()(bool hidden) const;

 private:
  SelfPowerCell& self_power_;
  platform::OwnProcessPower& own_power_;
  std::shared_ptr<RuntimeShared> shared_;
  const Clock& clock_;
};

// Installing drops the callback it replaces.
void install_window_visibility_hook(std::shared_ptr<WindowVisibilityCallback> callback);
std::shared_ptr<WindowVisibilityCallback> window_visibility_hook();
// Clears the slot only while it still holds `callback`.
void clear_window_visibility_hook_if(const WindowVisibilityCallback* callback);

}  // namespace quellmark
