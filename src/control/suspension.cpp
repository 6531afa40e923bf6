#include "control/suspension.h"

#include <vector>

#include "core/text.h"
#include "observation/process_lists.h"
#include "recovery/recovery_client.h"

namespace quellmark {

namespace {

using Kind = SuspensionError::Kind;

constexpr std::string_view kCleanedUpNotice =
    "The previous failed suspension transaction was cleaned up; retry the request.";

std::vector<ProcessClaimKey> keys_of_pid(const SuspensionRegistry& registry,
                                         std::uint32_t process_id) {
  std::vector<ProcessClaimKey> keys;
  auto [first, last] = records_of_pid(registry, process_id);
  for (auto it = first; it != last; ++it)
    keys.push_back(it->first);
  return keys;
}

SuspensionRecord* find(SuspensionRegistry& registry, const ProcessClaimKey& key) {
  auto found = registry.records.find(key);
  return found == registry.records.end() ? nullptr : &found->second;
}

Instant now_of(const SuspensionRegistry& registry) { return registry.context.clock.now(); }

// The whole release of a record, whoever holds it: thaw, withdraw the journal entry, drop.
SuspensionResult<void> release_record(SuspensionRegistry& registry, const ProcessClaimKey& key,
                                      bool ignore_backoff);

// Withdraws the journal entry of a thawed record; never thaws.
SuspensionResult<void> finish_record(SuspensionRegistry& registry, const ProcessClaimKey& key,
                                     bool ignore_backoff) {
  if (auto wait = check_suspension_backoff(registry, key, ignore_backoff); !wait) return wait;
  SuspensionRecord* record = find(registry, key);
  if (!record) return err(SuspensionError::process_exited());
  const bool had_failure = record->failure.has_value();
  if (auto forgotten = forget_job_recovery(registry.context.control.recovery, *record);
      !forgotten) {
    return err(note_suspension_failure(registry, key, forgotten.error().text(), had_failure));
  }
  if (record->phase == FreezePhase::Releasing) {
    registry.records.erase(key);
  } else {
    record->phase = FreezePhase::Thawed;
    record->journaled = false;
    record->failure.reset();
  }
  return {};
}

// Releases the other instances of the request's pid (a pid reused by a new process).
SuspensionResult<void> release_stale_instances(SuspensionRegistry& registry,
                                               const ProcessClaimKey& key) {
  for (const ProcessClaimKey& other : keys_of_pid(registry, key.process_id)) {
    if (other == key) continue;
    if (auto released = release_record(registry, other, true); !released) return released;
  }
  return {};
}

// Thaws a frozen or unsettled record, keeping the backoff's rules; the phase stays on failure.
SuspensionResult<void> thaw_job(SuspensionRegistry& registry, const ProcessClaimKey& key,
                                SuspensionRecord& record, bool ignore_backoff) {
  if (auto wait = check_suspension_backoff(registry, key, ignore_backoff); !wait) return wait;
  const bool had_failure = record.failure.has_value();
  if (auto thawed = set_job_freeze(registry.context, record.job.get(), false); !thawed)
    return err(note_suspension_failure(registry, key, thawed.error().text(), had_failure));
  record.failure.reset();
  return {};
}

SuspensionResult<void> release_record(SuspensionRegistry& registry, const ProcessClaimKey& key,
                                      bool ignore_backoff) {
  SuspensionRecord* record = find(registry, key);
  if (!record) return {};
  switch (record->phase) {
    case FreezePhase::Thawed:
      if (!record->journaled) {
        registry.records.erase(key);
        return {};
      }
      record->phase = FreezePhase::Releasing;
      return finish_record(registry, key, ignore_backoff);
    case FreezePhase::ThawPending:
    case FreezePhase::Releasing:
      record->phase = FreezePhase::Releasing;
      return finish_record(registry, key, ignore_backoff);
    case FreezePhase::Frozen:
    case FreezePhase::Unsettled:
      break;
  }
  if (auto thawed = thaw_job(registry, key, *record, ignore_backoff); !thawed) return thawed;
  record->phase = FreezePhase::Releasing;
  return finish_record(registry, key, true);
}

// The journaled freeze of a thawed record without a standing entry.
SuspensionResult<bool> freeze_transaction(SuspensionRegistry& registry,
                                          const ProcessClaimKey& key) {
  SuspensionRecord& record = registry.records.at(key);
  SuspensionContext& context = registry.context;
  if (!record.job_name || !record.process) {
    registry.records.erase(key);
    return err(SuspensionError::process_exited());
  }
  auto identity = read_process_identity(context.control.processes, *record.process);
  if (!identity) {
    registry.records.erase(key);
    return err(SuspensionError::failed(identity.error().message));
  }
  auto intent = begin_recovery_intent(
      context.control.recovery,
      RecoveryEntry{RecoveryEntry::SuspendedJob{*record.job_name, std::move(*identity)}});
  if (!intent) {
    registry.records.erase(key);
    return err(SuspensionError::journal(intent.error().message));
  }
  if (auto frozen = set_job_freeze(context, record.job.get(), true); !frozen) {
    { RecoveryIntent cancelled = std::move(*intent); }
    registry.records.erase(key);
    return err(std::move(frozen).error());
  }
  auto committed = commit_recovery_intent(std::move(*intent));
  if (committed) {
    record.phase = FreezePhase::Frozen;
    record.journaled = true;
    record.failure.reset();
    return false;
  }
  const std::string commit_text = committed.error().message;
  if (auto thawed = set_job_freeze(context, record.job.get(), false); !thawed) {
    record.phase = FreezePhase::Unsettled;
    std::string text = commit_text + " Compensation also failed: " + thawed.error().text();
    suspension_retry_delay(record, text, now_of(registry));
    return err(SuspensionError::failed(std::move(text)));
  }
  if (auto forgotten = forget_job_recovery(context.control.recovery, record); !forgotten) {
    record.phase = FreezePhase::Releasing;
    std::string text = commit_text + " Recovery cleanup also failed: " + forgotten.error().text();
    suspension_retry_delay(record, text, now_of(registry));
    // Thawed again: both failures are the journal's.
    return err(SuspensionError::journal(std::move(text)));
  }
  registry.records.erase(key);
  return err(SuspensionError::journal(commit_text));
}

// Thawed (journaled or not) to frozen.
SuspensionResult<bool> freeze_thawed(SuspensionRegistry& registry, const ProcessClaimKey& key) {
  SuspensionRecord& record = registry.records.at(key);
  if (!record.journaled) return freeze_transaction(registry, key);
  // The entry of an earlier freeze still stands, as while the CPU Limiter cycles the job.
  if (auto wait = check_suspension_backoff(registry, key, false); !wait) return err(wait.error());
  if (auto frozen = set_job_freeze(registry.context, record.job.get(), true); !frozen)
    return err(note_suspension_failure(registry, key, frozen.error().text(), false));
  record.phase = FreezePhase::Frozen;
  record.failure.reset();
  return false;
}

SuspensionRecord new_record(SuspensionJob job) {
  SuspensionRecord record;
  record.job = std::move(job.job);
  record.process = std::move(job.process);
  record.job_name = std::move(job.job_name);
  record.target = std::move(job.target);
  return record;
}

std::string hex16(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4)
    text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
  return text;
}

}  // namespace

