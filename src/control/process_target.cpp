#include "control/process_target.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "core/text.h"
#include "core/windows_path.h"
#include "observation/process_lists.h"
#include "observation/process_path.h"
#include "observation/process_snapshot.h"

namespace quellmark {

namespace {

namespace access = platform::process_access;

struct ProfileRule {
  std::array<std::uint32_t, 2> masks;
  std::size_t mask_count;
  RequiredProcessAccess check;
};

ProfileRule profile_rule(AccessProfile profile) {
  constexpr std::uint32_t kQuery = access::kQueryLimitedInformation;
  switch (profile) {
    case AccessProfile::PropertyWrite:
      return {{kQuery | access::kSetInformation, 0}, 1, RequiredProcessAccess::SetInformation};
    case AccessProfile::ThreadControl:
      return {{kQuery, 0}, 1, RequiredProcessAccess::None};
    case AccessProfile::TokenQuery:
      return {{access::kQueryInformation, 0}, 1, RequiredProcessAccess::None};
    case AccessProfile::MemoryTrim:
      return {{kQuery | access::kSetQuota, 0}, 1, RequiredProcessAccess::SetQuota};
    case AccessProfile::Terminate:
      return {{kQuery | access::kTerminate, 0}, 1, RequiredProcessAccess::Terminate};
    case AccessProfile::JobAssignment: {
      // Then once more without the right to wait on it.
      constexpr std::uint32_t kAssign = kQuery | access::kSetQuota | access::kTerminate;
      return {{kAssign | access::kSynchronize, kAssign},
              2,
              RequiredProcessAccess::TerminateAndSetQuota};
    }
  }
  return {{kQuery, 0}, 1, RequiredProcessAccess::None};
}

}  // namespace

SharedText process_path_key(std::string_view executable_path) {
  // normalize_process_path and the lower-casing, written straight into the key's one buffer.
  const std::string_view trimmed = trim_unicode_white_space(executable_path);
  return SharedText::make(trimmed.size(), [&](char* out) {
    for (const char c : trimmed)
      *out++ = c == '/' ? '\\' : ascii_lower(c);
  });
}

ProcessClaimKey process_claim_key(const ProcessTarget& target) {
  return {process_path_key(target.executable_path), target.creation_time, target.process_id};
}

ProcessClaimKey claim_key_of(const OpenedProcessKey& key) {
  return {key.path_key, key.creation_time, key.process_id};
}

namespace {

template <class Key>
bool sorted_contains(std::span<const ClaimKeyView> sorted, const Key& key) {
  const auto found = std::lower_bound(sorted.begin(), sorted.end(), key, ProcessKeyLess{});
  return found != sorted.end() && same_process_key(*found, key);
}

}  // namespace

bool ClaimKeySet::contains(const ProcessClaimKey& key) const {
  if (set_) return set_->count(key) != 0;
  return sorted_contains(sorted_, key);
}

bool ClaimKeySet::contains(const OpenedProcessKey& key) const {
  if (set_) return set_->count(claim_key_of(key)) != 0;
  return sorted_contains(sorted_, key);
}

void sort_claim_keys(std::vector<ClaimKeyView>& keys) {
  std::sort(keys.begin(), keys.end(), ProcessKeyLess{});
  keys.erase(std::unique(keys.begin(), keys.end(),
                         [](const ClaimKeyView& a, const ClaimKeyView& b) {
                           return same_process_key(a, b);
                         }),
             keys.end());
}

OpenedProcessKey build_opened_process_target(std::uint32_t process_id, std::string name,
                                             std::string executable_path,
                                             std::uint64_t creation_time,
                                             std::optional<std::uint32_t> session_id) {
  OpenedProcessKey key;
  key.path_key = process_path_key(executable_path);
  key.name = std::move(name);
  key.executable_path = std::move(executable_path);
  key.session_id = session_id;
  key.creation_time = creation_time;
  key.process_id = process_id;
  return key;
}

bool process_instance_gone(ControlContext& context, const ProcessTarget& target) {
  auto opened = context.processes.open_process(target.process_id, access::kQueryLimitedInformation);
  if (!opened) return opened.error().kind == platform::OsErrorKind::ProcessGone;
  auto times = context.processes.times(**opened);
  return times && times->creation != target.creation_time;
}

ProcessTarget process_target_from_opened(const OpenedProcessKey& key) {
  return {key.name, key.executable_path, key.creation_time, key.process_id};
}

ObservedInstance observed_instance(const ProcessSnapshotEntry& row) {
  ObservedInstance observed;
  observed.session_id = row.session_id;
  observed.marks.not_critical = row.critical == kMarkNo;
  observed.marks.can_set_information = row.can_set_information;
  return observed;
}

namespace {

// The file name of the requested path, by which the open compares names; none when it has none
// or it is not valid UTF-8.
std::optional<std::string_view> requested_file_name(const ProcessTarget& target) {
  const auto file_name = last_path_component(target.executable_path);
  if (!file_name || file_name->empty() || !is_valid_utf8(*file_name)) return std::nullopt;
  return file_name;
}

std::string pid_failure(std::string_view call, std::uint32_t pid, std::uint32_t code) {
  return std::string(call) + "(" + std::to_string(pid) + ") failed with error " +
         std::to_string(code) + ".";
}

}  // namespace

OpenedProcessKey opened_key_of(const ProcessTarget& target,
                               std::optional<std::uint32_t> session_id) {
  const auto file_name = requested_file_name(target);
  return build_opened_process_target(target.process_id,
                                     file_name ? ascii_lowercase(*file_name) : std::string(),
                                     target.executable_path, target.creation_time, session_id);
}

void fill_opened_key(OpenedProcessKey& key, const ProcessTarget& target,
                     std::optional<std::uint32_t> session_id, const SharedText* path_key) {
  const auto file_name = requested_file_name(target);
  key.name.clear();
  if (file_name) {
    for (const char c : *file_name)
      key.name.push_back(ascii_lower(c));
  }
  key.executable_path.assign(target.executable_path);
  if (path_key) {
    key.path_key = *path_key;
  } else {
    key.path_key = process_path_key(target.executable_path);
  }
  key.session_id = session_id;
  key.creation_time = target.creation_time;
  key.process_id = target.process_id;
}

namespace {

// The open's checks after the instance proof, on the handle proved (owned or lent).
ControlResult<VerifiedProcess> finish_verified_process(ControlContext& context,
                                                       const ProcessTarget& target,
                                                       bool allow_other_session,
                                                       const ProfileRule& rule,
                                                       const ObservedInstance* observed,
                                                       ProcessHandleRef handle) {
  const std::uint32_t pid = target.process_id;
  std::optional<std::uint32_t> session;
  if (observed && allow_other_session) {
    // Only recorded: the cycle's reading serves.
    session = observed->session_id;
  } else if (auto read = context.processes.session_id(pid)) {
    session = *read;
  }
  if (!allow_other_session) {
    auto own = context.processes.session_id(context.own_process_id);
    if (!own) return err(current_session_unknown_error());
    if (!session || *session != *own) {
      return err(
          ControlError::access_denied("Processes in another Windows session cannot be modified."));
    }
  }

  // The names compare without ASCII case, so the file name needs no lower-casing here. Once
  // they were found equal, the request's name stands for the file name in the built-in check.
  std::string_view file_name = target.name;
  if (!observed || !observed->name_checked) {
    const auto requested = requested_file_name(target);
    if (!requested || !names_equal_trimmed(*requested, target.name)) {
      return err(ControlError::process_exited());
    }
    file_name = *requested;
  }

  auto allowed = check_process_modifiable(context.processes, file_name, rule.check, *handle,
                                          observed ? &observed->marks : nullptr);
  // An ending process fails the gate's queries as unverifiable; that is its exit, not a refusal.
  if (!allowed) {
    return err(settle_ended(*handle, ControlError::access_denied(allowed.error().message)));
  }
  return VerifiedProcess{std::move(handle), session};
}

}  // namespace

ControlResult<VerifiedProcess> open_verified_process(ControlContext& context,
                                                     const ProcessTarget& target,
                                                     bool allow_other_session,
                                                     AccessProfile profile,
                                                     const ObservedInstance* observed) {
  const std::uint32_t pid = target.process_id;
  if (pid == 0 || pid == context.own_process_id || pid == watchdog_process_id().load()) {
    return err(ControlError::access_denied("Quellmark cannot modify this process."));
  }
  if (!is_absolute_windows_path(target.executable_path)) return err(ControlError::process_exited());

  const ProfileRule rule = profile_rule(profile);
  // A handle this cycle opened and proved for this very instance, with the same rights.
  HeldProcessHandle* held = observed ? observed->held : nullptr;
  if (held && held->handle && held->access == rule.masks[0] && held->process_id == pid &&
      held->creation_time == target.creation_time) {
    held->lent = true;
    return finish_verified_process(context, target, allow_other_session, rule, observed,
                                   ProcessHandleRef(*held->handle));
  }

  std::unique_ptr<platform::ProcessHandle> handle;
  std::uint32_t opened_access = 0;
  platform::OsError last_error;
  for (std::size_t i = 0; i < rule.mask_count && !handle; ++i) {
    auto opened = context.processes.open_process(pid, rule.masks[i]);
    if (opened) {
      handle = std::move(*opened);
      opened_access = rule.masks[i];
    } else {
      last_error = std::move(opened).error();
    }
  }
  if (!handle) {
    if (last_error.kind == platform::OsErrorKind::AccessDenied) {
      return err(ControlError::access_denied());
    }
    if (last_error.kind == platform::OsErrorKind::ProcessGone) {
      return err(ControlError::process_exited());
    }
    return err(ControlError::failed(pid_failure("OpenProcess", pid, last_error.code)));
  }

  // The instance proof. The creation time is always read on this handle; the image path too,
  // unless this cycle read it for this very instance: an instance alive at the snapshot and
  // at this open held the process id throughout, so the path read in between is its own.
  auto times = context.processes.times(*handle);
  if (!times) {
    return err(settle_ended(*handle, ControlError::unavailable(
                                         pid_failure("GetProcessTimes", pid, times.error().code))));
  }
  if (times->creation != target.creation_time) return err(ControlError::process_exited());
  if (!observed) {
    auto image = context.processes.image_path(*handle);
    if (!image) {
      return err(
          settle_ended(*handle, ControlError::unavailable(pid_failure("QueryFullProcessImageNameW",
                                                                      pid, image.error().code))));
    }
    if (!process_paths_match(context.paths, image->text, target.executable_path)) {
      return err(ControlError::process_exited());
    }
  }

  if (held && held->opens < 2) ++held->opens;
  if (held && held->keep && !held->handle) {
    // Proved to be the instance: kept for the cycle's later applies of it.
    held->handle = std::move(handle);
    held->access = opened_access;
    held->process_id = pid;
    held->creation_time = target.creation_time;
    return finish_verified_process(context, target, allow_other_session, rule, observed,
                                   ProcessHandleRef(*held->handle));
  }
  return finish_verified_process(context, target, allow_other_session, rule, observed,
                                 ProcessHandleRef(std::move(handle)));
}

ControlResult<OpenedProcessTarget> open_process_for_control(ControlContext& context,
                                                            const ProcessTarget& target,
                                                            bool allow_other_session,
                                                            AccessProfile profile,
                                                            const ObservedInstance* observed) {
  // The handle is handed over, so it is never one held for the cycle.
  std::optional<ObservedInstance> unheld;
  if (observed && observed->held) {
    unheld = *observed;
    unheld->held = nullptr;
    observed = &*unheld;
  }
  auto verified = open_verified_process(context, target, allow_other_session, profile, observed);
  if (!verified) return err(verified.error());
  return OpenedProcessTarget{opened_key_of(target, verified->session_id),
                             verified->handle.take_owned()};
}

}  // namespace quellmark
