#pragma once

// Naming a process instance for a change, and opening it: the handle is proven to belong to that
// very instance, the instance may be touched at all, and the handle holds the rights the coming
// operation uses.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "control/attribute_calls.h"
#include "control/control_error.h"
#include "core/shared_text.h"
#include "observation/process_lists.h"
#include "observation/process_snapshot.h"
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

  // The numbers first: they tell most instances apart without reading a string.
  friend bool operator==(const ProcessTarget& a, const ProcessTarget& b) {
    return a.process_id == b.process_id && a.creation_time == b.creation_time &&
           a.name == b.name && a.executable_path == b.executable_path;
  }
};

// The handle-less identity under which the control modules file their changes. Ordering and
// equality use the process id, the creation time and the path key only.
struct OpenedProcessKey {
  std::string name;
  std::string executable_path;
  SharedText path_key;  // normalized, ASCII-lower-cased path
  std::optional<std::uint32_t> session_id;
  std::uint64_t creation_time = 0;
  std::uint32_t process_id = 0;

  std::tuple<const std::uint32_t&, const std::uint64_t&, const SharedText&> order() const {
    return std::tie(process_id, creation_time, path_key);
  }
  friend bool operator==(const OpenedProcessKey& a, const OpenedProcessKey& b) {
    return a.order() == b.order();
  }
  friend bool operator<(const OpenedProcessKey& a, const OpenedProcessKey& b) {
    return a.order() < b.order();
  }
};

// The claim key of a process instance; orders like OpenedProcessKey. Keys copied from one
// another share their path key and compare without reading it.
struct ProcessClaimKey {
  SharedText path_key;
  std::uint64_t creation_time = 0;
  std::uint32_t process_id = 0;

  std::tuple<const std::uint32_t&, const std::uint64_t&, const SharedText&> order() const {
    return std::tie(process_id, creation_time, path_key);
  }
  friend bool operator==(const ProcessClaimKey& a, const ProcessClaimKey& b) {
    return a.order() == b.order();
  }
  friend bool operator<(const ProcessClaimKey& a, const ProcessClaimKey& b) {
    return a.order() < b.order();
  }
};

// Orders OpenedProcessKey and ProcessClaimKey by their three fields, either against the other,
// so a map of one kind is searched with a key of the other without building one.
struct ProcessKeyLess {
  using is_transparent = void;
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    return a.order() < b.order();
  }
};

template <class A, class B>
bool same_process_key(const A& a, const B& b) {
  return a.order() == b.order();
}

// The normalized path with ASCII letters lower-cased.
SharedText process_path_key(std::string_view executable_path);
ProcessClaimKey process_claim_key(const ProcessTarget& target);
ProcessClaimKey claim_key_of(const OpenedProcessKey& key);

// A claim key whose path key lives elsewhere (in the key it was taken from): what a pass gathers
// of the keys it wants, compact so that sorting and walking them stays in one array.
struct ClaimKeyView {
  std::uint32_t process_id = 0;
  std::uint64_t creation_time = 0;
  std::string_view path_key;

  std::tuple<const std::uint32_t&, const std::uint64_t&, const std::string_view&> order() const {
    return std::tie(process_id, creation_time, path_key);
  }
};

inline ClaimKeyView claim_key_view(const ProcessClaimKey& key) {
  return {key.process_id, key.creation_time, key.path_key};
}

// The process instances a pass still wants, as a release looks them up: a std::set, or the keys
// a pass gathered for one call, sorted and unique (sort_claim_keys). The keys gathered cost one
// allocation for the call instead of one or two per process. What the view refers to must
// outlive it.
class ClaimKeySet {
 public:
  ClaimKeySet() = default;
  ClaimKeySet(const std::set<ProcessClaimKey>& keys) : set_(&keys) {}  // NOLINT: implicit
  explicit ClaimKeySet(std::span<const ClaimKeyView> sorted) : sorted_(sorted) {}

  bool contains(const ProcessClaimKey& key) const;
  bool contains(const OpenedProcessKey& key) const;

  // Answers probes made in ascending key order by walking forward: a release that visits its
  // map in order makes one pass over the wanted keys. A probe out of order is searched.
  class OrderedProbe {
   public:
    explicit OrderedProbe(const ClaimKeySet& set) : set_(set) {}
    // The probed keys must outlive the probe.
    template <class Key>
    bool contains(const Key& key) {
      const ClaimKeyView probe{key.process_id, key.creation_time, key.path_key};
      if (set_.set_ || (probed_ && ProcessKeyLess{}(probe, last_))) return set_.contains(key);
      probed_ = true;
      last_ = probe;
      const auto& sorted = set_.sorted_;
      while (next_ < sorted.size() && ProcessKeyLess{}(sorted[next_], probe))
        ++next_;
      return next_ < sorted.size() && same_process_key(sorted[next_], probe);
    }

