#include "runtime/visibility_hook.h"

#include "core/guarded_slot.h"
#include "runtime/runtime_shared.h"

namespace quellmark {

namespace {

GuardedSlot<std::shared_ptr<WindowVisibilityCallback>>& slot() {
  static GuardedSlot<std::shared_ptr<WindowVisibilityCallback>> instance;
  return instance;
}

}  // namespace

WindowVisibilityCallback::WindowVisibilityCallback(SelfPowerCell& self_power,
                                                   platform::OwnProcessPower& own_power,
                                                   std::shared_ptr<RuntimeShared> shared,
                                                   const Clock& clock)
    : self_power_(self_power), own_power_(own_power), shared_(std::move(shared)), clock_(clock) {}

void WindowVisibilityCallback::operator()(bool hidden) const {
  self_power_visibility_callback(
      self_power_, own_power_, hidden, clock_,
      [this](const std::string& text) { shared_->set_runtime_error(text); });
}

void install_window_visibility_hook(std::shared_ptr<WindowVisibilityCallback> callback) {
  slot().set(std::move(callback));
}

std::shared_ptr<WindowVisibilityCallback> window_visibility_hook() { return slot().get(); }

void clear_window_visibility_hook_if(const WindowVisibilityCallback* callback) {
  (void)slot().take_if([callback](const std::shared_ptr<WindowVisibilityCallback>& held) {
    return held.get() == callback;
  });
}

}  // namespace quellmark
