/*
 * Stands in for the platform services behind the user interface with recorded calls and preset
 * answers. The thread starter and the dashboard run real threads, which a test can hold at a gate
 * and release, while the HTTPS, shell, window and power-mode parts answer on the calling thread.
 * Where a mutex guards shared state, waiters are notified after it is unlocked, so a woken thread
 * does not run straight into a lock still held.
 */
#include "support/fake_ui_platform.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace quellmark::testing {

std::optional<std::string> FakeThreadStarter::start_detached(std::string_view name,
                                                             std::size_t stack_reservation,
                                                             std::function<void()> body) {
  std::lock_guard lock(mutex_);
  // Recorded before the refusal checks, so starts() also lists the attempts that were turned down.
  // The general refusal wins over one set for the name, and a returned text means that no thread
  // was made.
  starts_.push_back(Start{std::string(name), stack_reservation});
  if (refusal_) return *refusal_;
  if (auto refused = refused_names_.find(std::string(name)); refused != refused_names_.end())
    return refused->second;
  threads_.emplace_back([this, body = std::move(body)]() mutable {
    {
      // Bounded, so a test that forgets to release cannot hang the run.
      std::unique_lock wait(mutex_);
      // The wait gives up the mutex while it sleeps, which lets release() get in. The enclosing
      // scope then unlocks it before the body runs, so the body may itself call start_detached()
      // without deadlock.
      released_.wait_for(wait, std::chrono::seconds(10), [this] { return !held_; });
    }
    // As on the system's threads, a fault ends only this thread.
    try {
      // An exception leaving a std::thread's function would call std::terminate and end the whole
      // test run.
      body();
    } catch (...) {
    }
    // Destroys what the body captured while this thread still runs, so those objects are gone once
    // join() returns.
    body = nullptr;
  });
  return std::nullopt;
}

void FakeThreadStarter::join() {
  std::vector<std::thread> threads;
  {
    // The threads are taken out under the lock but joined without it, because each one needs the
    // mutex to pass the gate. A thread started during the joins waits for the next join().
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  for (std::thread& thread : threads)
    thread.join();
}

std::vector<FakeThreadStarter::Start> FakeThreadStarter::starts() {
  std::lock_guard lock(mutex_);
  return starts_;
}

void FakeThreadStarter::refuse(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  refusal_ = std::move(text);
}

// Affects threads that have not yet passed the gate; a body already running goes on.
void FakeThreadStarter::hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void FakeThreadStarter::release() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  released_.notify_all();
}

void FakeThreadStarter::refuse_name(std::string name, std::string text) {
  std::lock_guard lock(mutex_);
  refused_names_[std::move(name)] = std::move(text);
}

namespace {

class FakeHttpsResponse final : public platform::HttpsResponse {
 public:
  FakeHttpsResponse(std::string body, std::optional<std::string> failure)
      : body_(std::move(body)), failure_(std::move(failure)) {}
  Result<std::size_t> read(char* buffer, std::size_t capacity) override {
    // The failure comes only after the last byte. With a body of 5 bytes and a capacity of 4, the
    // reads give 4, then 1, then the failure, or 0 when none is set. An empty body fails on the
    // first read.
    if (at_ == body_.size() && failure_) return fail(*failure_);
    const std::size_t n = std::min(capacity, body_.size() - at_);
    std::memcpy(buffer, body_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::string body_;
  std::optional<std::string> failure_;
  std::size_t at_ = 0;
};

}  // namespace

Result<std::unique_ptr<platform::HttpsResponse>> FakeHttpsClient::get(
    const platform::HttpsRequest& request) {
  requests.push_back(request);
  if (connect_failure) return fail(*connect_failure);
  // The response holds its own copies of the body and the read failure, so changing them later
  // affects only later requests.
  return std::unique_ptr<platform::HttpsResponse>(
      std::make_unique<FakeHttpsResponse>(body, read_failure));
}

std::optional<std::string> FakeShellServices::show_file_dialog(
    const platform::FileDialogRequest& request) {
  std::lock_guard lock(mutex);
  dialogs.push_back(request);
  return dialog_answer;
}

Result<std::optional<std::uint32_t>, std::uint32_t> FakeShellServices::choose_color(
    void* owner, std::uint32_t initial, platform::CustomColorSlots& slots) {
  std::lock_guard lock(mutex);
  color_calls.push_back(ColorCall{owner, initial, slots});
  return color_answer;
}

bool FakeShellServices::is_file(std::string_view path) {
  std::lock_guard lock(mutex);
  // Only the paths a test has listed count as files; the disk is not consulted.
  return std::find(files.begin(), files.end(), path) != files.end();
}

platform::PropertiesResult FakeShellServices::show_file_properties(std::string_view path) {
  std::lock_guard lock(mutex);
  properties_shown.emplace_back(path);
  return properties_answer;
}

Result<void, platform::ExplorerFailure> FakeShellServices::start_explorer(
    std::string_view argument) {
  std::lock_guard lock(mutex);
  // Noted before the failure is checked, so refused attempts are visible too; open_url() does the
  // same.
  explorer_arguments.emplace_back(argument);
  if (explorer_failure) return Err<platform::ExplorerFailure>{*explorer_failure};
  return {};
}

Result<void, std::int64_t> FakeShellServices::open_url(std::string_view url) {
  std::lock_guard lock(mutex);
  opened_urls.emplace_back(url);
  if (open_failure) return Err<std::int64_t>{*open_failure};
  return {};
}

bool FakeWindowControl::is_minimized(void*) { return minimized.load(); }

void FakeWindowControl::show(void*, platform::ShowCommand command) {
  std::lock_guard lock(mutex_);
  calls_.push_back(command == platform::ShowCommand::Hide      ? "hide"
                   : command == platform::ShowCommand::Restore ? "restore"
                                                               : "show");
  // Restore is the only command that clears the minimized state; a plain show leaves it as it was.
  if (command == platform::ShowCommand::Restore) minimized = false;
}

void FakeWindowControl::bring_to_foreground(void*) {
  std::lock_guard lock(mutex_);
  calls_.push_back("foreground");
}

std::vector<std::string> FakeWindowControl::calls() {
  std::lock_guard lock(mutex_);
  return calls_;
}

namespace {

class FakeRegistration final : public platform::PowerModeRegistration {
 public:
  explicit FakeRegistration(FakeEffectivePowerModes& owner) : owner_(owner) {}
  platform::OsResult<void> unregister() override {
    // Counts attempts, including those that report failure.
    ++owner_.unregistered;
    if (owner_.unregister_result == 0) return {};
    return platform::os_error(platform::OsErrorKind::Failed,
                              static_cast<std::uint32_t>(owner_.unregister_result),
                              "the registration stays");
  }

