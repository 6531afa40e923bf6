/*
 * Keeps the program's half of a two-step journal: a change goes to the watchdog as a Begin before
 * it is made and as a Commit afterwards, and forget commands withdraw it later. A begin returns an
 * intent that owns the client mutex, so a client has one change in flight at a time, and its
 * commit or cancel runs under that same lock. Commits are also merged into a local mirror, which
 * decides whether an undo may pass once the watchdog is gone. Forgets prune that mirror by key, so
 * the key builders and the merge code must fill the same fields.
 */
#include "recovery/recovery_client.h"

#include <algorithm>

#include "core/diagnostics_log.h"
#include "core/text.h"
#include "recovery/power_plans.h"

namespace quellmark {

// The function-local static is built on first use, and the language makes that first use
// thread-safe, so there is no start-up order to respect.
RecoveryClient& recovery_client() {
  static RecoveryClient client;
  return client;
}

const Clock& recovery_clock(const RecoveryClientState& state) {
  return state.clock ? *state.clock : system_clock();
}

std::uint64_t take_intent_id(RecoveryClientState& state) {
  const std::uint64_t id = state.next_intent_id;
  // Unsigned arithmetic wraps, so the largest id is followed by 1 and not 0. Id 0 stays out of the
  // sequence because begin_recovery_intent gives it to intents that were not sent.
  state.next_intent_id = id + 1 == 0 ? 1 : id + 1;
  return id;
}

// Expects a lock that already holds the client's mutex; from here on the intent owns it. The
// client is kept as a plain pointer and must outlive the intent.
RecoveryIntent::RecoveryIntent(RecoveryClient& client, std::unique_lock<std::mutex> lock,
                               RecoveryEntry entry, std::uint64_t id, bool sent)
    : client_(&client), lock_(std::move(lock)), entry_(std::move(entry)), id_(id), sent_(sent) {}

RecoveryIntent& RecoveryIntent::operator=(RecoveryIntent&& other) noexcept {
  if (this != &other) {
    // The change this intent still guards is cancelled, and its lock released, before the other's
    // members are taken over. Without this the old Begin would stay open at the watchdog with
    // nobody left to cancel it.
    cancel();
    client_ = other.client_;
    lock_ = std::move(other.lock_);
    entry_ = std::move(other.entry_);
    // Moving from an optional leaves it engaged with a moved-from value, so the source is emptied
    // explicitly. Its lock has gone as well, which makes its destructor do nothing.
    other.entry_.reset();
    id_ = other.id_;
    sent_ = other.sent_;
  }
  return *this;
}

RecoveryIntent::~RecoveryIntent() { cancel(); }

void RecoveryIntent::cancel() {
  // Owning the lock is the sign of a live intent. Default-built, moved-from and already cancelled
  // intents stop here, so calling this twice is harmless.
  if (!lock_.owns_lock()) return;
  // A commit empties entry_ first, so when the committed intent is destroyed this sends no Cancel
  // and just unlocks. The send has to come before the unlock because send_to_watchdog expects the
  // lock to be held.
  if (entry_ && sent_ && client_->state) {
    // The outcome does not matter: a change that was not made needs no restoring.
    (void)send_to_watchdog(*client_, *client_->state,
                           RecoveryCommand{RecoveryCommand::Cancel{id_}});
  }
  entry_.reset();
  lock_.unlock();
}

namespace {

// A watchdog that missed an acknowledgement may still be working through the command. Ended
// now, nothing would hold the journal until a replacement does; so it lives on, with its input
// open (it restores nothing while the program runs) and nothing more sent to it, until a
// replacement holds the whole journal. Only then is it ended.
void mark_late(RecoveryClientState& state) {
  // Once late is set this returns early, so one slow watchdog is logged and reported a single time
  // however many commands fail after it.
  if (!state.watchdog || state.ended || state.late || state.handing_over) return;
  auto exit = state.watchdog->poll_exit();
  // Only a confirmed exit stops the marking. If the poll itself fails, the process is taken to be
  // still running and is marked late.
  if (exit && exit->has_value()) return;  // it ended by itself
  state.late = true;
  // The earliest start is set to the present moment, so no restart pause is added for a watchdog
  // that is merely late.
  state.next_start = recovery_clock(state).now();
  write_diagnostics_line(log_level::error,
                         "The recovery watchdog did not answer in time; a new one is started and "
                         "handed the journal before the late one is ended.");
  // Runs with the client lock held, so the callback must not lock the client mutex itself:
  // std::mutex is not recursive.
  if (state.monitored && state.on_late) state.on_late(state);
}

}  // namespace

Result<void> send_to_watchdog(RecoveryClient& client, RecoveryClientState& state,
                              const RecoveryCommand& command) {
  // Remembers whether the transport still worked before this command. The flag and the late mark
  // are then set just once, by the command that broke it; later commands on the broken transport
  // simply return their error.
  const bool usable = !state.transport.sticky_failure;
  auto sent = send_recovery_command(state.transport, command);
  if (usable && state.transport.sticky_failure) {
    // The release store pairs with the acquire load in recovery_commands_blocked, which reads the
    // flag without taking the lock.
    client.commands_blocked.store(true, std::memory_order_release);
    mark_late(state);
  }
  return sent;
}

namespace {

// No watchdog takes commands any more: its process has ended, or it is late (a blocked transport
// alone may be a live watchdog that still holds the journal). An undo then goes through unsent; a
// late watchdog that still holds the change finds the original back and leaves it alone.
bool watchdog_gone(RecoveryClientState& state) {
  if (state.watchdog_lost || state.ended || state.late) return true;
  if (!state.transport.sticky_failure || !state.watchdog) return false;
  // With a failed transport and no other sign, the process must be seen to have exited. A poll
  // error counts as still running, so the caller's undo or forget is refused and not let through
  // on a guess.
  auto exit = state.watchdog->poll_exit();
  return exit && exit->has_value();
}

}  // namespace

Result<RecoveryIntent> begin_recovery_intent(RecoveryClient& client, RecoveryEntry entry) {
  std::unique_lock lock(client.mutex);
  if (!client.state) return fail(std::string(kRecoveryNotInitializedText));
  RecoveryClientState& state = *client.state;
  // Also when this very command found the watchdog gone.
  auto unsent_undo = [&] {
    return state.journal_mirror.undone_by(entry) && watchdog_gone(state);
  };
  if (unsent_undo()) return RecoveryIntent(client, std::move(lock), std::move(entry), 0, false);
  const std::uint64_t id = take_intent_id(state);
  // The command takes a copy of entry, because the intent returned below needs the original for
  // its commit.
  auto sent = send_to_watchdog(client, state, RecoveryCommand{RecoveryCommand::Begin{id, entry}});
  if (!sent && unsent_undo())
    return RecoveryIntent(client, std::move(lock), std::move(entry), 0, false);
  if (!sent) return Err<Failure>{sent.error()};
  // The lock moves into the intent, so the mutex stays held after this function returns, until the
  // intent is committed or dropped. The error returns above release it at once.
  return RecoveryIntent(client, std::move(lock), std::move(entry), id);
}

Result<RecoveryIntent> begin_process_recovery_intent(RecoveryClient& client,
                                                     const ProcessIdentityReader& read_identity,
                                                     const ProcessValue& prior,
                                                     const ProcessValue& next) {
  if (prior.property() != next.property())
    return fail("Recovery values describe different process properties.");
  // Nothing would change, so the result is an intent without a lock: committing or dropping it
  // succeeds and sends nothing. The check comes before the identity read, which is thereby spared.
  if (prior == next) return RecoveryIntent();
  // The identity is read before the client lock is taken in begin_recovery_intent, so slow process
  // queries do not hold up other users of the client.
  auto identity = read_identity();
  if (!identity) return Err<Failure>{identity.error()};
  return begin_recovery_intent(
      client, RecoveryEntry{RecoveryEntry::Process{std::move(*identity), prior, next}});
}

Result<std::string> read_process_image_path(platform::Processes& processes,
                                            platform::ProcessHandle& process) {
  auto path = processes.image_path(process);
  if (!path)
    return fail("QueryFullProcessImageNameW failed with error " +
                std::to_string(path.error().code) + ".");
  return std::move(path->text);
}

Result<ProcessIdentity> read_process_identity(platform::Processes& processes,
                                              platform::ProcessHandle& process) {
  const std::uint32_t pid = process.pid();
  // A pid of 0 is taken as a failed lookup. Letting it through would journal a change against a
  // process that cannot be found again.
  if (pid == 0) return fail("GetProcessId failed with error 6.");
  auto times = processes.times(process);
  if (!times)
    return fail("GetProcessTimes failed with error " + std::to_string(times.error().code) + ".");
  auto path = read_process_image_path(processes, process);
  if (!path) return Err<Failure>{path.error()};
  // The creation time goes with the pid because Windows reuses process ids; the pair tells this
  // process from a later one with the same number.
  return ProcessIdentity{pid, times->creation, std::move(*path)};
}

ProcessIdentityReader process_identity_reader(platform::Processes& processes,
                                              platform::ProcessHandle& process) {
  // Both references are captured, not copied, so the process API object and the handle must
  // outlive the returned reader.
  return [&processes, &process] { return read_process_identity(processes, process); };
}

Result<void> commit_recovery_intent(RecoveryIntent intent) {
  // No lock means an intent for equal values or one that was moved from; there is nothing to
  // confirm, and that counts as success.
  if (!intent.lock_.owns_lock()) return {};
  if (!intent.entry_) return fail("Recovery intent was already completed.");
  RecoveryEntry entry = std::move(*intent.entry_);
  // Emptied before anything can fail, so that destroying the intent on any path below does not
  // send a Cancel for a change that has been made.
  intent.entry_.reset();
  RecoveryClient& client = *intent.client_;
  if (!client.state) return fail("Crash recovery stopped before mutation commit.");
  // The mirror is updated before the Commit is sent, because the change already exists. Even if
  // the send fails, the mirror still lists it for a replacement watchdog.
  client.state->journal_mirror.merge(std::move(entry));
  // For an unsent undo the merge is the whole commit: it takes the chain back to its start and so
  // removes it from the mirror.
  if (!intent.sent_) return {};
  return send_to_watchdog(client, *client.state,
                          RecoveryCommand{RecoveryCommand::Commit{intent.id_}});
}

Result<void> withdraw_recovery_intent(RecoveryClient& client, std::uint64_t id) {
  // Takes the client mutex itself, so the calling thread must not be holding an open intent on
  // this client, or it would block on itself.
  std::lock_guard lock(client.mutex);
  if (!client.state) return fail(std::string(kRecoveryUnavailableText));
  return send_to_watchdog(client, *client.state, RecoveryCommand{RecoveryCommand::Cancel{id}});
}

namespace {

// The entry that undoes `entry` when merged after it; none for the kinds that do not chain.
std::optional<RecoveryEntry> reversed_entry(const RecoveryEntry& entry) {
  // Swapping the two values makes the merge rule run backwards. If a commit from 5 to 8 had
  // extended 2 to 5 into 2 to 8, merging 8 to 5 gives 2 to 5 again. If 5 to 8 stood alone, the
  // reversal makes it vanish.
  if (const auto* p = std::get_if<RecoveryEntry::Process>(&entry.value)) {
    return RecoveryEntry{RecoveryEntry::Process{p->identity, p->expected, p->original}};
  }
  if (const auto* t = std::get_if<RecoveryEntry::ThreadPriority>(&entry.value)) {
    return RecoveryEntry{RecoveryEntry::ThreadPriority{
        t->process, t->thread_id, t->thread_creation_time, t->expected, t->original}};
  }
  if (const auto* plan = std::get_if<RecoveryEntry::PowerPlan>(&entry.value)) {
    return RecoveryEntry{RecoveryEntry::PowerPlan{plan->expected_guid, plan->original_guid}};
  }
  return std::nullopt;
}

}  // namespace

Result<RecoveryIntent> reopen_refused_intent(RecoveryClient& client, std::uint64_t id,
                                             RecoveryEntry entry) {
  std::unique_lock lock(client.mutex);
  if (!client.state) return fail(std::string(kRecoveryUnavailableText));
  if (auto reversed = reversed_entry(entry)) {
    client.state->journal_mirror.merge(std::move(*reversed));
  }
  // The intent counts as sent and keeps the old id, so a later commit or drop addresses the Begin
  // that the watchdog already holds.
  return RecoveryIntent(client, std::move(lock), std::move(entry), id);
}

namespace {

// These must equal the positions in the variant, since recovery_entry_key_fields takes the kind
// from index(). The assertions below stop the build if the alternatives are reordered; otherwise a
// forget would look under the wrong kind and miss its entry.
constexpr std::size_t kProcessEntry = 0;
constexpr std::size_t kThreadPriorityEntry = 1;
constexpr std::size_t kThreadSuspensionEntry = 2;
constexpr std::size_t kJobEntry = 4;
static_assert(std::is_same_v<std::variant_alternative_t<kProcessEntry, RecoveryEntry::Variant>,
                             RecoveryEntry::Process>);
static_assert(
    std::is_same_v<std::variant_alternative_t<kThreadPriorityEntry, RecoveryEntry::Variant>,
                   RecoveryEntry::ThreadPriority>);
static_assert(
    std::is_same_v<std::variant_alternative_t<kThreadSuspensionEntry, RecoveryEntry::Variant>,
                   RecoveryEntry::ThreadSuspension>);
static_assert(std::is_same_v<std::variant_alternative_t<kJobEntry, RecoveryEntry::Variant>,
                             RecoveryEntry::SuspendedJob>);

// Must fill the same fields as recovery_entry_key_fields does for a process entry. A field that
// differs would make the forget miss the entry in the mirror.
RecoveryEntryKey process_entry_key(std::uint32_t pid, std::uint64_t creation_time,
                                   ProcessProperty property) {
  RecoveryEntryKey key;
  key.kind = kProcessEntry;
  key.process_id = pid;
  key.creation_time = creation_time;
  key.detail = static_cast<std::uint64_t>(property);
  return key;
}

// Priority and suspension entries of one thread differ in kind alone, so withdrawing one leaves
// the other in place.
RecoveryEntryKey thread_entry_key(std::size_t kind, std::uint32_t pid, std::uint64_t ptime,
                                  std::uint32_t tid, std::uint64_t ttime) {
  RecoveryEntryKey key;
  key.kind = kind;
  key.process_id = pid;
  key.creation_time = ptime;
  key.detail = tid;
  key.thread_creation_time = ttime;
  return key;
}

// Sends one forget under the lock and prunes the mirror of `key` once the watchdog agreed.
Result<void> forget(RecoveryClient& client, const RecoveryCommand& command,
                    const RecoveryEntryKey& key) {
  std::lock_guard lock(client.mutex);
  if (!client.state) return fail(std::string(kRecoveryUnavailableText));
  RecoveryClientState& state = *client.state;
  // The watchdog is gone (also when this very command found it gone): a change the program undid
  // itself, or gave up, still leaves the mirror, so a replacement watchdog is not handed it.
  auto gone = [&] { return state.journal_mirror.holds(key) && watchdog_gone(state); };
  if (!gone()) {
    auto sent = send_to_watchdog(client, state, command);
    // An error is passed on, with the mirror untouched, while the watchdog may still hold the
    // entry. If this send revealed that it is gone, the error is dropped and the mirror is pruned.
    if (!sent && !gone()) return sent;
  }
  state.journal_mirror.forget(key);
  return {};
}

std::string process_key(std::uint32_t pid, std::uint64_t creation_time, ProcessProperty property) {
  return "process:" + std::to_string(pid) + ":" + std::to_string(creation_time) + ":" +
         std::string(process_property_name(property));
}

std::string thread_key(std::string_view prefix, std::uint32_t pid, std::uint64_t ptime,
                       std::uint32_t tid, std::uint64_t ttime) {
  return std::string(prefix) + ":" + std::to_string(pid) + ":" + std::to_string(ptime) + ":" +
         std::to_string(tid) + ":" + std::to_string(ttime);
}

// Takes the creation time before the process id, the reverse of forget_process_recovery. Both are
// integers and convert silently, so swapped arguments would compile and name another process. The
// placeholder supplies the property for the key; its value plays no part there.
Result<void> forget_kind(RecoveryClient& client, std::uint64_t creation_time,
                         std::uint32_t process_id, ProcessValue placeholder) {
  return forget_process_recovery(client, process_id, creation_time, placeholder);
}

}  // namespace

Result<void> forget_process_recovery(RecoveryClient& client, std::uint32_t process_id,
                                     std::uint64_t creation_time, const ProcessValue& value) {
  return forget(client,
                RecoveryCommand{RecoveryCommand::ForgetProcess{process_id, creation_time, value}},
                process_entry_key(process_id, creation_time, value.property()));
}

Result<void> forget_priority_class_recovery(RecoveryClient& client, std::uint64_t creation_time,
                                            std::uint32_t process_id) {
  return forget_kind(client, creation_time, process_id, {ProcessValue::PriorityClass{0}});
}
Result<void> forget_power_throttling_recovery(RecoveryClient& client, std::uint64_t creation_time,
                                              std::uint32_t process_id) {
  return forget_kind(client, creation_time, process_id, {ProcessValue::PowerThrottling{0, 0, 0}});
}
Result<void> forget_affinity_recovery(RecoveryClient& client, std::uint64_t creation_time,
                                      std::uint32_t process_id) {
  return forget_kind(client, creation_time, process_id, {ProcessValue::Affinity{0}});
}
Result<void> forget_cpu_sets_recovery(RecoveryClient& client, std::uint64_t creation_time,
                                      std::uint32_t process_id) {
  return forget_kind(client, creation_time, process_id, {ProcessValue::CpuSets{}});
}
Result<void> forget_priority_boost_recovery(RecoveryClient& client, std::uint64_t creation_time,
                                            std::uint32_t process_id) {
  return forget_kind(client, creation_time, process_id,
                     {ProcessValue::DynamicPriorityBoost{false}});
}
Result<void> forget_io_priority_recovery(RecoveryClient& client, std::uint64_t creation_time,
                                         std::uint32_t process_id) {
  return forget_kind(client, creation_time, process_id, {ProcessValue::IoPriority{0}});
}
Result<void> forget_gpu_priority_recovery(RecoveryClient& client, std::uint64_t creation_time,
                                          std::uint32_t process_id) {
  return forget_kind(client, creation_time, process_id, {ProcessValue::GpuPriority{0}});
}
Result<void> forget_memory_priority_recovery(RecoveryClient& client, std::uint64_t creation_time,
                                             std::uint32_t process_id) {
  return forget_kind(client, creation_time, process_id, {ProcessValue::MemoryPriority{0}});
}

Result<void> forget_thread_priority_recovery(RecoveryClient& client, const ThreadRecoveryKey& key) {
  return forget(
      client,
      RecoveryCommand{RecoveryCommand::ForgetThreadPriority{
          key.process_id, key.process_creation_time, key.thread_id, key.thread_creation_time}},
      thread_entry_key(kThreadPriorityEntry, key.process_id, key.process_creation_time,
                       key.thread_id, key.thread_creation_time));
}

Result<void> forget_thread_suspension_recovery(RecoveryClient& client,
                                               std::uint64_t process_creation_time,
                                               std::uint32_t process_id, JournaledThread& thread) {
  // A thread that was not journaled has nothing to withdraw, so repeating the call after a success
  // also ends here.
  if (!thread.journaled) return {};
  auto result =
      forget(client,
             RecoveryCommand{RecoveryCommand::ForgetThreadSuspension{
                 process_id, process_creation_time, thread.thread_id, thread.thread_creation_time}},
             thread_entry_key(kThreadSuspensionEntry, process_id, process_creation_time,
                              thread.thread_id, thread.thread_creation_time));
  // The mark is cleared on success alone, so a failed withdrawal can be tried again.
  if (result) thread.journaled = false;
  return result;
}

Result<void> forget_job_recovery(RecoveryClient& client, const std::optional<std::string>& name) {
  // A missing name ends here, but a present, empty one is still sent as a name.
  if (!name) return {};
  RecoveryEntryKey key;
  key.kind = kJobEntry;
  key.job_name = *name;
  return forget(client, RecoveryCommand{RecoveryCommand::ForgetJob{*name}}, key);
}

std::string recovery_entry_key(const RecoveryEntry& entry) {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, RecoveryEntry::Process>) {
          return process_key(e.identity.id, e.identity.creation_time, e.expected.property());
        } else if constexpr (std::is_same_v<E, RecoveryEntry::ThreadPriority>) {
          return thread_key("thread", e.process.id, e.process.creation_time, e.thread_id,
                            e.thread_creation_time);
        } else if constexpr (std::is_same_v<E, RecoveryEntry::ThreadSuspension>) {
          return thread_key("thread_suspension", e.process.id, e.process.creation_time, e.thread_id,
                            e.thread_creation_time);
        } else if constexpr (std::is_same_v<E, RecoveryEntry::PowerPlan>) {
          // The power plan is one system-wide setting, so its entries share a single key whatever
          // plans they name.
          return "power_plan";
        } else {
          // The last branch takes whatever alternative is left and relies on it having a name. A
          // new kind of entry needs its own branch above.
          return "job:" + e.name;
        }
      },
      entry.value);
}

