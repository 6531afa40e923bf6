#include "recovery/recovery_watchdog.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <thread>

#include "core/diagnostics_log.h"
#include "core/text.h"
#include "observation/process_path.h"
#include "platform/thread.h"
#include "recovery/power_plans.h"
#include "recovery/recovery_client.h"
#include "recovery/recovery_transport.h"

namespace quellmark {

namespace {

using platform::RestoreProcess;
using platform::ThrottlingValues;

Result<ProcessValue> read_process_value(RestoreProcess& process, ProcessProperty property) {
  const auto wrap = [](auto result, auto make) -> Result<ProcessValue> {
    if (!result) return Err<Failure>{result.error()};
    return ProcessValue{make(*result)};
  };
  switch (property) {
    case ProcessProperty::priority_class:
      return wrap(process.priority_class(),
                  [](std::uint32_t v) { return ProcessValue::PriorityClass{v}; });
    case ProcessProperty::power_throttling:
      return wrap(process.power_throttling(), [](const ThrottlingValues& v) {
        return ProcessValue::PowerThrottling{v.version, v.control_mask, v.state_mask};
      });
    case ProcessProperty::affinity:
      return wrap(process.affinity(), [](std::uint64_t v) { return ProcessValue::Affinity{v}; });
    case ProcessProperty::cpu_sets:
      return wrap(process.default_cpu_sets(),
                  [](const std::vector<std::uint32_t>& v) { return ProcessValue::CpuSets{v}; });
    case ProcessProperty::dynamic_priority_boost:
      return wrap(process.priority_boost_disabled(),
                  [](bool v) { return ProcessValue::DynamicPriorityBoost{v}; });
    case ProcessProperty::io_priority:
      return wrap(process.io_priority(),
                  [](std::uint32_t v) { return ProcessValue::IoPriority{v}; });
    case ProcessProperty::gpu_priority:
      return wrap(process.gpu_priority(),
                  [](std::uint32_t v) { return ProcessValue::GpuPriority{v}; });
    case ProcessProperty::memory_priority:
      return wrap(process.memory_priority(),
                  [](std::uint32_t v) { return ProcessValue::MemoryPriority{v}; });
  }
  return fail("Unknown process property.");
}

Result<void> write_process_value(RestoreProcess& process, const ProcessValue& value) {
  return std::visit(
      [&process](const auto& v) -> Result<void> {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, ProcessValue::PriorityClass>) {
          return process.set_priority_class(v.value);
        } else if constexpr (std::is_same_v<V, ProcessValue::PowerThrottling>) {
          return process.set_power_throttling({v.version, v.control_mask, v.state_mask});
        } else if constexpr (std::is_same_v<V, ProcessValue::Affinity>) {
          return process.set_affinity(v.value);
        } else if constexpr (std::is_same_v<V, ProcessValue::CpuSets>) {
          return process.set_default_cpu_sets(v.value);
        } else if constexpr (std::is_same_v<V, ProcessValue::DynamicPriorityBoost>) {
          return process.set_priority_boost_disabled(v.value);
        } else if constexpr (std::is_same_v<V, ProcessValue::IoPriority>) {
          return process.set_io_priority(v.value);
        } else if constexpr (std::is_same_v<V, ProcessValue::GpuPriority>) {
          return process.set_gpu_priority(v.value);
        } else {
          return process.set_memory_priority(v.value);
        }
      },
      value.value);
}

// The value to put back for one key: undo the chain of journaled changes, newest first, as far as
// the current value still explains it. `Get` yields (original, expected) of an entry.
template <class T, class Get, class Equal>
T walk(const std::vector<RecoveryEntry>& entries, std::size_t committed, const std::string& key,
       T current, Get get, Equal equal) {
  for (std::size_t i = entries.size(); i-- > 0;) {
    if (recovery_entry_key(entries[i]) != key) continue;
    const auto [original, expected] = get(entries[i]);
    if (equal(expected, current)) {
      current = original;
    } else if (i < committed) {
      break;
    } else if (!equal(original, current)) {
      // A pending change that did take effect and was then changed by someone else.
      break;
    }
  }
  return current;
}

// Default CPU Sets compare as the control compares them: ascending, duplicates dropped, so a
// process that reports its journaled ids in another order still holds the program's value.
bool same_process_value(const ProcessValue& a, const ProcessValue& b) {
  const auto* x = std::get_if<ProcessValue::CpuSets>(&a.value);
  const auto* y = std::get_if<ProcessValue::CpuSets>(&b.value);
  if (x && y) return normalized_cpu_set_ids(x->value) == normalized_cpu_set_ids(y->value);
  return a == b;
}

std::string describe_value(const ProcessValue& value) {
  auto text = write_recovery_command(RecoveryCommand{RecoveryCommand::ForgetProcess{0, 0, value}});
  if (!text) return std::string(process_property_name(value.property()));
  // Only the value object is of interest here.
  const std::size_t at = text->find("\"value\":{");
  return at == std::string::npos ? *text : text->substr(at + 8, text->size() - at - 9);
}

}  // namespace