 private:
  // A reference, so the fake must outlive each registration it hands out.
  FakeEffectivePowerModes& owner_;
};

}  // namespace

platform::OsResult<std::unique_ptr<platform::PowerModeRegistration>>
FakeEffectivePowerModes::register_for(platform::PowerModeCell* registered) {
  if (refusal) {
    return platform::os_error(platform::OsErrorKind::Failed, static_cast<std::uint32_t>(*refusal),
                              "the registration was refused");
  }
  // Reached only on success: a refusal leaves the earlier cell in place, and unregister() does not
  // clear it.
  cell = registered;
  return std::unique_ptr<platform::PowerModeRegistration>(std::make_unique<FakeRegistration>(*this));
}

MetricsSampler FakeDashboard::start() {
  ++starts;
  // Throws the same exception type as a std::thread that cannot be started, before any channel
  // exists.
  if (refusal) throw std::system_error(std::make_error_code(*refusal));
  auto [request_sender, request_receiver] = make_channel<MetricsRequest>();
  auto [reply_sender, reply_receiver] = make_channel<SystemMetricsSample>();
  // The thread uses this object's counters, mutex and gate, so the dashboard must outlive it.
  std::thread thread([this, incoming = std::move(request_receiver),
                      replies = std::move(reply_sender)]() mutable {
    while (incoming.receive()) {
      // The count runs on across restarts and is sent back as the memory figure: the third request
      // is answered with 3, which lets a test match replies to requests.
      const std::uint64_t number = ++requests;
      // The exchange clears the flag as it reads it, so one setting ends one thread. The request
      // that triggers it is counted but gets no reply.
      if (end_next_.exchange(false)) {
        // Requests close before replies, as they do when the real thread unwinds, so the caller
        // sees the same texts each time.
        incoming.close();
        replies.close();
        return;
      }
      {
        // Bounded, so a test that forgets to release cannot hang the run.
        std::unique_lock lock(mutex_);
        opened_.wait_for(lock, std::chrono::seconds(10), [this] { return !held_; });
      }
      SystemMetricsSample sample;
      sample.memory_used_bytes = number;
      if (!replies.send(sample)) return;
    }
  });
  MetricsSampler sampler;
  // Copied here because the sender is moved into the thread's owner below; the other order would
  // leave the sampler with a moved-from sender.
  sampler.requests = request_sender;
  sampler.replies = std::move(reply_receiver);
  sampler.thread =
      std::make_unique<MetricsSamplerThread>(std::move(request_sender), std::move(thread));
  return sampler;
}

void FakeDashboard::hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void FakeDashboard::release() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  opened_.notify_all();
}

platform::EventWait ThreadEvent::wait(std::chrono::milliseconds timeout) {
  // Fixing the deadline once keeps spurious wake-ups from lengthening the wait.
  return wait_until(std::chrono::steady_clock::now() + timeout);
}

platform::EventWait ThreadEvent::wait_forever() { return wait_until(std::nullopt); }

platform::EventWait ThreadEvent::wait_until(
    std::optional<std::chrono::steady_clock::time_point> until) {
  std::unique_lock lock(mutex_);
  auto ready = [this] { return closed_ || signals_ > 0; };
  if (until) {
    if (!changed_.wait_until(lock, *until, ready)) return platform::EventWait::TimedOut;
  } else {
    changed_.wait(lock, ready);
  }
  // Checked before the signals, so a closed event reports failure even with a signal pending.
  if (closed_) return platform::EventWait::Failed;
  signals_ = 0;  // auto-reset: signals before the wait came back collapse into one
  return platform::EventWait::Signalled;
}

void ThreadEvent::signal() {
  {
    std::lock_guard lock(mutex_);
    ++signals_;
  }
  // Every waiter wakes, but the first to get the lock resets the count and the others go back to
  // waiting.
  changed_.notify_all();
}

void ThreadEvent::close() {
  {
    std::lock_guard lock(mutex_);
    // Nothing here reopens the event, so current waiters and all later waits return Failed without
    // waiting for a timeout.
    closed_ = true;
  }
  changed_.notify_all();
}

}  // namespace quellmark::testing