bool same_power_plan(std::string_view a, std::string_view b) {
  return power_plan_texts_equal(a, b);
}

RecoveryEntryKey recovery_entry_key_fields(const RecoveryEntry& entry) {
  RecoveryEntryKey key;
  // For a power plan the kind is the only field set, because no branch below matches it. All plan
  // changes therefore fall under one key and can chain.
  key.kind = entry.value.index();
  std::visit(
      [&key](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, RecoveryEntry::Process>) {
          key.process_id = e.identity.id;
          key.creation_time = e.identity.creation_time;
          key.detail = static_cast<std::uint64_t>(e.expected.property());
        } else if constexpr (std::is_same_v<E, RecoveryEntry::ThreadPriority> ||
                             std::is_same_v<E, RecoveryEntry::ThreadSuspension>) {
          key.process_id = e.process.id;
          key.creation_time = e.process.creation_time;
          key.detail = e.thread_id;
          key.thread_creation_time = e.thread_creation_time;
        } else if constexpr (std::is_same_v<E, RecoveryEntry::SuspendedJob>) {
          key.job_name = e.name;
        }
      },
      entry.value);
  return key;
}

std::size_t RecoveryEntryKeyHash::operator()(const RecoveryEntryKey& key) const {
  std::size_t hash = std::hash<std::string>{}(key.job_name);
  for (const std::uint64_t part : {static_cast<std::uint64_t>(key.kind),
                                   static_cast<std::uint64_t>(key.process_id), key.creation_time,
                                   key.detail, key.thread_creation_time}) {
    // Multiplying after each step makes the order of the fields matter, so the same numbers in
    // different fields generally hash differently. Overflow just wraps, as the type is unsigned.
    hash = (hash ^ std::hash<std::uint64_t>{}(part)) * 0x100000001B3ull;
  }
  return hash;
}

