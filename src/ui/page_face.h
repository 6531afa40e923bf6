#pragma once

// What the shell asks of every page beside its messages, so that Save, Discard, a profile change,
// the exit and the unsaved-changes bar treat all pages alike: what the page has open, whether
// something on it holds Save back and why, how its drafts go while its view stays, and what it
// writes itself, outside the settings, when the user saves or discards.

#include <concepts>
#include <memory>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "observation/processor_topology.h"
#include "observation/running_apps.h"
#include "platform/time_zone.h"
#include "platform/path_resolver.h"
#include "power/power_plan_records.h"
#include "recovery/power_plans.h"
#include "features/action_log.h"
#include "runtime/runtime_status.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "toolkit/widget.h"
#include "ui/page.h"

namespace quellmark {

// What the shell hands a page's views besides the page's own state.
struct PageViewInputs {
  // The edited profile's settings.
  const Settings& shown;
  std::span<const RunningApp> running_apps;
  platform::PathResolver& paths;
  const RuntimeStatus& status;
  std::span<const PowerPlanInfo> power_plans;
  // The logical processors the CPU allocation pages offer.
  std::span<const LogicalProcessor> processors;
  // The page shown, for a face that answers for several.
  Page page;
  // The working settings, whichever profile is edited.
  const Settings& draft;
  const PowerPlanStatus& power_plan_status;
  bool power_plans_loading = false;
  bool power_plans_loaded = false;
  std::span<const ActionLogEntry> action_log_entries;
  std::span<const std::string> non_interactive_app_paths;
  // The Windows power mode: 0 while unknown, else the reported mode plus 1.
  std::uint8_t windows_power_mode = 0;
  // The machine's own clock zone and path answers; none before the interface runs.
  const platform::LocalTimeZone* local_time = nullptr;
  platform::PathResolver* system_paths = nullptr;
  // A sized view is laid out after it is built, and again on a resize: it keeps the published
  // status and log it shows alive, and reads the settings and the running apps from what the
  // state holds, so that an update replacing them leaves it nothing gone to read.
  const SettingsStore* settings_store = nullptr;
  std::shared_ptr<const RuntimeStatus> status_kept;
  std::shared_ptr<const std::vector<ActionLogEntry>> action_log_kept;
  const std::vector<RunningApp>* running_apps_held = nullptr;
};

// Why Save waits for a page, and the line the status shows then.
struct SaveBlock {
  enum class Reason : std::uint8_t {
    EditorOpen,    // an editor holds a working copy
    InvalidDraft,  // a typed text is not a value yet
  };
  Reason reason = Reason::InvalidDraft;
  std::string message;
};

// A page's face: an object of the page's folder, with `State` the state it answers for.
//   editor_open: an editor or dialog of the page shows over the window; it hides the
//     unsaved-changes bar and the page's own dialogs.
//   save_blocker: what holds Save, a profile change and a relaunch back; none when nothing does.
//   drop_drafts: drafts, editors and draft lists go; open sections, the tab and (in the widget
//     tree) the scroll position stay.
//   writes_pending / write_pending / reload_pending: edits the page writes itself on Save (a
//     failure's text, none on success) and reads back on Discard.
//   view: the page's content in its own `Message`.
// A page with an editor also builds the editor's card with `editor_card(page, inputs)`, none
// while the editor is closed.
template <class Face>
concept PageFace = requires(const Face face, typename Face::State& page,
                            const typename Face::State& shown, const PageViewInputs& inputs) {
  typename Face::Message;
  { face.view(shown, inputs) } -> std::same_as<toolkit::Element>;
  { face.editor_open(shown) } -> std::same_as<bool>;
  { face.save_blocker(shown) } -> std::same_as<std::optional<SaveBlock>>;
  { face.drop_drafts(page) } -> std::same_as<void>;
  { face.writes_pending(shown) } -> std::same_as<bool>;
  { face.write_pending(page) } -> std::same_as<std::optional<std::string>>;
  { face.reload_pending(page) } -> std::same_as<void>;
};

// For a page all of whose edits wait in the settings.
template <class S>
struct WritesOnlySettings {
  using State = S;
  bool writes_pending(const State&) const { return false; }
  std::optional<std::string> write_pending(State&) const { return std::nullopt; }
  void reload_pending(State&) const {}
};

// For a page that shows no editor and keeps no drafts.
template <class S>
struct NothingToDrop : WritesOnlySettings<S> {
  bool editor_open(const S&) const { return false; }
  std::optional<SaveBlock> save_blocker(const S&) const { return std::nullopt; }
  void drop_drafts(S&) const {}
};

}  // namespace quellmark
