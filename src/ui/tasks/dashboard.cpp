#include "ui/tasks/dashboard.h"

#include <exception>
#include <optional>

namespace quellmark {

Result<SystemMetricsSample, std::string> DashboardHandle::request_sample() {
  std::lock_guard lock(mutex_);
  if (poisoned_) return Err<std::string>{"poisoned lock: another task failed inside"};
  if (auto* failure = std::get_if<std::string>(&state_)) return Err<std::string>{*failure};
  MetricsSampler& sampler = std::get<MetricsSampler>(state_);
  // Marked poisoned until the exchange completes, so a fault inside leaves it so.
  poisoned_ = true;
  if (!sampler.requests.send(MetricsRequest{})) {
    poisoned_ = false;
    return Err<std::string>{"sending on a closed channel"};
  }
  std::optional<SystemMetricsSample> sample = sampler.replies.receive();
  poisoned_ = false;
  if (!sample) return Err<std::string>{"receiving on a closed channel"};
  return *sample;
}

std::shared_ptr<DashboardHandle> start_dashboard_thread(const MetricsSamplerStart& start) {
  // std::thread reports a creation failure as std::system_error, whose text is the system's.
  try {
    return std::make_shared<DashboardHandle>(start());
  } catch (const std::exception& failure) {
    return std::make_shared<DashboardHandle>(std::string(failure.what()));
  } catch (...) {
    return std::make_shared<DashboardHandle>(std::string("the dashboard thread did not start"));
  }
}

Result<SystemMetricsSample, std::string> request_dashboard_sample(
    std::shared_ptr<DashboardHandle> handle) {
  return handle->request_sample();
}

}  // namespace quellmark
