#include "control/process_target.h"

#include <array>
#include <span>
#include <vector>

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
  switch (profile) {
    case AccessProfile::PropertyWrite:
      return {{0x1200, 0}, 1, RequiredProcessAccess::SetInformation};
    case AccessProfile::ThreadControl:
      return {{0x1000, 0}, 1, RequiredProcessAccess::None};
    case AccessProfile::TokenQuery:
      return {{0x400, 0}, 1, RequiredProcessAccess::None};
    case AccessProfile::MemoryTrim:
      return {{0x1100, 0}, 1, RequiredProcessAccess::SetQuota};
    case AccessProfile::Terminate:
      return {{0x1001, 0}, 1, RequiredProcessAccess::Terminate};
    case AccessProfile::JobAssignment:
      return {{0x101101, 0x1101}, 2, RequiredProcessAccess::TerminateAndSetQuota};
  }
  return {{0x1000, 0}, 1, RequiredProcessAccess::None};
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    std::uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    static constexpr std::array<std::uint32_t, 4> kMinimum = {0, 0x80, 0x800, 0x10000};
    if (code < kMinimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

}  // namespace

std::string process_path_key(std::string_view executable_path) {
  return ascii_lower(normalize_process_path(executable_path));
}

ProcessClaimKey process_claim_key(const ProcessTarget& target) {
  return {process_path_key(target.executable_path), target.creation_time, target.process_id};
}

ProcessClaimKey claim_key_of(const OpenedProcessKey& key) {
  return {key.path_key, key.creation_time, key.process_id};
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
  if (!opened) return opened.error().code == platform::win32_error::kInvalidParameter;
  auto times = context.processes.times(**opened);
  return times && times->creation != target.creation_time;
}

ProcessTarget process_target_from_opened(const OpenedProcessKey& key) {
  return {key.name, key.executable_path, key.creation_time, key.process_id};
}

ControlResult<OpenedProcessTarget> open_process_for_control(ControlContext& context,
                                                            const ProcessTarget& target,
                                                            bool allow_other_session,
                                                            AccessProfile profile) {
  const std::uint32_t pid = target.process_id;
  const std::string pid_text = std::to_string(pid);
  if (pid == 0 || pid == context.own_process_id || pid == watchdog_process_id().load()) {
    return err(ControlError::access_denied("Quellmark cannot modify this process."));
  }
  if (!is_absolute_windows_path(target.executable_path)) return err(ControlError::process_exited());

  const ProfileRule rule = profile_rule(profile);
  std::unique_ptr<platform::ProcessHandle> handle;
  std::uint32_t last_code = 0;
  for (std::size_t i = 0; i < rule.mask_count && !handle; ++i) {
    auto opened = context.processes.open_process(pid, rule.masks[i]);
    if (opened) {
      handle = std::move(*opened);
    } else {
      last_code = opened.error().code;
    }
  }
  if (!handle) {
    if (last_code == platform::win32_error::kAccessDenied) {
      return err(ControlError::access_denied());
    }
    if (last_code == platform::win32_error::kInvalidParameter) {
      return err(ControlError::process_exited());
    }
    return err(ControlError::failed("OpenProcess(" + pid_text + ") failed with error " +
                                    std::to_string(last_code) + "."));
  }

  auto times = context.processes.times(*handle);
  if (!times) {
    return err(ControlError::unavailable("GetProcessTimes(" + pid_text + ") failed with error " +
                                         std::to_string(times.error().code) + "."));
  }
  if (times->creation != target.creation_time) return err(ControlError::process_exited());

  auto image = query_process_image_path(context.processes, *handle);
  if (!image) {
    return err(ControlError::unavailable("QueryFullProcessImageNameW(" + pid_text +
                                         ") failed with error " + std::to_string(image.error()) +
                                         "."));
  }
  if (!process_paths_match(context.paths, image->text, target.executable_path)) {
    return err(ControlError::process_exited());
  }

  std::optional<std::uint32_t> session;
  if (auto read = context.processes.session_id(pid)) session = *read;
  if (!allow_other_session) {
    auto own = context.processes.session_id(context.own_process_id);
    if (!own) return err(current_session_unknown_error());
    if (!session || *session != *own) {
      return err(
          ControlError::access_denied("Processes in another Windows session cannot be modified."));
    }
  }

  const auto file_name = last_path_component(target.executable_path);
  if (!file_name || file_name->empty() || !valid_utf8(*file_name)) {
    return err(ControlError::process_exited());
  }
  std::string name = ascii_lower(*file_name);
  if (!names_equal_trimmed(name, target.name)) return err(ControlError::process_exited());

  OpenedProcessKey key = build_opened_process_target(pid, std::move(name), target.executable_path,
                                                     target.creation_time, session);
  auto allowed = check_process_modifiable(context.processes, key.name, rule.check, *handle);
  if (!allowed) return err(ControlError::access_denied(allowed.error().message));
  return OpenedProcessTarget{std::move(key), std::move(handle)};
}

}  // namespace quellmark