namespace {

enum class MergeStep : std::uint8_t {
  Append,    // no entry of the key continues: the new one is added
  Extended,  // the newest entry of the key now ends where the new one does
  Vanished,  // ... and is back at its start, so it goes
  Kept,      // a suspension or job freeze is journaled under the key already
};

// The chain rule of merge_recovery_entry, for the newest entry of the key.
MergeStep merge_into(RecoveryEntry& existing, const RecoveryEntry& entry) {
  // Whether the chain continued (existing is then extended) and whether it is back at its start.
  bool continued = false;
  bool returned = false;
  if (auto* e = std::get_if<RecoveryEntry::Process>(&existing.value)) {
    // std::get throws if the kinds differ. Callers look the existing entry up by key, and the key
    // includes the kind, so both hold the same alternative here.
    const auto& n = std::get<RecoveryEntry::Process>(entry.value);
    // A chain continues when the new change starts where the last one ended. With 2 to 5 in the
    // journal, 5 to 8 gives 2 to 8 and 5 to 2 gives 2 to 2, which vanishes. A change from 7 to 8
    // does not connect, so it is kept as a separate entry.
    if (e->expected == n.original) {
      continued = true;
      e->expected = n.expected;
      returned = e->original == e->expected;
    }
  } else if (auto* t = std::get_if<RecoveryEntry::ThreadPriority>(&existing.value)) {
    const auto& n = std::get<RecoveryEntry::ThreadPriority>(entry.value);
    if (t->expected == n.original) {
      continued = true;
      t->expected = n.expected;
      returned = t->original == t->expected;
    }
  } else if (auto* p = std::get_if<RecoveryEntry::PowerPlan>(&existing.value)) {
    const auto& n = std::get<RecoveryEntry::PowerPlan>(entry.value);
    // Plans are compared as GUIDs and not as text, so another spelling of the same GUID does not
    // break the chain.
    if (same_power_plan(p->expected_guid, n.original_guid)) {
      continued = true;
      p->expected_guid = n.expected_guid;
      returned = same_power_plan(p->original_guid, p->expected_guid);
    }
  } else {
    return MergeStep::Kept;
  }
  // When the chain does not continue, existing has not been altered, so the caller can add the new
  // entry beside it.
  if (!continued) return MergeStep::Append;
  return returned ? MergeStep::Vanished : MergeStep::Extended;
}

}  // namespace

