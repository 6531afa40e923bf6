#include "ui/tasks/dashboard.h"

#include <exception>

namespace quellmark {

DashboardLink::DashboardLink(std::shared_ptr<BlockingChannel<std::monostate>> to_thread,
                             std::shared_ptr<BlockingChannel<DashboardSample>> from_thread)
    : requests(std::move(to_thread)), replies(std::move(from_thread)) {
  requests->add_sender();
}

DashboardLink::~DashboardLink() {
  requests->drop_sender();
  replies->drop_receiver();
}

Result<DashboardSample, std::string> DashboardHandle::request_sample() {
  std::lock_guard lock(mutex_);
  if (poisoned_) return Err<std::string>{"poisoned lock: another task failed inside"};
  if (auto* failure = std::get_if<std::string>(&state_)) return Err<std::string>{*failure};
  DashboardLink& link = *std::get<std::unique_ptr<DashboardLink>>(state_);
  // Marked poisoned until the exchange completes, so a fault inside leaves it so.
  poisoned_ = true;
  if (!link.requests->send(std::monostate{})) {
    poisoned_ = false;
    return Err<std::string>{"sending on a closed channel"};
  }
  std::optional<DashboardSample> sample = link.replies->receive();
  poisoned_ = false;
  if (!sample) return Err<std::string>{"receiving on a closed channel"};
  return *sample;
}

std::shared_ptr<DashboardHandle> start_dashboard_thread(platform::ThreadStarter& threads,
                                                        std::shared_ptr<MetricsSampler> sampler) {
  auto requests = std::make_shared<BlockingChannel<std::monostate>>();
  auto replies = std::make_shared<BlockingChannel<DashboardSample>>();
  replies->add_sender();
  // The thread's own ends: it receives requests and sends replies until the handle goes.
  auto failure = threads.start_detached(kDashboardThreadName, 0, [requests, replies, sampler] {
    struct ReplySender {
      std::shared_ptr<BlockingChannel<DashboardSample>> channel;
      ~ReplySender() { channel->drop_sender(); }
    } sender{replies};
    struct RequestReceiver {
      std::shared_ptr<BlockingChannel<std::monostate>> channel;
      ~RequestReceiver() { channel->drop_receiver(); }
    } receiver{requests};
    while (receiver.channel->receive()) {
      if (!sender.channel->send(sampler->take_sample())) return;
    }
  });
  if (failure) {
    replies->drop_sender();
    return std::make_shared<DashboardHandle>(*failure);
  }
  return std::make_shared<DashboardHandle>(std::make_unique<DashboardLink>(requests, replies));
}

Result<DashboardSample, std::string> request_dashboard_sample(
    std::shared_ptr<DashboardHandle> handle) {
  return handle->request_sample();
}

}  // namespace quellmark
