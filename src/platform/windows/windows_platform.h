#pragma once

// The Win32 platform, built once in main and passed down as references.

#include "platform/platform.h"
#include "platform/windows/registry.h"
#include "platform/windows/self_process.h"
#include "platform/windows/session_objects.h"

namespace quellmark::platform::windows {

class WindowsPlatform {
 public:
  Platform platform() { return Platform{self_, session_objects_, registry_}; }

 private:
  WindowsSelfProcess self_;
  WindowsSessionObjects session_objects_;
  WindowsRegistry registry_;
};

}  // namespace quellmark::platform::windows
