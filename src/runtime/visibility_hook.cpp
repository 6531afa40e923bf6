#include "runtime/visibility_hook.h"

#include <mutex>

#include "runtime/runtime_shared.h"

namespace quellmark {

namespace {

struct HookSlot {
  std::mutex mutex;
  std::shared_ptr<WindowVisibilityCallback> callback;
};

HookSlot& slot() {
  static HookSlot instance;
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
  std::shared_ptr<WindowVisibilityCallback> replaced;
  {
    std::lock_guard lock(slot().mutex);
    replaced = std::exchange(slot().callback, std::move(callback));
  }
}

std::shared_ptr<WindowVisibilityCallback> window_visibility_hook() {
  std::lock_guard lock(slot().mutex);
  return slot().callback;
}

void clear_window_visibility_hook_if(const WindowVisibilityCallback* callback) {
  std::shared_ptr<WindowVisibilityCallback> cleared;
  std::lock_guard lock(slot().mutex);
  if (slot().callback.get() == callback) cleared = std::move(slot().callback);
}

}  // namespace quellmark