Result<std::unique_ptr<RestoreProcess>> open_identified_process(platform::RecoveryRestore& restore,
                                                                platform::PathResolver& paths,
                                                                const ProcessIdentity& identity,
                                                                std::uint32_t access) {
  auto process = restore.open_process(identity.id, access);
  if (!process || !*process) return process;
  auto active = (*process)->still_active();
  if (!active) return Err<Failure>{active.error()};
  if (!*active) return std::unique_ptr<RestoreProcess>();
  auto created = (*process)->creation_time();
  if (!created) return Err<Failure>{created.error()};
  if (*created != identity.creation_time) return std::unique_ptr<RestoreProcess>();
  auto path = (*process)->image_path();
  if (!path) return Err<Failure>{path.error()};
  if (!process_paths_match(paths, *path, identity.executable_path))
    return std::unique_ptr<RestoreProcess>();
  return process;
}

RecoveryWatchdog::RecoveryWatchdog(WatchdogServices& services) : services_(services) {}
RecoveryWatchdog::~RecoveryWatchdog() = default;

void RecoveryWatchdog::remove_key(const std::string& key) {
  std::erase_if(journal_, [&key](const RecoveryEntry& e) { return recovery_entry_key(e) == key; });
  std::erase_if(pending_, [&key](const auto& p) { return recovery_entry_key(p.second) == key; });
}

void RecoveryWatchdog::release_job_if_unused(const std::string& name) {
  const std::string key = "job:" + name;
  const bool used =
      std::any_of(journal_.begin(), journal_.end(),
                  [&key](const RecoveryEntry& e) { return recovery_entry_key(e) == key; }) ||
      std::any_of(pending_.begin(), pending_.end(),
                  [&key](const auto& p) { return recovery_entry_key(p.second) == key; });
  if (!used) jobs_.erase(name);
}

Result<void> RecoveryWatchdog::dispatch(const RecoveryCommand& command) {
  return std::visit(
      [this](const auto& c) -> Result<void> {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, RecoveryCommand::Begin>) {
          if (const auto* job = std::get_if<RecoveryEntry::SuspendedJob>(&c.entry.value)) {
            // Holding the handle keeps the job object alive after the program ends.
            if (!jobs_.count(job->name)) {
              auto opened = services_.restore.open_job(job->name);
              if (!opened) return Err<Failure>{opened.error()};
              jobs_.emplace(job->name, std::move(*opened));
            }
          }
          pending_.emplace_back(c.id, c.entry);
        } else if constexpr (std::is_same_v<C, RecoveryCommand::Commit> ||
                             std::is_same_v<C, RecoveryCommand::Cancel>) {
          auto found = std::find_if(pending_.begin(), pending_.end(),
                                    [&c](const auto& p) { return p.first == c.id; });
          if (found == pending_.end()) return {};
          RecoveryEntry entry = std::move(found->second);
          pending_.erase(found);
          if constexpr (std::is_same_v<C, RecoveryCommand::Commit>) {
            merge_recovery_entry(journal_, std::move(entry));
          } else if (const auto* job = std::get_if<RecoveryEntry::SuspendedJob>(&entry.value)) {
            release_job_if_unused(job->name);
          }
        } else if constexpr (std::is_same_v<C, RecoveryCommand::ForgetProcess>) {
          remove_key("process:" + std::to_string(c.process_id) + ":" +
                     std::to_string(c.creation_time) + ":" +
                     std::string(process_property_name(c.value.property())));
        } else if constexpr (std::is_same_v<C, RecoveryCommand::ForgetThreadPriority> ||
                             std::is_same_v<C, RecoveryCommand::ForgetThreadSuspension>) {
          const std::string prefix = std::is_same_v<C, RecoveryCommand::ForgetThreadPriority>
                                         ? "thread"
                                         : "thread_suspension";
          remove_key(prefix + ":" + std::to_string(c.process_id) + ":" +
                     std::to_string(c.process_creation_time) + ":" + std::to_string(c.thread_id) +
                     ":" + std::to_string(c.thread_creation_time));
        } else {
          remove_key("job:" + c.name);
          jobs_.erase(c.name);
        }
        return {};
      },
      command.value);
}

