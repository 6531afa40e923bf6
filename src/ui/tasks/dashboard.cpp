#include "ui/tasks/dashboard.h"

#include <exception>
#include <optional>

#include "toolkit/task.h"

namespace quellmark {

DashboardHandle::~DashboardHandle() {
  {
    std::lock_guard lock(relay_->queued);
    relay_->closing = true;
  }
  relay_->queued.notify_all();
}

DashboardOutcome DashboardHandle::request_sample() {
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

std::optional<std::string> DashboardHandle::post_sample_request(platform::ThreadStarter& threads,
                                                                DashboardDelivery deliver) {
  std::unique_lock lock(relay_->queued);
  relay_->deliveries.push_back(std::move(deliver));
  if (relay_->running) {
    lock.unlock();
    relay_->queued.notify_one();
    return std::nullopt;
  }
  // Started under the lock: the new relay waits for it before it looks at the queue, and no
  // other request can slip in behind a start that fails.
  relay_->running = true;
  auto failure = threads.start_detached(
      kDashboardRelayThreadName, kDashboardRelayStackReservation,
      [relay = relay_, handle = weak_from_this()] { run_relay(relay, handle); });
  if (failure) {
    // Nothing ran, so the queue held only this request.
    relay_->running = false;
    relay_->deliveries.clear();
  }
  return failure;
}

void DashboardHandle::run_relay(std::shared_ptr<Relay> relay,
                                std::weak_ptr<DashboardHandle> handle) {
  for (;;) {
    DashboardDelivery deliver;
    {
      std::unique_lock lock(relay->queued);
      relay->queued.wait(lock, [&] { return relay->closing || !relay->deliveries.empty(); });
      // The handle is gone: nobody is left to read what is still queued.
      if (relay->closing) {
        relay->deliveries.clear();
        relay->running = false;
        return;
      }
      deliver = std::move(relay->deliveries.front());
      relay->deliveries.pop_front();
    }
    // Read as the per-sample jobs answered: a fault leaves its record and "oneshot canceled".
    DashboardOutcome outcome = Err<std::string>{"oneshot canceled"};
    try {
      if (auto owner = handle.lock()) outcome = owner->request_sample();
    } catch (...) {
      toolkit::detail::report_job_fault(std::string(kDashboardRelayThreadName));
    }
    try {
      deliver(std::move(outcome));
    } catch (...) {
      toolkit::detail::report_job_fault(std::string(kDashboardRelayThreadName));
    }
  }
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

DashboardOutcome request_dashboard_sample(std::shared_ptr<DashboardHandle> handle) {
  return handle->request_sample();
}

}  // namespace quellmark