void merge_recovery_entry(std::vector<RecoveryEntry>& journal, RecoveryEntry entry) {
  const RecoveryEntryKey key = recovery_entry_key_fields(entry);
  // Searches from the back, since a key can have several unconnected entries and just the newest
  // may be extended.
  auto newest = std::find_if(journal.rbegin(), journal.rend(), [&key](const RecoveryEntry& e) {
    return recovery_entry_key_fields(e) == key;
  });
  if (newest == journal.rend()) {
    journal.push_back(std::move(entry));
    return;
  }
  switch (merge_into(*newest, entry)) {
    case MergeStep::Append:
      journal.push_back(std::move(entry));
      break;
    case MergeStep::Vanished:
      // The base of a reverse iterator lies one element past the one it refers to, so it is
      // advanced first. With three entries and the last one matching, newest.base() is end(),
      // while std::next(newest).base() is the third entry, the one to erase.
      journal.erase(std::next(newest).base());
      break;
    case MergeStep::Extended:
    case MergeStep::Kept:
      break;
  }
}

void JournalMirror::push_back(RecoveryEntry entry) {
  RecoveryEntryKey key = recovery_entry_key_fields(entry);
  entries_.push_back(std::move(entry));
  // The index stores list iterators, which stay valid while other entries are added or erased. A
  // vector could not offer that. The key is computed before the entry is moved from.
  by_key_[std::move(key)].push_back(std::prev(entries_.end()));
}

