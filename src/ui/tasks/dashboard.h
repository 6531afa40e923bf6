#pragma once

// The home page's metrics come from the "quellmark-dashboard" thread, which owns the sampling
// state and takes one sample per request. A sample job makes one request-and-reply exchange with
// it under the handle's lock, so every reply reaches the job whose request made it.
//
// The interface asks without waiting: one long-lived "quellmark-metrics-relay" thread, started
// by the first request, makes the exchanges and hands each outcome to the delivery that asked
// for it. Starting a thread for every sample costs the interface thread more than the sample.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/result.h"
#include "observation/dashboard_metrics.h"
#include "platform/thread.h"

namespace quellmark {

inline constexpr std::string_view kDashboardRelayThreadName = "quellmark-metrics-relay";
inline constexpr std::size_t kDashboardRelayStackReservation = 262144;

// Starts the dashboard thread and hands back the interface's ends of its channels, as
// start_metrics_sampler does; throws when the thread cannot be created.
using MetricsSamplerStart = std::function<MetricsSampler()>;

using DashboardOutcome = Result<SystemMetricsSample, std::string>;
// Gets one sample's outcome, on the relay thread.
using DashboardDelivery = std::function<void(DashboardOutcome)>;

// The interface's side of the dashboard thread, or why the thread never started.
class DashboardHandle : public std::enable_shared_from_this<DashboardHandle> {
 public:
  explicit DashboardHandle(MetricsSampler sampler) : state_(std::move(sampler)) {}
  explicit DashboardHandle(std::string start_failure) : state_(std::move(start_failure)) {}
  // Tells the relay to end once it has answered what it holds.
  ~DashboardHandle();

  // One exchange: the sample, or "poisoned lock: another task failed inside", the start failure,
  // "sending on a closed channel" or "receiving on a closed channel".
  DashboardOutcome request_sample();

  // Queues one exchange for the relay and returns at once; the relay thread is started with
  // `threads` when none runs. Deliveries are called in the order they were queued. When the
  // relay cannot be started, `deliver` is dropped uncalled and the answer is the system's text.
  // The handle must be owned by a shared_ptr.
  std::optional<std::string> post_sample_request(platform::ThreadStarter& threads,
                                                 DashboardDelivery deliver);

 private:
  // What the relay and the interface share; it outlives the handle while the relay runs.
  struct Relay {
    platform::WaitLock queued;
    std::deque<DashboardDelivery> deliveries;
    bool running = false;
    bool closing = false;
  };
  static void run_relay(std::shared_ptr<Relay> relay, std::weak_ptr<DashboardHandle> handle);

  std::mutex mutex_;
  bool poisoned_ = false;
  std::variant<MetricsSampler, std::string> state_;
  std::shared_ptr<Relay> relay_ = std::make_shared<Relay>();
};

// Starts the dashboard thread; when it cannot be created the handle holds the system's text for
// the failure instead. The thread ends once the last reference to the handle is gone.
std::shared_ptr<DashboardHandle> start_dashboard_thread(const MetricsSamplerStart& start);

// The dashboard sample job.
DashboardOutcome request_dashboard_sample(std::shared_ptr<DashboardHandle> handle);

}  // namespace quellmark