std::string SuspensionError::text() const {
  switch (kind) {
    case Kind::AccessDenied:
      return "Access denied.";
    case Kind::ProcessExited:
      return "Process exited.";
    case Kind::Unsupported:
      return "Operation not supported for this process.";
    case Kind::FreezeUnsupported:
      return "Windows Job Object freeze is unsupported.";
    case Kind::RepeatedFailure:
    case Kind::Failed:
    case Kind::Journal:
      break;
  }
  return carried;
}

std::string suspension_error_to_string(const SuspensionError& error) { return error.text(); }

SuspensionError suspension_error_from_control_error(const ControlError& error) {
  switch (error.kind) {
    case ControlError::Kind::AccessDenied:
      return SuspensionError::access_denied();
    case ControlError::Kind::ProcessExited:
      return SuspensionError::process_exited();
    case ControlError::Kind::Journal:
      return SuspensionError::journal(error.message);
    case ControlError::Kind::Unavailable:
    case ControlError::Kind::Failed:
      break;
  }
  return SuspensionError::failed(error.message);
}

std::uint64_t executable_path_hash(const std::optional<std::u16string>& path) {
  if (!path) return kUnreadablePathHash;
  std::uint64_t hash = 0xcbf29ce484222325ull;
  const auto feed = [&hash](std::uint8_t byte) {
    hash ^= byte;
    hash *= 0x100000001b3ull;
  };
  for (char16_t unit : *path) {
    feed(static_cast<std::uint8_t>(unit & 0xFF));
    feed(static_cast<std::uint8_t>(unit >> 8));
  }
  return hash;
}

