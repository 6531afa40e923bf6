#pragma once

// Naming a process instance for a change, and opening it: the handle is proven to belong to that
// very instance, the instance may be touched at all, and the handle holds the rights the coming
// operation uses.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "control/attribute_calls.h"
#include "control/control_error.h"
#include "platform/path_resolver.h"
#include "platform/process_control.h"
#include "platform/processes.h"
#include "recovery/watchdog_process.h"

namespace quellmark {

struct RecoveryClient;

// A request for one process instance.
struct ProcessTarget {
  std::string name;  // ASCII-lower-cased file name of the image
  std::string executable_path;
  std::uint64_t creation_time = 0;
  std::uint32_t process_id = 0;
};

// The handle-less identity under which the control modules file their changes. Ordering and
// equality use the process id, the creation time and the path key only.
struct OpenedProcessKey {
  std::string name;
  std::string executable_path;
  std::string path_key;  // normalized, ASCII-lower-cased path
  std::optional<std::uint32_t> session_id;
  std::uint64_t creation_time = 0;
  std::uint32_t process_id = 0;

  std::tuple<const std::uint32_t&, const std::uint64_t&, const std::string&> order() const {
    return std::tie(process_id, creation_time, path_key);
  }
  friend bool operator==(const OpenedProcessKey& a, const OpenedProcessKey& b) {
    return a.order() == b.order();
  }
  friend bool operator<(const OpenedProcessKey& a, const OpenedProcessKey& b) {
    return a.order() < b.order();
  }
};

// The claim key of a process instance; orders like OpenedProcessKey.
struct ProcessClaimKey {
  std::string path_key;
  std::uint64_t creation_time = 0;
  std::uint32_t process_id = 0;

  std::tuple<const std::uint32_t&, const std::uint64_t&, const std::string&> order() const {
    return std::tie(process_id, creation_time, path_key);
  }
  friend bool operator==(const ProcessClaimKey& a, const ProcessClaimKey& b) {
    return a.order() == b.order();
  }
  friend bool operator<(const ProcessClaimKey& a, const ProcessClaimKey& b) {
    return a.order() < b.order();
  }
};

// The normalized path with ASCII letters lower-cased.
std::string process_path_key(std::string_view executable_path);
ProcessClaimKey process_claim_key(const ProcessTarget& target);
ProcessClaimKey claim_key_of(const OpenedProcessKey& key);

struct OpenedProcessTarget {
  OpenedProcessKey key;
  std::unique_ptr<platform::ProcessHandle> handle;
};

enum class AccessProfile : std::uint8_t {
  PropertyWrite = 0,
  ThreadControl = 1,
  TokenQuery = 2,
  MemoryTrim = 3,
  Terminate = 4,
  JobAssignment = 5,
};

// What the open and the control modules reach the system through.
struct ControlContext {
  platform::Processes& processes;
  platform::ProcessControl& control;
  platform::PathResolver& paths;
  RecoveryClient& recovery;
  std::uint32_t own_process_id = 0;
};

ControlResult<OpenedProcessTarget> open_process_for_control(ControlContext& context,
                                                            const ProcessTarget& target,
                                                            bool allow_other_session,
                                                            AccessProfile profile);

// Whether the instance a target names has certainly ended: its id is gone (error 87) or now
// belongs to a process with another creation time. The open check also reports a request that
// names a running instance wrongly as exited; only this tells the two apart.
bool process_instance_gone(ControlContext& context, const ProcessTarget& target);

OpenedProcessKey build_opened_process_target(std::uint32_t process_id, std::string name,
                                             std::string executable_path,
                                             std::uint64_t creation_time,
                                             std::optional<std::uint32_t> session_id);

ProcessTarget process_target_from_opened(const OpenedProcessKey& key);

}  // namespace quellmark
