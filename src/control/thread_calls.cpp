#include "control/thread_calls.h"

#include "recovery/recovery_client.h"

namespace quellmark {

namespace {

using Kind = ThreadCallFailure::Kind;

// A thread that has just ended makes its calls fail with whatever code; the wait tells.
ControlError classify(platform::ThreadControl& threads, platform::ThreadHandle* handle,
                      std::string_view operation, std::uint32_t code,
                      std::optional<std::uint32_t> thread_id) {
  Kind kind = Kind::Other;
  if (handle) {
    auto ended = threads.ended(*handle);
    if (ended && *ended) kind = Kind::Gone;
  }
  if (kind != Kind::Gone && code == 5) kind = Kind::AccessDenied;
  return thread_failure_to_control_error({kind, code, operation, thread_id});
}

}  // namespace

ControlResult<std::vector<std::uint32_t>> enumerate_process_threads(
    platform::ThreadControl& threads, ThreadSnapshotCache& cache, std::uint32_t process_id) {
  if (!cache.taken) {
    cache.taken = true;
    platform::ThreadWalk walk = threads.walk_threads();
    if (!walk.created) {
      cache.failure = thread_failure_to_control_error(
          {Kind::Other, walk.end_error, "CreateToolhelp32Snapshot", std::nullopt});
    } else if (walk.end_error != platform::win32_error::kNoMoreFiles) {
      cache.failure = thread_failure_to_control_error(
          {Kind::Other, walk.end_error, "Thread enumeration", std::nullopt});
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
    const std::uint32_t code = opened.error().code;
    if (code == platform::win32_error::kInvalidParameter)
      return err(ControlError::process_exited());
    return err(thread_failure_to_control_error(
        {code == 5 ? Kind::AccessDenied : Kind::Other, code, "OpenThread", thread_id}));
  }
  std::unique_ptr<platform::ThreadHandle> handle = std::move(*opened);
  auto owner = threads.owner_process_id(*handle);
  if (!owner) {
    return err(
        classify(threads, handle.get(), "GetProcessIdOfThread", owner.error().code, thread_id));
  }
  if (*owner != process.process_id) return err(ControlError::process_exited());
  auto created = threads.creation_time(*handle);
  if (!created) {
    return err(classify(threads, handle.get(), "GetThreadTimes", created.error().code, thread_id));
  }
  return OpenedThreadTarget{ThreadKey{process, thread_id, *created}, std::move(handle)};
}

ControlResult<void> verify_thread_identity(platform::ThreadControl& threads,
                                           OpenedThreadTarget& thread) {
  const std::uint32_t tid = thread.key.thread_id;
  auto ended = threads.ended(*thread.handle);
  if (!ended) {
    return err(
        thread_failure_to_control_error({ended.error().code == 5 ? Kind::AccessDenied : Kind::Other,
                                         ended.error().code, "WaitForSingleObject", tid}));
  }
  if (*ended) return err(ControlError::process_exited());
  auto owner = threads.owner_process_id(*thread.handle);
  if (!owner) {
    return err(
        classify(threads, thread.handle.get(), "GetProcessIdOfThread", owner.error().code, tid));
  }
  if (*owner != thread.key.process.process_id) return err(ControlError::process_exited());
  auto created = threads.creation_time(*thread.handle);
  if (!created) {
    return err(classify(threads, thread.handle.get(), "GetThreadTimes", created.error().code, tid));
  }
  if (*created != thread.key.thread_creation_time) return err(ControlError::process_exited());
  return {};
}

ControlResult<std::int32_t> get_thread_priority(platform::ThreadControl& threads,
                                                OpenedThreadTarget& thread) {
  if (auto same = verify_thread_identity(threads, thread); !same) return err(same.error());
  auto value = threads.priority(*thread.handle);
  if (!value) {
    return err(classify(threads, thread.handle.get(), "GetThreadPriority", value.error().code,
                        thread.key.thread_id));
  }
  return *value;
}

ControlResult<void> set_thread_priority(platform::ThreadControl& threads,
                                        OpenedThreadTarget& thread, std::int32_t value) {
  if (auto same = verify_thread_identity(threads, thread); !same) return err(same.error());
  auto written = threads.set_priority(*thread.handle, value);
  if (!written) {
    return err(classify(threads, thread.handle.get(), "SetThreadPriority", written.error().code,
                        thread.key.thread_id));
  }
  return {};
}

ControlResult<void> write_thread_priority_checked(platform::ThreadControl& threads,
                                                  OpenedThreadTarget& thread, std::int32_t value) {
  if (auto written = set_thread_priority(threads, thread, value); !written) {
    return err(written.error());
  }
  auto read = get_thread_priority(threads, thread);
  if (!read) return err(read.error());
  if (*read != value) {
    return err(ControlError::failed("Thread Priority compensation returned " +
                                    std::string(thread_priority_label(*read)) + ", expected " +
                                    std::string(thread_priority_label(value)) + "."));
  }
  return {};
}

Result<void, LeafWriteFailure> apply_thread_priority_verified(ControlContext& context,
                                                              platform::ThreadControl& threads,
                                                              platform::ProcessHandle& process,
                                                              OpenedThreadTarget& thread,
                                                              std::int32_t prior, std::int32_t next,
                                                              bool keep_on_commit_failure) {
  if (auto same = verify_thread_identity(threads, thread); !same) {
    return err(LeafWriteFailure{same.error()});
  }
  RecoveryIntent intent;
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
    auto begun = begin_recovery_intent(context.recovery, std::move(entry));
    if (!begun) return err(LeafWriteFailure{ControlError::failed(begun.error().message)});
    intent = std::move(*begun);
  }

  auto compensate = [&](ControlError error) -> Result<void, LeafWriteFailure> {
    auto back = write_thread_priority_checked(threads, thread, prior);
    if (back) {
      RecoveryIntent dropped = std::move(intent);  // cancels the entry
      return err(LeafWriteFailure{std::move(error)});
    }
    auto committed = commit_recovery_intent(std::move(intent));
    std::optional<ControlError> commit_error;
    if (!committed) commit_error = ControlError::failed(committed.error().message);
    LeafWriteFailure failure{combine_compensation_failure(error, back.error(), commit_error)};
    failure.change_may_remain = true;
    return err(std::move(failure));
  };

  if (auto written = set_thread_priority(threads, thread, next); !written) {
    return compensate(written.error());
  }
  auto read = get_thread_priority(threads, thread);
  if (!read) return compensate(read.error());
  if (*read != next) {
    return compensate(ControlError::failed(
        "Thread Priority verification returned " + std::string(thread_priority_label(*read)) +
        ", expected " + std::string(thread_priority_label(next)) + "."));
  }
  auto committed = commit_recovery_intent(std::move(intent));
  if (committed) return {};
  ControlError commit_failure =
      ControlError::failed("Crash recovery commit failed: " + committed.error().message);
  if (keep_on_commit_failure) {
    LeafWriteFailure failure{std::move(commit_failure)};
    failure.withdraw_journal_entry = true;
    failure.written_but_uncommitted = true;
    return err(std::move(failure));
  }
  auto back = write_thread_priority_checked(threads, thread, prior);
  if (back) {
    LeafWriteFailure failure{std::move(commit_failure)};
    failure.withdraw_journal_entry = true;
    return err(std::move(failure));
  }
  LeafWriteFailure failure{combine_compensation_failure(commit_failure, back.error(), {})};
  failure.change_may_remain = true;
  return err(std::move(failure));
}

}  // namespace quellmark
