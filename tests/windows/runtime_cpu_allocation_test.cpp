// The automation runtime against a real process under Wine: a Processor Affinity (Hard) rule for
// a spawned child confines it to processor 0 within a cycle, and removing the rule gives the
// child its mask back.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "observation/process_snapshot.h"
#include "platform/windows/handle.h"
#include "support/cpu_allocation_rule.h"
#include "windows/support/child_process.h"
#include "windows/support/child_target.h"
#include "windows/support/real_runtime.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;

using testing::observed_affinity;

using testing::wait_until;

// The mask read before the runtime exists is the reference for the whole test: it must come back
// once the rule is gone and still be there after shutdown. The rule itself is judged by the mask
// the system reports for the child, then by the log entry and the status the runtime publishes.
TEST(WineRuntime, HardRuleConfinesTheChildAndRemovingItRestores) {
  testing::ChildProcess child(L"C:\\windows\\system32\\ping.exe -n 60 127.0.0.1");
  ASSERT_TRUE(child.started());
  const std::uint64_t original = observed_affinity(child.pid());
  ASSERT_NE(original, 0u);
  // With one processor the mask is 0x1 from the start, so the wait for 0x1 would pass without the
  // rule having done anything.
  if (original == 0x1) GTEST_SKIP() << "one processor: nothing to confine";
  platform::windows::WindowsProcesses real;
  auto handle = real.open_process(child.pid(), platform::process_access::kQueryLimitedInformation);
  ASSERT_TRUE(handle);
  // The rule matches by executable path, so the path comes from the running child instead of being
  // copied from the command line.
  auto image = real.image_path(**handle);
  ASSERT_TRUE(image);

  // Equal masks in every tier: neither the foreground nor the windows need to be known.
  Settings settings = default_settings();
  settings.general.enabled = true;
  settings.processor_affinity_hard.enabled = true;
  settings.processor_affinity_hard.rules.push_back(
      testing::cpu_allocation_rule(image->text, 0x1, 0x1, 0x1));

  testing::RealRuntime platform(settings);
  platform.processes.trust(child.pid());
  RunnerServices services = platform.services();
  // The pointer refers into `platform`, which is declared before `runtime` and so outlives it. It
  // has to be set before `services` is moved into the runtime.
  services.seams.system_info = &platform.system;
  const std::shared_ptr<RuntimeShared>& shared = platform.shared;
  AutomationRuntime runtime(shared, std::move(services), platform.self_power, platform.own_power,
                            nullptr);
  runtime.ensure_automation_worker(shared->state.settings, false);

  EXPECT_TRUE(wait_until([&] { return observed_affinity(child.pid()) == 0x1; }));
  // Returns a copy of the entry, because the log may change once the lock is released. It takes
  // the mutex itself, so it is called here without the mutex held.
  auto logged = [&](std::string_view reason) -> std::optional<ActionLogEntry> {
    std::lock_guard lock(shared->mutex);
    for (const ActionLogEntry& entry : *shared->state.action_log_entries)
      if (entry.reason == reason) return entry;
    return std::nullopt;
  };
  const std::string applied = "Processor Affinity (Hard): allowed CPU mask 0x1 (1 logical CPUs).";
  // The log gets its own wait: a changed mask does not prove that the entry can already be read.
  EXPECT_TRUE(wait_until([&] { return logged(applied).has_value(); }));
  if (auto entry = logged(applied)) {
    EXPECT_EQ(entry->process_id, child.pid());
    EXPECT_EQ(entry->result, ActionResult::Apply);
    EXPECT_EQ(entry->feature, ActionLogFeature::processor_affinity_hard);
  }
  {
    // The block releases the mutex before the new settings are published and the waits below
    // start, since those need the runtime to make progress.
    std::lock_guard lock(shared->mutex);
    EXPECT_EQ(shared->state.status->processor_affinity_hard.status_text,
              "Processor Affinity (Hard) active.");
    EXPECT_EQ(shared->state.status->processor_affinity_hard.applied_processes, 1u);
  }

  // Just the rule list is emptied and the feature stays enabled, so the expected status speaks of
  // missing rules, not of a disabled feature.
  Settings removed = settings;
  removed.processor_affinity_hard.rules.clear();
  publish_runtime_config(runtime, {std::make_shared<const Settings>(removed), 2, 1});
  EXPECT_TRUE(wait_until([&] { return observed_affinity(child.pid()) == original; }));
  EXPECT_TRUE(wait_until([&] {
    std::lock_guard lock(shared->mutex);
    return shared->state.status->processor_affinity_hard.status_text ==
           "No Processor Affinity (Hard) rules configured.";
  }));
  EXPECT_TRUE(wait_until([&] {
    return logged(
               "Restored 1 CPU allocation property: no Processor Affinity (Hard) rules "
               "configured.")
        .has_value();
  }));
  EXPECT_EQ(runtime.shutdown_automation_runtime(), std::nullopt);
  // The mask was already given back when the rule went, so shutdown must leave it as it is.
  EXPECT_EQ(observed_affinity(child.pid()), original);
}

