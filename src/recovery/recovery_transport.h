#pragma once

// The program's side of the watchdog line protocol: one thread owns both pipe ends; callers hand
// it commands through a queue and wait a bounded time for the watchdog's acknowledgement.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/result.h"
#include "platform/child_process.h"
#include "recovery/journal_records.h"

namespace quellmark {

inline constexpr std::string_view kRecoveryTransportThreadName = "recovery-transport";
inline constexpr std::chrono::milliseconds kRecoveryAcknowledgementTimeout{2000};
inline constexpr std::size_t kRecoveryReadBufferSize = 8192;
inline constexpr std::string_view kOutcomeUnknownSuffix =
    " Command outcome is unknown; further recovery commands are blocked and outstanding recovery "
    "ownership is retained.";

struct RecoveryReply {
  enum class Kind { Acknowledged, Rejected, OutcomeUnknown };
  Kind kind = Kind::Acknowledged;
  std::string text;
};

// A one-slot reply channel. The sending side tells the waiter when it goes away without replying.
class ReplyChannel {
 public:
  enum class WaitEnd { Replied, TimedOut, SenderGone };

  void send(RecoveryReply reply);
  void sender_gone();
  // Waits until a reply arrives, the sender goes away or the deadline (none: no limit) passes.
  WaitEnd wait(std::optional<std::chrono::steady_clock::time_point> deadline, RecoveryReply& reply);

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<RecoveryReply> reply_;
  bool sender_gone_ = false;
};

// The sending end of one reply channel, held by the request; dropping it unanswered wakes the
// waiter.
class ReplySender {
 public:
  explicit ReplySender(std::shared_ptr<ReplyChannel> channel) : channel_(std::move(channel)) {}
  ReplySender(ReplySender&&) = default;
  // The channel it held is let go as by the destructor.
  ReplySender& operator=(ReplySender&& other) noexcept;
  ~ReplySender();
  void send(RecoveryReply reply);

 private:
  std::shared_ptr<ReplyChannel> channel_;
};

struct RecoveryRequest {
  RecoveryCommand command;
  ReplySender reply;
};

// FIFO of requests without a size limit.
struct RecoveryRequestQueueState;

// The only sending end; dropping it closes the queue.
class RecoveryRequestSender {
 public:
  explicit RecoveryRequestSender(std::shared_ptr<RecoveryRequestQueueState> state);
  RecoveryRequestSender(RecoveryRequestSender&&) = default;
  // Closes the queue it held, as the destructor does, so its transport thread ends.
  RecoveryRequestSender& operator=(RecoveryRequestSender&& other) noexcept;
  ~RecoveryRequestSender();
  // Never waits. False when the receiving end is gone.
  bool send(RecoveryRequest request);

 private:
  void close();
  std::shared_ptr<RecoveryRequestQueueState> state_;
};

class RecoveryRequestReceiver {
 public:
  explicit RecoveryRequestReceiver(std::shared_ptr<RecoveryRequestQueueState> state);
  RecoveryRequestReceiver(RecoveryRequestReceiver&&) = default;
  RecoveryRequestReceiver& operator=(RecoveryRequestReceiver&&) = default;
  ~RecoveryRequestReceiver();
  // Waits without a limit; none once the queue is closed and empty.
  std::optional<RecoveryRequest> receive();

 private:
  std::shared_ptr<RecoveryRequestQueueState> state_;
};

struct RecoveryRequestQueue {
  RecoveryRequestSender sender;
  RecoveryRequestReceiver receiver;
};
RecoveryRequestQueue make_recovery_request_queue();

// The transport record of the recovery client, guarded by the client's lock.
struct RecoveryTransport {
  std::optional<RecoveryRequestSender> transport;
  std::optional<std::string> sticky_failure;
  std::chrono::milliseconds acknowledgement_timeout = kRecoveryAcknowledgementTimeout;
};

// Sends one command and waits for its acknowledgement. The caller holds the client lock; never
// call it on the transport thread.
Result<void> send_recovery_command(RecoveryTransport& transport, const RecoveryCommand& command);

// Reads lines from a stream: bytes up to and including the next line feed, or up to the end.
class LineReader {
 public:
  explicit LineReader(platform::ByteReader& input);
  // None at the end of the stream with no bytes read.
  Result<std::optional<std::string>> read_line();

 private:
  platform::ByteReader& input_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// The "recovery-transport" thread's body: runs until the queue closes, then closes the watchdog's
// standard input (by dropping `input`) and its output.
void run_recovery_transport(RecoveryRequestReceiver receiver,
                            std::unique_ptr<platform::ByteWriter> input,
                            std::unique_ptr<platform::ByteReader> output);

}  // namespace quellmark
