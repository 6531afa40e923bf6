#pragma once

// What the shell asks of every page beside its messages, so that Save, Discard, a profile change,
// the exit and the unsaved-changes bar treat all pages alike: what the page has open, whether
// something on it holds Save back and why, how its drafts go while its view stays, and what it
// writes itself, outside the settings, when the user saves or discards.

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "observation/processor_topology.h"
#include "observation/running_apps.h"
#include "platform/path_resolver.h"
#include "recovery/power_plans.h"
#include "runtime/runtime_status.h"
#include "settings/settings.h"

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
// A page with an editor also names its `Message` and builds the editor's card with
// `editor_card(page, inputs)`, none while the editor is closed.
template <class Face>
concept PageFace = requires(const Face face, typename Face::State& page,
                            const typename Face::State& shown) {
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
