#include "recovery/recovery_transport.h"

#include "core/diagnostics_log.h"
#include "core/text.h"

#include <cstring>

namespace quellmark {

void ReplyChannel::send(RecoveryReply reply) {
  {
    std::lock_guard lock(mutex_);
    reply_ = std::move(reply);
  }
  wake_.notify_all();
}

void ReplyChannel::sender_gone() {
  {
    std::lock_guard lock(mutex_);
    sender_gone_ = true;
  }
  wake_.notify_all();
}

ReplyChannel::WaitEnd ReplyChannel::wait(
    std::optional<std::chrono::steady_clock::time_point> deadline, RecoveryReply& reply) {
  std::unique_lock lock(mutex_);
  const auto ready = [this] { return reply_.has_value() || sender_gone_; };
  if (deadline) {
    if (!wake_.wait_until(lock, *deadline, ready)) return WaitEnd::TimedOut;
  } else {
    wake_.wait(lock, ready);
  }
  if (!reply_) return WaitEnd::SenderGone;
  reply = std::move(*reply_);
  return WaitEnd::Replied;
}

ReplySender::~ReplySender() {
  if (channel_) channel_->sender_gone();
}

ReplySender& ReplySender::operator=(ReplySender&& other) noexcept {
  if (this != &other) {
    if (channel_) channel_->sender_gone();
    channel_ = std::move(other.channel_);
  }
  return *this;
}

void ReplySender::send(RecoveryReply reply) {
  if (channel_) channel_->send(std::move(reply));
}

struct RecoveryRequestQueueState {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<RecoveryRequest> requests;
  bool sender_closed = false;
  bool receiver_gone = false;
};

RecoveryRequestSender::RecoveryRequestSender(std::shared_ptr<RecoveryRequestQueueState> state)
    : state_(std::move(state)) {}

RecoveryRequestSender::~RecoveryRequestSender() { close(); }

RecoveryRequestSender& RecoveryRequestSender::operator=(RecoveryRequestSender&& other) noexcept {
  if (this != &other) {
    close();
    state_ = std::move(other.state_);
  }
  return *this;
}

void RecoveryRequestSender::close() {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    state_->sender_closed = true;
  }
  state_->wake.notify_all();
}

bool RecoveryRequestSender::send(RecoveryRequest request) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->receiver_gone) return false;
    state_->requests.push_back(std::move(request));
  }
  state_->wake.notify_all();
  return true;
}

RecoveryRequestReceiver::RecoveryRequestReceiver(std::shared_ptr<RecoveryRequestQueueState> state)
    : state_(std::move(state)) {}

RecoveryRequestReceiver::~RecoveryRequestReceiver() {
  if (!state_) return;
  std::deque<RecoveryRequest> dropped;
  {
    std::lock_guard lock(state_->mutex);
    state_->receiver_gone = true;
    dropped.swap(state_->requests);
  }
  // Dropped outside the lock: each wakes its waiter as released without a reply.
}

std::optional<RecoveryRequest> RecoveryRequestReceiver::receive() {
  std::unique_lock lock(state_->mutex);
  state_->wake.wait(lock, [this] { return !state_->requests.empty() || state_->sender_closed; });
  if (state_->requests.empty()) return std::nullopt;
  RecoveryRequest request = std::move(state_->requests.front());
  state_->requests.pop_front();
  return request;
}

RecoveryRequestQueue make_recovery_request_queue() {
  auto state = std::make_shared<RecoveryRequestQueueState>();
  return RecoveryRequestQueue{RecoveryRequestSender(state), RecoveryRequestReceiver(state)};
}