   private:
    const ClaimKeySet& set_;
    std::size_t next_ = 0;
    bool probed_ = false;
    ClaimKeyView last_;
  };

 private:
  const std::set<ProcessClaimKey>* set_ = nullptr;
  std::span<const ClaimKeyView> sorted_;
};

// Sorts gathered keys and drops repeats, for ClaimKeySet.
void sort_claim_keys(std::vector<ClaimKeyView>& keys);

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

// What this cycle already read of the instance a target names, from the snapshot row the target
// was made of (its path too was read this cycle, for that row's process id, between the row's
// creation-time read and the open). An open given it still proves that its handle is that
// instance by the creation time, takes the path the cycle read as the instance's image path,
// and does not ask Windows again for the session (when it is only recorded) or for what the
// marks say. Only a pass's apply in the same cycle passes one; restores, commands and other
// threads read everything afresh.
struct HeldProcessHandle;
struct ObservedInstance {
  std::optional<std::uint32_t> session_id;
  KnownProcessMarks marks;
  // The target's name was found to be the file name of its path for this instance already.
  bool name_checked = false;
  // Where the cycle keeps a handle of this instance for its applies; null: none is kept.
  HeldProcessHandle* held = nullptr;

  friend bool operator==(const ObservedInstance&, const ObservedInstance&) = default;
};

ObservedInstance observed_instance(const ProcessSnapshotEntry& row);

// The handle an apply of a cycle opened and proved for an instance (kept with the access it was
// opened with), which later applies of that instance in the same cycle use instead of opening
// the process again. A handle names its process object for as long as it is open, so what the
// open proved stays true of it. Only the handles of instances that more than one apply opened in
// the cycle before are kept (most instances have one apply, whose handle closes at once);
// whoever keeps them calls end_cycle when the cycle ends.
struct HeldProcessHandle {
  std::unique_ptr<platform::ProcessHandle> handle;
  std::uint32_t access = 0;
  std::uint32_t process_id = 0;
  std::uint64_t creation_time = 0;
  std::uint8_t opens = 0;  // this cycle's opens that could have shared one handle
  bool lent = false;       // the held handle served a later apply this cycle
  bool keep = false;       // the first proved handle of this cycle is kept

  // Closes the handle and decides whether the next cycle keeps one.
  void end_cycle() {
    keep = (handle && lent) || opens > 1;
    handle.reset();
    opens = 0;
    lent = false;
  }
};

// A process handle an open hands out: owned, or lent by a HeldProcessHandle.
class ProcessHandleRef {
 public:
  ProcessHandleRef() = default;
  explicit ProcessHandleRef(std::unique_ptr<platform::ProcessHandle> owned)
      : owned_(std::move(owned)), handle_(owned_.get()) {}
  explicit ProcessHandleRef(platform::ProcessHandle& lent) : handle_(&lent) {}

  platform::ProcessHandle& operator*() const { return *handle_; }
  platform::ProcessHandle* operator->() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  // The handle when it is owned; null when it is lent.
  std::unique_ptr<platform::ProcessHandle> take_owned() {
    if (owned_) handle_ = nullptr;
    return std::move(owned_);
  }

 private:
  std::unique_ptr<platform::ProcessHandle> owned_;
  platform::ProcessHandle* handle_ = nullptr;
};

ControlResult<OpenedProcessTarget> open_process_for_control(
    ControlContext& context, const ProcessTarget& target, bool allow_other_session,
    AccessProfile profile, const ObservedInstance* observed = nullptr);

// The open's checks without the key: for the appliers, which file their records under a key
// they already have. Given an observed instance with a place for a held handle, the handle is
// lent from there: the first such open of the cycle leaves its handle there, later ones take it
// (for the same access) without an open.
struct VerifiedProcess {
  ProcessHandleRef handle;
  std::optional<std::uint32_t> session_id;
};
ControlResult<VerifiedProcess> open_verified_process(ControlContext& context,
                                                     const ProcessTarget& target,
                                                     bool allow_other_session,
                                                     AccessProfile profile,
                                                     const ObservedInstance* observed = nullptr);

// The key under which an open of `target` files its changes.
OpenedProcessKey opened_key_of(const ProcessTarget& target, std::optional<std::uint32_t> session_id);
// The same written into `key`, whose strings keep their room; `path_key`, when given, is the
// target's path key already made (shared, not made again).
void fill_opened_key(OpenedProcessKey& key, const ProcessTarget& target,
                     std::optional<std::uint32_t> session_id, const SharedText* path_key = nullptr);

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