std::string suspension_job_name(std::uint64_t path_hash, std::uint32_t process_id,
                                std::uint64_t creation_time) {
  return "Local\\Quellmark.Suspend." + hex16(path_hash) + "." + std::to_string(process_id) + "." +
         std::to_string(creation_time);
}

SuspensionContext make_suspension_context(ControlContext& control,
                                          platform::SuspensionControl& jobs, const Clock& clock) {
  return {control, jobs, clock, executable_path_hash(jobs.own_executable_path())};
}

SuspensionResult<OpenedProcessTarget> open_process_for_suspension(
    SuspensionContext& context, const SuspensionRequest& request, bool allow_other_session) {
  if (is_freeze_protected_process(request.target.name) || request.service_account != 0)
    return err(SuspensionError::access_denied());
  auto opened = open_process_for_control(context.control, request.target, allow_other_session,
                                         AccessProfile::JobAssignment);
  if (!opened) return err(suspension_error_from_control_error(opened.error()));
  // Session 0 (services among them) and the system accounts are never frozen.
  if (!opened->key.session_id || *opened->key.session_id == 0)
    return err(SuspensionError::access_denied());
  platform::Processes& processes = context.control.processes;
  const auto user = processes.token_user(*opened->handle);
  if (!user || processes.well_known_account(*user) != platform::WellKnownAccount::None)
    return err(SuspensionError::access_denied());
  return std::move(*opened);
}

SuspensionResult<SuspensionJob> open_suspension_job(SuspensionContext& context,
                                                    const SuspensionRequest& request,
                                                    bool allow_other_session) {
  auto opened = open_process_for_suspension(context, request, allow_other_session);
  if (!opened) return err(std::move(opened).error());
  SuspensionJob job;
  job.target = std::move(opened->key);
  job.process = std::move(opened->handle);
  job.job_name =
      suspension_job_name(context.executable_hash, job.target.process_id, job.target.creation_time);

  auto created = context.jobs.create_job(job.job_name);
  if (!created) {
    return err(SuspensionError::failed("CreateJobObjectW failed with error " +
                                       std::to_string(created.error().code) + "."));
  }
  job.job = std::move(created->job);
  if (created->already_existed) {
    // Made by an earlier transaction for this instance and kept alive by the process inside it.
    auto member = context.jobs.is_process_in_job(*job.process, job.job.get());
    if (!member) return err(SuspensionError::failed("Could not verify the existing suspension job."));
    if (!*member) return err(SuspensionError::unsupported());
    return job;
  }
  auto assigned = context.jobs.assign_process(*job.job, *job.process);
  if (assigned) return job;
  // An ending process refuses to join as if denied.
  if (job.process->ended()) return err(SuspensionError::process_exited());
  auto in_some_job = context.jobs.is_process_in_job(*job.process, nullptr);
  if (in_some_job && *in_some_job) return err(SuspensionError::unsupported());
  using platform::OsErrorKind;
  const platform::OsError& error = assigned.error();
  if (error.kind == OsErrorKind::AccessDenied) return err(SuspensionError::access_denied());
  if (error.kind == OsErrorKind::ProcessGone) return err(SuspensionError::process_exited());
  if (error.kind == OsErrorKind::NotSupported) return err(SuspensionError::unsupported());
  return err(SuspensionError::failed("AssignProcessToJobObject(" +
                                     std::to_string(job.target.process_id) +
                                     ") failed with error " + std::to_string(error.code) + "."));
}