std::string RecoveryWatchdog::handle_line(std::string_view line) {
  std::string failure;
  if (!is_valid_utf8(line)) {
    failure = "Failed to read recovery command: stream did not contain valid UTF-8";
  } else {
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    auto command = read_recovery_command(line);
    if (!command) {
      failure = "Invalid recovery command: " + failure_text(command);
    } else {
      auto done = dispatch(*command);
      if (done) return "ok";
      failure = done.error().message;
    }
  }
  write_diagnostics_line(log_level::error, failure);
  return "error:" + failure;
}

void RecoveryWatchdog::listen() {
  LineReader input(services_.streams.input);
  while (true) {
    auto line = input.read_line();
    std::string reply;
    if (!line) {
      const std::string failure = "Failed to read recovery command: " + failure_text(line);
      write_diagnostics_line(log_level::error, failure);
      reply = "error:" + failure;
    } else if (!line->has_value()) {
      return;
    } else {
      reply = handle_line(**line);
    }
    reply.push_back('\n');
    auto written = services_.streams.output.write_all(reply);
    if (written) written = services_.streams.output.flush();
    if (!written) return;
  }
}

Result<void> RecoveryWatchdog::restore_entry(const std::vector<RecoveryEntry>& entries,
                                             std::size_t committed, std::size_t index) {
  const RecoveryEntry& entry = entries[index];
  const std::string key = recovery_entry_key(entry);
  platform::RecoveryRestore& restore = services_.restore;

  if (const auto* e = std::get_if<RecoveryEntry::Process>(&entry.value)) {
    auto process = open_identified_process(restore, services_.paths, e->identity,
                                           platform::restore_access::kSetAndQueryLimited);
    if (!process) return Err<Failure>{process.error()};
    if (!*process) return {};
    auto current = read_process_value(**process, e->expected.property());
    if (!current) return Err<Failure>{current.error()};
    const ProcessValue target = walk(
        entries, committed, key, *current,
        [](const RecoveryEntry& x) {
          const auto& p = std::get<RecoveryEntry::Process>(x.value);
          return std::pair<ProcessValue, ProcessValue>(p.original, p.expected);
        },
        same_process_value);
    if (same_process_value(target, *current)) return {};
    auto written = write_process_value(**process, target);
    if (!written) return written;
    write_diagnostics_line(log_level::info,
                           "Restored " + key + " to " + describe_value(target) + ".");
    return {};
  }

  if (const auto* e = std::get_if<RecoveryEntry::ThreadPriority>(&entry.value)) {
    auto process = open_identified_process(restore, services_.paths, e->process,
                                           platform::restore_access::kSetAndQueryLimited);
    if (!process) return Err<Failure>{process.error()};
    if (!*process) return {};
    auto thread = (*process)->open_thread(e->thread_id);
    if (!thread) return Err<Failure>{thread.error()};
    if (!*thread) return {};
    auto created = (*thread)->creation_time();
    if (!created) return Err<Failure>{created.error()};
    auto owner = (*thread)->process_id();
    if (!owner) return Err<Failure>{owner.error()};
    auto process_created = (*process)->creation_time();
    if (!process_created) return Err<Failure>{process_created.error()};
    if (*created != e->thread_creation_time || *owner != e->process.id ||
        *process_created != e->process.creation_time)
      return {};
    auto current = (*thread)->priority();
    if (!current) return Err<Failure>{current.error()};
    const std::int32_t target = walk(
        entries, committed, key, *current,
        [](const RecoveryEntry& x) {
          const auto& t = std::get<RecoveryEntry::ThreadPriority>(x.value);
          return std::pair<std::int32_t, std::int32_t>(t.original, t.expected);
        },
        [](std::int32_t a, std::int32_t b) { return a == b; });
    if (target == *current) return {};
    auto written = (*thread)->set_priority(target);
    if (!written) return written;
    write_diagnostics_line(log_level::info,
                           "Restored " + key + " to " + std::to_string(target) + ".");
    return {};
  }

  if (const auto* e = std::get_if<RecoveryEntry::ThreadSuspension>(&entry.value)) {
    auto process = open_identified_process(restore, services_.paths, e->process,
                                           platform::restore_access::kQuery);
    if (!process) return Err<Failure>{process.error()};
    if (!*process) return {};
    auto resumed = restore.resume_suspended_thread(**process, e->process.id, e->thread_id,
                                                   e->thread_creation_time,
                                                   e->original_suspend_count,
                                                   e->expected_suspend_count);
    if (!resumed) return Err<Failure>{resumed.error()};
    if (*resumed) write_diagnostics_line(log_level::info, "Restored " + key + ".");
    return {};
  }

  if (std::holds_alternative<RecoveryEntry::PowerPlan>(entry.value)) {
    auto active = active_power_plan_guid(services_.power);
    if (!active) return Err<Failure>{active.error()};
    const std::string target = walk(
        entries, committed, key, *active,
        [](const RecoveryEntry& x) {
          const auto& p = std::get<RecoveryEntry::PowerPlan>(x.value);
          return std::pair<std::string, std::string>(p.original_guid, p.expected_guid);
        },
        [](const std::string& a, const std::string& b) { return same_power_plan(a, b); });
    if (same_power_plan(target, *active)) return {};
    auto switched = set_active_power_plan(services_.power, target);
    if (!switched) return switched;
    write_diagnostics_line(log_level::info, "Restored power_plan to " + target + ".");
    return {};
  }

  const auto& job = std::get<RecoveryEntry::SuspendedJob>(entry.value);
  auto opened = restore.open_job(job.name);
  if (!opened) return Err<Failure>{opened.error()};
  auto thawed = (*opened)->thaw();
  if (!thawed) return thawed;
  write_diagnostics_line(log_level::info, "Restored " + key + ".");
  return {};
}