Result<void> send_recovery_command(RecoveryTransport& transport, const RecoveryCommand& command) {
  if (transport.sticky_failure) return fail(*transport.sticky_failure);

  std::string unknown;
  auto channel = std::make_shared<ReplyChannel>();
  if (!transport.transport ||
      !transport.transport->send(RecoveryRequest{command, ReplySender(channel)})) {
    unknown = "Recovery transport stopped.";
  } else {
    std::optional<std::chrono::steady_clock::time_point> deadline;
    const auto now = std::chrono::steady_clock::now();
    if (transport.acknowledgement_timeout < std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::time_point::max() - now))
      deadline = now + transport.acknowledgement_timeout;
    RecoveryReply reply;
    switch (channel->wait(deadline, reply)) {
      case ReplyChannel::WaitEnd::TimedOut:
        unknown = "Recovery watchdog acknowledgement unavailable: timed out waiting on channel";
        break;
      case ReplyChannel::WaitEnd::SenderGone:
        unknown =
            "Recovery watchdog acknowledgement unavailable: channel is empty and sending half is "
            "closed";
        break;
      case ReplyChannel::WaitEnd::Replied:
        if (reply.kind == RecoveryReply::Kind::Acknowledged) return {};
        if (reply.kind == RecoveryReply::Kind::Rejected) return fail(std::move(reply.text));
        unknown = std::move(reply.text);
        break;
    }
  }

  std::string sticky = unknown + std::string(kOutcomeUnknownSuffix);
  transport.sticky_failure = sticky;
  write_diagnostics_line(log_level::error, sticky);
  return fail(std::move(sticky));
}

LineReader::LineReader(platform::ByteReader& input)
    : input_(input), buffer_(kRecoveryReadBufferSize) {}

Result<std::optional<std::string>> LineReader::read_line() {
  std::string line;
  bool any = false;
  while (true) {
    if (begin_ == end_) {
      auto count = input_.read(buffer_.data(), buffer_.size());
      if (!count) return Err<Failure>{count.error()};
      if (*count == 0) break;
      begin_ = 0;
      end_ = *count;
    }
    any = true;
    const char* start = buffer_.data() + begin_;
    const std::size_t available = end_ - begin_;
    const void* found = std::memchr(start, '\n', available);
    if (found) {
      const std::size_t take = static_cast<const char*>(found) - start + 1;
      line.append(start, take);
      begin_ += take;
      return std::optional<std::string>(std::move(line));
    }
    line.append(start, available);
    begin_ = end_;
  }
  if (!any) return std::optional<std::string>();
  return std::optional<std::string>(std::move(line));
}

namespace {

// Unicode white space at the end only; the leading white space of a reply stays.
std::string_view trim_end(std::string_view text) {
  const std::string_view both = trim_unicode_white_space(text);
  if (both.empty()) return {};
  const std::size_t end = static_cast<std::size_t>(both.data() - text.data()) + both.size();
  return text.substr(0, end);
}

RecoveryReply exchange(const RecoveryCommand& command, platform::ByteWriter& input,
                       LineReader& output) {
  auto text = write_recovery_command(command);
  if (!text)
    return {RecoveryReply::Kind::Rejected,
            "Failed to serialize crash recovery state: " + failure_text(text)};
  auto written = input.write_all(*text);
  if (written) written = input.write_all("\n");
  if (written) written = input.flush();
  if (!written)
    return {RecoveryReply::Kind::OutcomeUnknown,
            "Failed to update the recovery watchdog: " + written.error().message};

  auto line = output.read_line();
  if (!line)
    return {RecoveryReply::Kind::OutcomeUnknown,
            "Failed to read the recovery watchdog response: " + line.error().message};
  const std::string raw = line->value_or(std::string());
  if (!is_valid_utf8(raw))
    return {RecoveryReply::Kind::OutcomeUnknown,
            "Failed to read the recovery watchdog response: stream did not contain valid UTF-8"};
  const std::string_view reply = trim_end(raw);
  if (reply == "ok") return {RecoveryReply::Kind::Acknowledged, {}};
  if (reply.starts_with("error:"))
    return {RecoveryReply::Kind::Rejected, std::string(reply.substr(6))};
  return {RecoveryReply::Kind::OutcomeUnknown,
          "Invalid recovery watchdog response: " + std::string(reply)};
}

}  // namespace

void run_recovery_transport(RecoveryRequestReceiver receiver,
                            std::unique_ptr<platform::ByteWriter> input,
                            std::unique_ptr<platform::ByteReader> output) {
  LineReader lines(*output);
  while (auto request = receiver.receive()) {
    RecoveryReply reply = exchange(request->command, *input, lines);
    request->reply.send(std::move(reply));
  }
  // The watchdog reads the closing of its input as the signal to restore and exit.
  input.reset();
}

}  // namespace quellmark