SuspensionResult<void> set_job_freeze(SuspensionContext& context, platform::JobHandle* job,
                                      bool freeze) {
  if (!job) return err(SuspensionError::process_exited());
  auto set = context.jobs.set_job_frozen(*job, freeze);
  if (set) return {};
  if (set.error().kind == platform::OsErrorKind::NotSupported)
    return err(SuspensionError::freeze_unsupported());
  return err(SuspensionError::failed(std::string("SetInformationJobObject freeze=") +
                                     (freeze ? "true" : "false") + " failed with error " +
                                     std::to_string(set.error().code) + "."));
}

SuspensionResult<void> forget_job_recovery(RecoveryClient& client, const SuspensionRecord& record) {
  if (!record.job_name) return err(SuspensionError::process_exited());
  if (auto forgotten = forget_job_recovery(client, record.job_name); !forgotten)
    return err(SuspensionError::journal(forgotten.error().message));
  return {};
}

SharedSuspensionRegistry::~SharedSuspensionRegistry() {
  try {
    (void)release_all_suspensions(registry_);
  } catch (...) {
    // What could not be released stays journaled; the watchdog thaws it when the program ends.
  }
}

SharedSuspensionRegistry::Lock::Lock(SharedSuspensionRegistry& shared)
    : shared_(shared), lock_(shared.mutex_) {
  shared_.owner_.store(std::this_thread::get_id());
}

SharedSuspensionRegistry::Lock::~Lock() { shared_.owner_.store(std::thread::id{}); }

SuspensionResult<bool> freeze_process_with_job(SuspensionRegistry& registry,
                                               const SuspensionRequest& request,
                                               bool allow_other_session) {
  const ProcessClaimKey key = process_claim_key(request.target);
  if (auto stale = release_stale_instances(registry, key); !stale) return err(stale.error());
  if (!find(registry, key)) {
    auto job = open_suspension_job(registry.context, request, allow_other_session);
    if (!job) return err(std::move(job).error());
    registry.records.emplace(key, new_record(std::move(*job)));
  }
  SuspensionRecord* record = find(registry, key);
  record->app_hold = HoldState::WantsFrozen;
  switch (record->phase) {
    case FreezePhase::Frozen:
      return true;
    case FreezePhase::Thawed:
      return freeze_thawed(registry, key);
    case FreezePhase::Unsettled:
      if (auto released = release_record(registry, key, false); !released)
        return err(released.error());
      return err(SuspensionError::repeated(std::string(kCleanedUpNotice)));
    case FreezePhase::Releasing:
      if (auto finished = finish_record(registry, key, false); !finished)
        return err(finished.error());
      return err(SuspensionError::repeated(std::string(kCleanedUpNotice)));
    case FreezePhase::ThawPending:
      break;
  }
  if (auto finished = finish_record(registry, key, false); !finished) return err(finished.error());
  if (!find(registry, key)) return err(SuspensionError::repeated(std::string(kCleanedUpNotice)));
  return freeze_thawed(registry, key);
}