namespace {

constexpr std::array<std::string_view, kRecoveryKindCount> kKindLabels = {
    "process", "thread priority", "thread suspension", "power plan", "suspended job"};

std::string joined(const std::vector<std::string>& texts) {
  std::string text;
  for (const std::string& t : texts) {
    if (!text.empty()) text.push_back(' ');
    text += t;
  }
  return text;
}

// "1 process entry", "2 power plan entries".
std::string entry_count(std::size_t count, std::string_view label) {
  return std::to_string(count) + " " + std::string(label) + (count == 1 ? " entry" : " entries");
}

}  // namespace

std::string_view recovery_kind_label(std::size_t kind) { return kKindLabels.at(kind); }

bool WatchdogReport::restored_everything() const {
  for (const KindReport& kind : kinds)
    if (!kind.failures.empty()) return false;
  return true;
}

std::string WatchdogReport::failure_text() const {
  std::vector<std::string> texts;
  for (const KindReport& kind : kinds)
    texts.insert(texts.end(), kind.failures.begin(), kind.failures.end());
  return joined(texts);
}

void RecoveryWatchdog::restore_attempt(const std::vector<RecoveryEntry>& entries,
                                       std::size_t committed, std::set<std::string>& done,
                                       bool& plans_done, WatchdogReport& report) {
  std::set<std::string> handled;
  for (KindReport& kind : report.kinds) kind.failures.clear();
  for (std::size_t i = entries.size(); i-- > 0;) {
    const std::string key = recovery_entry_key(entries[i]);
    if (!handled.insert(key).second || done.contains(key)) continue;
    KindReport& kind = report.kinds[entries[i].value.index()];
    auto restored = restore_entry(entries, committed, i);
    if (!restored) {
      kind.failures.push_back(restored.error().message);
      continue;
    }
    done.insert(key);
    ++kind.restored;
  }
  // Managed plans are cleaned up only when a plan of ours is journaled: without one there is
  // nothing of this run to switch back from, and a failure there must not sink the rest.
  ManagedPlanOwners owners{services_.marks, {}, kWatchdogOwnPlanMarkWait};
  for (const RecoveryEntry& entry : entries) {
    if (const auto* plan = std::get_if<RecoveryEntry::PowerPlan>(&entry.value))
      owners.own_plans.push_back(plan->expected_guid);
  }
  if (owners.own_plans.empty() || plans_done) return;
  auto plans = recover_managed_adaptive_plans(services_.power, owners);
  if (plans) {
    plans_done = true;
  } else {
    report.kinds[kPowerPlanKind].failures.push_back(plans.error().message);
  }
}

