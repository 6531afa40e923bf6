#pragma once

// The system's effective power mode, reported to a callback that Windows calls on a thread of
// its own. Windows 10 1809 and later have it; Wine lacks it.

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/result.h"

namespace quellmark::platform {

// -1 until Windows reports a mode; 0 to 6 are the modes.
using PowerModeCell = std::atomic<std::int32_t>;

class PowerModeRegistration {
 public:
  virtual ~PowerModeRegistration() = default;
  // Withdraws the registration: 0, or the failing HRESULT (the callback may then still come).
  virtual std::int32_t unregister() = 0;
};

class EffectivePowerModes {
 public:
  virtual ~EffectivePowerModes() = default;
  // Registers for version 2 of the notifications, storing each mode in `cell`; the failing HRESULT
  // otherwise. The cell must live as long as the registration.
  virtual Result<std::unique_ptr<PowerModeRegistration>, std::int32_t> register_for(
      PowerModeCell* cell) = 0;
};

}  // namespace quellmark::platform