SuspensionResult<bool> thaw_suspended_process(SuspensionRegistry& registry,
                                              const ProcessClaimKey& key, bool ignore_backoff) {
  SuspensionRecord* record = find(registry, key);
  if (!record) return true;
  // The CPU Limiter is in its frozen part: the job stays frozen until its running part.
  if (record->limiter_hold == HoldState::WantsFrozen) return true;
  switch (record->phase) {
    case FreezePhase::Thawed:
      if (record->journaled && record->limiter_hold == HoldState::NoHold) {
        record->phase = FreezePhase::ThawPending;
        if (auto finished = finish_record(registry, key, ignore_backoff); !finished)
          return err(finished.error());
      }
      return true;
    case FreezePhase::ThawPending:
    case FreezePhase::Releasing:
      if (auto finished = finish_record(registry, key, ignore_backoff); !finished)
        return err(finished.error());
      return false;
    case FreezePhase::Frozen:
    case FreezePhase::Unsettled:
      break;
  }
  if (auto thawed = thaw_job(registry, key, *record, ignore_backoff); !thawed)
    return err(thawed.error());
  if (record->limiter_hold == HoldState::WantsThawed) {
    // The CPU Limiter freezes the job again within its period: the journal entry stays.
    record->phase = FreezePhase::Thawed;
    return false;
  }
  record->phase = FreezePhase::ThawPending;
  if (auto finished = finish_record(registry, key, true); !finished) return err(finished.error());
  return false;
}

SuspensionResult<void> release_suspended_process(SuspensionRegistry& registry,
                                                 const ProcessClaimKey& key, bool ignore_backoff) {
  SuspensionRecord* record = find(registry, key);
  if (record && record->limiter_hold != HoldState::NoHold) {
    record->app_hold = HoldState::NoHold;
    if (auto thawed = thaw_suspended_process(registry, key, ignore_backoff); !thawed)
      return err(thawed.error());
    return {};
  }
  return release_record(registry, key, ignore_backoff);
}

SuspensionResult<void> finish_suspension_release(SuspensionRegistry& registry,
                                                 const ProcessClaimKey& key, bool ignore_backoff) {
  SuspensionRecord* record = find(registry, key);
  // The CPU Limiter still cycles this job: withdraw the entry but keep the record.
  if (record && record->limiter_hold != HoldState::NoHold &&
      record->phase == FreezePhase::Releasing)
    record->phase = FreezePhase::ThawPending;
  return finish_record(registry, key, ignore_backoff);
}

SuspensionResult<bool> thaw_suspended_pid(SuspensionRegistry& registry, std::uint32_t process_id,
                                          bool ignore_backoff) {
  auto [first, last] = records_of_pid(registry, process_id);
  if (first == last) return true;
  first->second.app_hold = HoldState::WantsThawed;
  const ProcessClaimKey key = first->first;
  return thaw_suspended_process(registry, key, ignore_backoff);
}

SuspensionResult<bool> resume_suspended_pid(SuspensionRegistry& registry, std::uint32_t process_id,
                                            bool ignore_backoff) {
  const std::vector<ProcessClaimKey> keys = keys_of_pid(registry, process_id);
  if (keys.empty()) return false;
  for (const ProcessClaimKey& key : keys) {
    SuspensionRecord* record = find(registry, key);
    if (record && record->limiter_hold != HoldState::NoHold) {
      record->app_hold = HoldState::NoHold;
      if (auto thawed = thaw_suspended_process(registry, key, ignore_backoff); !thawed)
        return err(thawed.error());
    } else if (auto released = release_record(registry, key, ignore_backoff); !released) {
      return err(released.error());
    }
  }
  return true;
}

std::optional<std::string> release_all_suspensions(SuspensionRegistry& registry) {
  std::vector<ProcessClaimKey> keys;
  for (const auto& [key, record] : registry.records)
    keys.push_back(key);
  std::vector<std::string> failures;
  for (const ProcessClaimKey& key : keys) {
    auto released = release_record(registry, key, true);
    if (!released)
      failures.push_back("PID " + std::to_string(key.process_id) + ": " + released.error().text());
  }
  if (failures.empty()) return std::nullopt;
  return join_texts(failures, " ");
}

