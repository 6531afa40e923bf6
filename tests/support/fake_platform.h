#pragma once

// An in-memory machine behind the platform seam, for tests of the portable code.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/fake_registry.h"

namespace quellmark::testing {

class FakeSelfProcess final : public platform::SelfProcess {
 public:
  Result<std::string> executable_path() const override {
    if (!executable_path_error.empty()) return fail(executable_path_error);
    return executable;
  }
  std::uint32_t process_id() const override { return pid; }
  bool is_elevated() const override { return elevated; }
  bool relaunch_elevated(std::string_view argument) override {
    relaunch_arguments.emplace_back(argument);
    if (on_relaunch) on_relaunch();
    return relaunch_succeeds;
  }

  std::string executable = "C:\\Program Files\\Quellmark\\quellmark.exe";
  std::string executable_path_error;
  std::uint32_t pid = 4242;
  bool elevated = true;
  bool relaunch_succeeds = true;
  std::vector<std::string> relaunch_arguments;
  std::function<void()> on_relaunch;
};

// Named mutexes and events of one session. Ownership is tracked per name; a second acquire of an
// owned name fails (a wait without limit in a single-threaded test would never end, so it fails
// too and the attempt is recorded).
class FakeSessionObjects final : public platform::SessionObjects {
 public:
  struct Wait {
    std::string name;
    bool without_limit;
  };

  std::unique_ptr<platform::OwnedMutex> acquire_mutex(std::string_view name,
                                                      bool wait_without_limit) override;
  platform::OsResult<platform::RestoreSignal> signal_event(std::string_view name) override;
  platform::OsResult<std::unique_ptr<platform::NamedEvent>> create_auto_reset_event(
      std::string_view name) override;
  void show_start_refusal(std::string_view text) override { refusals.emplace_back(text); }

  bool owned(const std::string& name) const { return owned_mutexes.count(name) > 0; }

  std::set<std::string> owned_mutexes;
  std::set<std::string> mutex_create_failures;  // names whose creation fails
  std::map<std::string, int> event_signals;     // existing events and how often they were set
  std::set<std::string> foreign_events;         // existing events another program made
  std::set<std::string> event_create_failures;  // names whose creation fails for another reason
  int signal_attempts = 0;                      // every signal_event call, answered or not
  std::vector<std::string> refusals;            // the message boxes of refused starts
  std::vector<Wait> waits;
};

struct FakePlatform {
  FakeSelfProcess self;
  FakeSessionObjects session_objects;
  FakeRegistry registry;
  platform::Platform platform() { return platform::Platform{self, session_objects, registry}; }
};

}  // namespace quellmark::testing
