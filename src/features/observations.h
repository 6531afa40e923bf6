#pragma once

// What one automation cycle sees of the machine. Each kind of observation is gathered on first
// demand and at most once per record; every later demand in the cycle gets the same answer,
// failures included, so a cycle that needs nothing pays for nothing.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/result.h"
#include "features/instance_facts.h"
#include "platform/audio_sessions.h"
#include "observation/process_lookup.h"
#include "observation/process_snapshot.h"
#include "platform/processes.h"
#include "platform/windows_query.h"

namespace quellmark {

using ForegroundProcess = ProcessDescription;

// The foreground process and its running descendants: pid to the creation time of that very
// instance.
using ForegroundProcessTree = std::map<std::uint32_t, std::uint64_t>;

inline constexpr std::string_view kVisibleWindowsUnavailable = "Visible windows are unavailable.";

struct ObservationProviders {
  std::function<Result<std::vector<ProcessSnapshotEntry>>()> process_list;
  std::function<std::optional<std::uint32_t>()> foreground_process_id;
  // None when the enumeration failed.
  std::function<std::optional<ProcessIdSet>()> visible_windows;
  std::function<ProcessIdSet()> top_level_windows;
  std::function<std::optional<ForegroundProcess>(std::uint32_t pid)> describe_process;
  std::function<void(std::vector<ProcessSnapshotEntry>&)> fill_details;
  // The processes with an active audio session; none when unknown (or no provider).
  std::function<std::optional<ProcessIdSet>()> audio_sessions;
};

// The providers over the system observation layer; both references must outlive the result.
ObservationProviders system_observation_providers(platform::Processes& processes,
                                                  platform::WindowQueries& windows,
                                                  platform::AudioSessions* audio = nullptr);

class RuntimeObservations {
 public:
  using SharedRows = std::shared_ptr<const std::vector<ProcessSnapshotEntry>>;
  using SharedIds = std::shared_ptr<const ProcessIdSet>;

  // `facts`, when given, is the runner's table of instance facts: it takes each new process list
  // and is lent to the passes of the cycle.
  explicit RuntimeObservations(ObservationProviders providers, InstanceFacts* facts = nullptr);
  // The handles the cycle's applies held in the facts close with the cycle.
  ~RuntimeObservations();
  RuntimeObservations(const RuntimeObservations&) = delete;
  RuntimeObservations& operator=(const RuntimeObservations&) = delete;

  Result<SharedRows> observe_process_list();
  // The same rows with every row's details read; a row whose pid changed owner between the
  // snapshot and the read keeps its snapshot identity and has unknown details.
  Result<SharedRows> observe_process_list_with_details();
  std::optional<std::uint32_t> observe_foreground_process_id();
  Result<SharedIds> observe_visible_windows();
  SharedIds observe_top_level_windows();
  std::optional<ForegroundProcess> observe_foreground_process();
  // Computed from the first rows given; later calls return the same tree whatever they pass.
  std::shared_ptr<const ForegroundProcessTree> foreground_process_tree(
      const std::vector<ProcessSnapshotEntry>& rows);
  // Null when the audio sessions cannot be read.
  SharedIds observe_audio_sessions();
  // The runner's instance facts, refreshed with this cycle's process list once it is taken;
  // null where no runner lends them.
  InstanceFacts* instance_facts() { return facts_; }

 private:
  // Not collected, collected, or failed with its text.
  template <class T>
  using FallibleCell = std::variant<std::monostate, std::shared_ptr<T>, std::string>;

  void collect_process_list();

  ObservationProviders providers_;
  InstanceFacts* facts_ = nullptr;
  // The rows stay mutable here so the details can be completed in place when nobody else holds
  // them; callers only ever see them as const.
  FallibleCell<std::vector<ProcessSnapshotEntry>> process_list_;
  std::optional<std::optional<std::uint32_t>> foreground_pid_;
  FallibleCell<const ProcessIdSet> visible_windows_;
  SharedIds top_level_windows_;
  std::optional<std::optional<ForegroundProcess>> foreground_process_;
  bool details_filled_ = false;
  std::shared_ptr<const ForegroundProcessTree> tree_;
  std::optional<SharedIds> audio_;
};

}  // namespace quellmark