SuspensionResult<void> set_cpu_limiter_job_frozen(SuspensionRegistry& registry,
                                                  const SuspensionRequest& request, bool frozen,
                                                  bool allow_other_session) {
  const ProcessClaimKey key = process_claim_key(request.target);
  if (frozen) {
    SuspensionRecord* record = find(registry, key);
    const HoldState app_hold = record ? record->app_hold : HoldState::NoHold;
    if (record) record->limiter_hold = HoldState::WantsFrozen;
    auto result = freeze_process_with_job(registry, request, allow_other_session);
    if (SuspensionRecord* after = find(registry, key)) {
      after->app_hold = app_hold;
      after->limiter_hold = HoldState::WantsFrozen;
    }
    if (!result) return err(std::move(result).error());
    return {};
  }
  if (auto stale = release_stale_instances(registry, key); !stale) return stale;
  if (SuspensionRecord* record = find(registry, key)) {
    record->limiter_hold = HoldState::WantsThawed;
    if (record->app_hold == HoldState::WantsFrozen) return {};
    if (auto thawed = thaw_suspended_process(registry, key, false); !thawed)
      return err(thawed.error());
    return {};
  }
  auto job = open_suspension_job(registry.context, request, allow_other_session);
  if (!job) return err(std::move(job).error());
  SuspensionRecord record = new_record(std::move(*job));
  record.limiter_hold = HoldState::WantsThawed;
  registry.records.emplace(key, std::move(record));
  return {};
}

SuspensionResult<void> release_cpu_limiter_hold(SuspensionRegistry& registry,
                                                const ProcessClaimKey& key, bool ignore_backoff) {
  SuspensionRecord* record = find(registry, key);
  if (!record) return {};
  const HoldState app_hold = record->app_hold;
  record->limiter_hold = HoldState::NoHold;
  switch (app_hold) {
    case HoldState::WantsThawed:
      if (auto thawed = thaw_suspended_process(registry, key, ignore_backoff); !thawed)
        return err(thawed.error());
      return {};
    case HoldState::NoHold:
      return release_record(registry, key, ignore_backoff);
    case HoldState::WantsFrozen:
      break;  // App Suspension keeps the process frozen
  }
  return {};
}

bool is_process_instance_suspended(const SuspensionRegistry& registry,
                                   const ProcessTarget& target) {
  auto found = registry.records.find(process_claim_key(target));
  return found != registry.records.end() && found->second.app_hold != HoldState::NoHold;
}

bool has_suspension_record_for_pid(const SuspensionRegistry& registry, std::uint32_t process_id) {
  auto [first, last] = records_of_pid(registry, process_id);
  for (auto it = first; it != last; ++it)
    if (it->second.app_hold != HoldState::NoHold) return true;
  return false;
}

bool is_pid_frozen_or_unsettled(const SuspensionRegistry& registry, std::uint32_t process_id) {
  auto [first, last] = records_of_pid(registry, process_id);
  for (auto it = first; it != last; ++it) {
    const SuspensionRecord& record = it->second;
    if (record.app_hold != HoldState::NoHold &&
        (record.phase == FreezePhase::Frozen || record.phase == FreezePhase::Unsettled))
      return true;
  }
  return false;
}

SuspensionResult<void> check_suspension_backoff(SuspensionRegistry& registry,
                                                const ProcessClaimKey& key, bool ignore_backoff) {
  SuspensionRecord* record = find(registry, key);
  if (!record || ignore_backoff || !record->failure) return {};
  if (now_of(registry) < record->failure->retry_at)
    return err(SuspensionError::repeated(record->failure->text));
  return {};
}

SuspensionError note_suspension_failure(SuspensionRegistry& registry, const ProcessClaimKey& key,
                                        std::string text, bool had_failure) {
  if (SuspensionRecord* record = find(registry, key))
    suspension_retry_delay(*record, text, now_of(registry));
  return had_failure ? SuspensionError::repeated(std::move(text))
                     : SuspensionError::failed(std::move(text));
}

void suspension_retry_delay(SuspensionRecord& record, std::string text, Instant now) {
  using std::chrono::milliseconds;
  milliseconds delay(1000);
  if (record.failure) delay = std::min(record.failure->retry_delay * 2, milliseconds(60000));
  record.failure = SuspensionFailure{std::move(text), now + delay, delay};
}

}  // namespace quellmark
