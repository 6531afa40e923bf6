#include "control/thread_calls.h"

#include "recovery/recovery_client.h"

namespace quellmark {

namespace {

using Kind = ThreadCallFailure::Kind;

// A refusal, or any other failure.
Kind refusal_or_other(const platform::OsError& error) {
  return error.kind == platform::OsErrorKind::AccessDenied ? Kind::AccessDenied : Kind::Other;
}

// A thread that has just ended makes its calls fail with whatever error; the wait tells.
ControlError classify(platform::ThreadControl& threads, platform::ThreadHandle* handle,
                      std::string_view operation, const platform::OsError& error,
                      std::optional<std::uint32_t> thread_id) {
  Kind kind = refusal_or_other(error);
  if (handle) {
    auto ended = threads.ended(*handle);
    if (ended && *ended) kind = Kind::Gone;
  }
  return thread_failure_to_control_error({kind, error.code, operation, thread_id});
}

}  // namespace

ControlResult<std::vector<std::uint32_t>> enumerate_process_threads(
    platform::ThreadControl& threads, ThreadSnapshotCache& cache, std::uint32_t process_id) {
  if (!cache.taken) {
    cache.taken = true;
    platform::ThreadWalk walk = threads.walk_threads();
    const std::uint32_t code = walk.error ? walk.error->code : 0;
    if (!walk.created) {
      cache.failure = thread_failure_to_control_error(
          {Kind::Other, code, "CreateToolhelp32Snapshot", std::nullopt});
    } else if (walk.error) {
      cache.failure =
          thread_failure_to_control_error({Kind::Other, code, "Thread enumeration", std::nullopt});
    } else {
      for (const platform::ToolhelpThread& entry : walk.entries) {
        cache.threads[entry.owner_pid].push_back(entry.thread_id);
      }
    }
  }
  if (cache.failure) return err(*cache.failure);
  auto found = cache.threads.find(process_id);
  if (found == cache.threads.end()) return std::vector<std::uint32_t>{};
  return found->second;
}

ControlError thread_failure_to_control_error(const ThreadCallFailure& failure) {
  switch (failure.kind) {
    case Kind::AccessDenied:
      return ControlError::access_denied();
    case Kind::Gone:
      return ControlError::process_exited();
    case Kind::Other:
      break;
  }
  std::string text(failure.operation);
  if (failure.thread_id) text += "(" + std::to_string(*failure.thread_id) + ")";
  return ControlError::failed(text + " failed with error " + std::to_string(failure.code) + ".");
}

std::string_view thread_priority_label(std::int32_t value) {
  switch (value) {
    case -15:
      return "Idle";
    case -2:
      return "Lowest";
    case -1:
      return "Below Normal";
    case 0:
      return "Normal";
    case 1:
      return "Above Normal";
    case 2:
      return "Highest";
    case 15:
      return "Time Critical";
    default:
      return "Unknown";
  }
}

ControlResult<OpenedThreadTarget> open_thread_of_process(platform::ThreadControl& threads,
                                                         const OpenedProcessKey& process,
                                                         std::uint32_t thread_id) {
  auto opened = threads.open_thread(thread_id, kThreadControlAccess);
  if (!opened) {
    const platform::OsError& error = opened.error();
    if (error.kind == platform::OsErrorKind::ProcessGone)
      return err(ControlError::process_exited());
    return err(thread_failure_to_control_error(
        {refusal_or_other(error), error.code, "OpenThread", thread_id}));
  }
  std::unique_ptr<platform::ThreadHandle> handle = std::move(*opened);
  auto owner = threads.owner_process_id(*handle);
  if (!owner) {
    return err(classify(threads, handle.get(), "GetProcessIdOfThread", owner.error(), thread_id));
  }
  if (*owner != process.process_id) return err(ControlError::process_exited());
  auto created = threads.creation_time(*handle);
  if (!created) {
    return err(classify(threads, handle.get(), "GetThreadTimes", created.error(), thread_id));
  }
  return OpenedThreadTarget{ThreadKey{process, thread_id, *created}, std::move(handle)};
}

ControlResult<void> verify_thread_identity(platform::ThreadControl& threads,
                                           OpenedThreadTarget& thread) {
  const std::uint32_t tid = thread.key.thread_id;
  auto ended = threads.ended(*thread.handle);
  if (!ended) {
    return err(thread_failure_to_control_error(
        {refusal_or_other(ended.error()), ended.error().code, "WaitForSingleObject", tid}));
  }
  if (*ended) return err(ControlError::process_exited());
  auto owner = threads.owner_process_id(*thread.handle);
  if (!owner) {
    return err(classify(threads, thread.handle.get(), "GetProcessIdOfThread", owner.error(), tid));
  }
  if (*owner != thread.key.process.process_id) return err(ControlError::process_exited());
  auto created = threads.creation_time(*thread.handle);
  if (!created) {
    return err(classify(threads, thread.handle.get(), "GetThreadTimes", created.error(), tid));
  }
  if (*created != thread.key.thread_creation_time) return err(ControlError::process_exited());
  return {};
}

ControlResult<std::int32_t> get_thread_priority(platform::ThreadControl& threads,
                                                OpenedThreadTarget& thread) {
  if (auto same = verify_thread_identity(threads, thread); !same) return err(same.error());
  auto value = threads.priority(*thread.handle);
  if (!value) {
    return err(classify(threads, thread.handle.get(), "GetThreadPriority", value.error(),
                        thread.key.thread_id));
  }
  return *value;
}

ControlResult<void> set_thread_priority(platform::ThreadControl& threads,
                                        OpenedThreadTarget& thread, std::int32_t value) {
  if (auto same = verify_thread_identity(threads, thread); !same) return err(same.error());
  auto written = threads.set_priority(*thread.handle, value);
  if (!written) {
    return err(classify(threads, thread.handle.get(), "SetThreadPriority", written.error(),
                        thread.key.thread_id));
  }
  return {};
}

namespace {

// One thread's priority, as the journaled leaf writes it.
class ThreadLeafValue final : public LeafValue {
 public:
  ThreadLeafValue(platform::ThreadControl& threads, OpenedThreadTarget& thread)
      : threads_(threads), thread_(thread) {}