// A program that starts short-lived copies all day (a compiler, a browser): each copy that ends as
// the rule reaches it refuses the write, and that must never count against the rule.
TEST(WineRuntime, ShortLivedCopiesNeverSwitchAHardRuleOff) {
  const std::wstring command = L"C:\\windows\\system32\\ping.exe -n 2 127.0.0.1";
  std::string image;
  {
    // The probe serves to learn the image path and to rule out a one-processor machine. Its scope
    // ends before the runtime is built.
    testing::ChildProcess probe(command);
    ASSERT_TRUE(probe.started());
    platform::windows::WindowsProcesses real;
    auto handle =
        real.open_process(probe.pid(), platform::process_access::kQueryLimitedInformation);
    ASSERT_TRUE(handle);
    auto path = real.image_path(**handle);
    ASSERT_TRUE(path);
    image = path->text;
    if (observed_affinity(probe.pid()) == 0x1) GTEST_SKIP() << "one processor: nothing to confine";
  }
  Settings settings = default_settings();
  settings.general.enabled = true;
  settings.processor_affinity_hard.enabled = true;
  settings.processor_affinity_hard.rules.push_back(
      testing::cpu_allocation_rule(image, 0x1, 0x1, 0x1));

  testing::RealRuntime platform(settings);
  // Goes by image, not by process id, because the ids of the copies are not known before they
  // start.
  platform.processes.trust_image(image);
  RunnerServices services = platform.services();
  services.seams.system_info = &platform.system;
  const std::shared_ptr<RuntimeShared>& shared = platform.shared;
  AutomationRuntime runtime(shared, std::move(services), platform.self_power, platform.own_power,
                            nullptr);
  runtime.ensure_automation_worker(shared->state.settings, false);

  // 300 copies, 20 a second, each living about a second.
  std::deque<std::unique_ptr<testing::ChildProcess>> copies;
  int confined = 0;
  for (int i = 0; i < 300; ++i) {
    copies.push_back(std::make_unique<testing::ChildProcess>(command));
    ASSERT_TRUE(copies.back()->started());
    // At most 40 copies stay in the queue. The 41st start removes the first, begun about 40 x 50
    // ms = 2 s earlier, after sampling its mask. Of 300 copies 260 are sampled this way, and the
    // last 40 are dropped unsampled.
    while (copies.size() > 40) {
      if (observed_affinity(copies.front()->pid()) == 0x1) ++confined;
      copies.pop_front();
    }
    std::this_thread::sleep_for(50ms);
  }
  // Three seconds let the last copies end by themselves before their wrappers go. The two seconds
  // after that give the runtime time to deal with their exits before the log is read.
  std::this_thread::sleep_for(3s);
  copies.clear();
  std::this_thread::sleep_for(2s);

  {
    std::lock_guard lock(shared->mutex);
    int applied = 0;
    for (const ActionLogEntry& entry : *shared->state.action_log_entries) {
      if (entry.feature != ActionLogFeature::processor_affinity_hard) continue;
      if (entry.result == ActionResult::Apply) ++applied;
      EXPECT_NE(entry.result, ActionResult::Fail) << entry.reason;
      EXPECT_NE(entry.result, ActionResult::Skip) << entry.reason;
    }
    // Without this check a rule that touched no copy would pass, as it would log no failure
    // either. A logged application or one sampled mask of 0x1 is enough.
    EXPECT_GT(applied + confined, 0) << "the rule reached the copies";
    // The streamed `front()` is evaluated just when the expectation fails, which means the list
    // has an element.
    for (const auto& list : shared->state.suppressed.executables)
      EXPECT_TRUE(list.empty()) << list.front();
  }
  EXPECT_EQ(runtime.shutdown_automation_runtime(), std::nullopt);
}

}  // namespace
}  // namespace quellmark
