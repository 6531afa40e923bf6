#pragma once

// The home page's metrics come from the "quellmark-dashboard" thread, which owns the sampling
// state and takes one sample per request. A sample job makes one request-and-reply exchange with
// it under the handle's lock, so every reply reaches the job whose request made it.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

#include "core/result.h"
#include "observation/dashboard_metrics.h"

namespace quellmark {

// Starts the dashboard thread and hands back the interface's ends of its channels, as
// start_metrics_sampler does; throws when the thread cannot be created.
using MetricsSamplerStart = std::function<MetricsSampler()>;

// The interface's side of the dashboard thread, or why the thread never started.
class DashboardHandle {
 public:
  explicit DashboardHandle(MetricsSampler sampler) : state_(std::move(sampler)) {}
  explicit DashboardHandle(std::string start_failure) : state_(std::move(start_failure)) {}

  // One exchange: the sample, or "poisoned lock: another task failed inside", the start failure,
  // "sending on a closed channel" or "receiving on a closed channel".
  Result<SystemMetricsSample, std::string> request_sample();

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  std::variant<MetricsSampler, std::string> state_;
};

// Starts the dashboard thread; when it cannot be created the handle holds the system's text for
// the failure instead. The thread ends once the last reference to the handle is gone.
std::shared_ptr<DashboardHandle> start_dashboard_thread(const MetricsSamplerStart& start);

// The dashboard sample job.
Result<SystemMetricsSample, std::string> request_dashboard_sample(
    std::shared_ptr<DashboardHandle> handle);

}  // namespace quellmark