  ControlResult<void> write(std::int64_t value) override {
    return set_thread_priority(threads_, thread_, static_cast<std::int32_t>(value));
  }
  ControlResult<std::int64_t> read() override {
    auto value = get_thread_priority(threads_, thread_);
    if (!value) return err(value.error());
    return static_cast<std::int64_t>(*value);
  }
  std::string verification_failure(std::int64_t read, std::int64_t wanted) const override {
    return "Thread Priority verification returned " + label(read) + ", expected " + label(wanted) +
           ".";
  }
  std::string compensation_failure(std::int64_t read, std::int64_t wanted) const override {
    return "Thread Priority compensation returned " + label(read) + ", expected " + label(wanted) +
           ".";
  }

 private:
  static std::string label(std::int64_t value) {
    return std::string(thread_priority_label(static_cast<std::int32_t>(value)));
  }

  platform::ThreadControl& threads_;
  OpenedThreadTarget& thread_;
};

}  // namespace

ControlResult<void> write_thread_priority_checked(platform::ThreadControl& threads,
                                                  OpenedThreadTarget& thread, std::int32_t value) {
  ThreadLeafValue leaf(threads, thread);
  return write_value_and_check(leaf, value);
}

Result<void, LeafWriteFailure> apply_thread_priority_verified(
    ControlContext& context, platform::ThreadControl& threads, platform::ProcessHandle& process,
    OpenedThreadTarget& thread, std::int32_t prior, std::int32_t next, LeafMode mode) {
  if (auto same = verify_thread_identity(threads, thread); !same) {
    return err(LeafWriteFailure{same.error()});
  }
  BegunLeaf begun;
  if (prior != next) {
    auto identity = read_process_identity(context.processes, process);
    if (!identity) return err(LeafWriteFailure{ControlError::failed(identity.error().message)});
    auto id = threads.id_of(*thread.handle);
    if (!id) {
      return err(LeafWriteFailure{ControlError::failed("GetThreadId failed with error " +
                                                       std::to_string(id.error().code) + ".")});
    }
    auto created = threads.creation_time(*thread.handle);
    if (!created) {
      return err(LeafWriteFailure{ControlError::failed(
          "GetThreadTimes failed with error " + std::to_string(created.error().code) + ".")});
    }
    RecoveryEntry entry{RecoveryEntry::ThreadPriority{*identity, *id, *created, prior, next}};
    auto intent = begin_recovery_intent(context.recovery, entry);
    if (!intent) return err(LeafWriteFailure{journal_error(intent.error())});
    begun = BegunLeaf{std::move(*intent), std::move(entry)};
  }
  ThreadLeafValue value(threads, thread);
  return run_journaled_leaf(context.recovery, value, std::move(begun), prior, next, mode);
}

Result<void, LeafWriteFailure> apply_thread_priority_verified(ControlContext& context,
                                                              platform::ThreadControl& threads,
                                                              platform::ProcessHandle& process,
                                                              OpenedThreadTarget& thread,
                                                              std::int32_t prior, std::int32_t next,
                                                              bool keep_on_commit_failure) {
  return apply_thread_priority_verified(
      context, threads, process, thread, prior, next,
      keep_on_commit_failure ? LeafMode::Restore : LeafMode::FirstChange);
}

}  // namespace quellmark
