/*
 * Plays session-wide named mutexes and events from the sets and maps of FakeSessionObjects. A
 * successful acquire or create enters the name there and hands back an object whose destructor
 * removes it, so a name exists just as long as its object. Those objects hold a reference to the
 * FakeSessionObjects, which must outlive them.
 */
#include "support/fake_platform.h"

namespace quellmark::testing {

namespace {

class FakeOwnedMutex final : public platform::OwnedMutex {
 public:
  FakeOwnedMutex(FakeSessionObjects& objects, std::string name)
      : objects_(objects), name_(std::move(name)) {}
  ~FakeOwnedMutex() override { objects_.owned_mutexes.erase(name_); }

 private:
  FakeSessionObjects& objects_;
  std::string name_;
};

class FakeEvent final : public platform::NamedEvent {
 public:
  FakeEvent(FakeSessionObjects& objects, std::string name)
      : objects_(objects), name_(std::move(name)) {}
  ~FakeEvent() override { objects_.event_signals.erase(name_); }
  platform::EventWait wait(std::chrono::milliseconds) override { return take(); }
  // Doesn't block: an unset event answers TimedOut here too, so a single-threaded test can't hang.
  platform::EventWait wait_forever() override { return take(); }

 private:
  platform::EventWait take() {
    auto it = objects_.event_signals.find(name_);
    if (it == objects_.event_signals.end() || it->second == 0) return platform::EventWait::TimedOut;
    // Signals don't add up: after three signal_event calls the count is 3, the first wait answers
    // Signalled and the next TimedOut.
    it->second = 0;  // auto-reset
    return platform::EventWait::Signalled;
  }
  FakeSessionObjects& objects_;
  std::string name_;
};

}  // namespace

std::unique_ptr<platform::OwnedMutex> FakeSessionObjects::acquire_mutex(std::string_view name,
                                                                        bool wait_without_limit) {
  std::string key(name);
  // Recorded before the outcome is known, so failed attempts show in waits as well. The flag has
  // no other effect.
  waits.push_back(Wait{key, wait_without_limit});
  if (mutex_create_failures.count(key) || owned_mutexes.count(key)) return nullptr;
  owned_mutexes.insert(key);
  return std::make_unique<FakeOwnedMutex>(*this, key);
}

platform::OsResult<platform::RestoreSignal> FakeSessionObjects::signal_event(
    std::string_view name) {
  ++signal_attempts;
  // Checked before event_signals, so a foreign name answers NotOurs even when it is also listed
  // there.
  if (foreign_events.count(std::string(name))) return platform::RestoreSignal::NotOurs;
  auto it = event_signals.find(std::string(name));
  if (it == event_signals.end())
    return platform::os_error(platform::OsErrorKind::NotFound, 2,
                              "Failed to open the event \"" + std::string(name) +
                                  "\": The system cannot find the file specified.");
  ++it->second;
  return platform::RestoreSignal::Signalled;
}

platform::OsResult<std::unique_ptr<platform::NamedEvent>>
FakeSessionObjects::create_auto_reset_event(std::string_view name) {
  std::string key(name);
  if (foreign_events.count(key))
    return platform::os_error(platform::OsErrorKind::AccessDenied, 5,
                              "The event \"" + key +
                                  "\" was made by a process without administrator rights.");
  if (event_create_failures.count(key))
    return platform::os_error(platform::OsErrorKind::Failed, 1450,
                              "Failed to create the event \"" + key +
                                  "\": Insufficient system resources exist to complete the "
                                  "requested service.");
  // Zero means the event exists but is unset; without the entry signal_event would answer
  // NotFound.
  event_signals[key] = 0;
  return std::unique_ptr<platform::NamedEvent>(std::make_unique<FakeEvent>(*this, key));
}

}  // namespace quellmark::testing