void JournalMirror::merge(RecoveryEntry entry) {
  RecoveryEntryKey key = recovery_entry_key_fields(entry);
  auto found = by_key_.find(key);
  if (found == by_key_.end() || found->second.empty()) {
    entries_.push_back(std::move(entry));
    by_key_[std::move(key)].push_back(std::prev(entries_.end()));
    return;
  }
  std::vector<std::list<RecoveryEntry>::iterator>& of_key = found->second;
  // Must treat each step as merge_recovery_entry does, so that the mirror and a plain journal fed
  // the same entries end up equal.
  switch (merge_into(*of_key.back(), entry)) {
    case MergeStep::Append:
      entries_.push_back(std::move(entry));
      of_key.push_back(std::prev(entries_.end()));
      break;
    case MergeStep::Vanished:
      entries_.erase(of_key.back());
      of_key.pop_back();
      // An emptied key is removed from the index, because holds() checks just for the key's
      // presence and would otherwise report a change that is gone.
      if (of_key.empty()) by_key_.erase(found);
      break;
    case MergeStep::Extended:
    case MergeStep::Kept:
      break;
  }
}

bool JournalMirror::undone_by(const RecoveryEntry& entry) const {
  auto found = by_key_.find(recovery_entry_key_fields(entry));
  if (found == by_key_.end() || found->second.empty()) return false;
  // Works on a copy, because merge_into edits the existing entry in place and this question must
  // leave the mirror unchanged.
  RecoveryEntry newest = *found->second.back();
  return merge_into(newest, entry) == MergeStep::Vanished;
}

void JournalMirror::forget(const RecoveryEntryKey& key) {
  auto found = by_key_.find(key);
  if (found == by_key_.end()) return;
  for (const auto& entry : found->second)
    entries_.erase(entry);
  // Removed last: the loop above reads the iterators stored under this key, and erasing it
  // destroys them.
  by_key_.erase(found);
}

}  // namespace quellmark