Result<void> RecoveryWatchdog::restore() {
  std::vector<RecoveryEntry> entries = journal_;
  const std::size_t committed = entries.size();
  for (const auto& [id, entry] : pending_)
    entries.push_back(entry);

  // Each kind stands on its own: what was restored stays restored, and only what failed is
  // tried again.
  report_ = {};
  std::set<std::string> done;
  bool plans_done = false;
  for (int attempt = 1; attempt <= kWatchdogRestoreAttempts; ++attempt) {
    restore_attempt(entries, committed, done, plans_done, report_);
    if (report_.restored_everything()) break;
    if (attempt == kWatchdogRestoreAttempts) break;
    if (services_.pause)
      services_.pause(kWatchdogAttemptPause);
    else
      std::this_thread::sleep_for(kWatchdogAttemptPause);
  }
  if (!report_.restored_everything()) return fail(report_.failure_text());
  jobs_.clear();
  return {};
}

int run_watchdog_session(WatchdogServices& services) {
  RecoveryWatchdog watchdog(services);
  watchdog.listen();
  auto restored = watchdog.restore();
  const WatchdogReport& report = watchdog.report();
  if (watchdog.journal().empty() && watchdog.pending_count() == 0)
    write_diagnostics_line(log_level::info, "Crash recovery found nothing journaled to restore.");
  for (std::size_t kind = 0; kind < report.kinds.size(); ++kind) {
    const KindReport& of_kind = report.kinds[kind];
    const std::string label(recovery_kind_label(kind));
    if (of_kind.restored != 0) {
      write_diagnostics_line(log_level::info,
                             "Crash recovery restored " + entry_count(of_kind.restored, label) + ".");
    }
    if (!of_kind.failures.empty()) {
      write_diagnostics_line(log_level::error, "Crash recovery failed for " + label + ": " +
                                                   joined(of_kind.failures));
    }
  }
  if (restored) {
    write_diagnostics_line(log_level::info, "Recovery helper finished restoration.");
    flush_diagnostics_log();
    return 0;
  }
  std::string text = restored.error().message;
  if (text.empty()) text = "Unknown recovery failure.";
  write_diagnostics_line(log_level::error, "Crash recovery failed: " + text);
  (void)services.streams.error.write_all("Quellmark crash recovery failed: " + text + "\n");
  (void)services.streams.error.flush();
  flush_diagnostics_log();
  return kWatchdogFailureExitCode;
}

bool run_recovery_watchdog(const std::vector<std::string>& arguments,
                           const platform::SelfProcess& self, WatchdogServices& services) {
  if (arguments.size() < 2 || arguments[1] != kWatchdogArgument) return false;
  start_diagnostics_log(kRecoveryLogTag, self.executable_path(), self.process_id(),
                        platform::diagnostics_services());
  const int code = run_watchdog_session(services);
  if (code != 0) std::exit(code);
  return true;
}

}  // namespace quellmark
