#pragma once

// What the shell asks of the Adaptive Engine page: the preset editor and the typed numbers.

#include "ui/page_face.h"
#include "ui/pages/adaptive_engine/state.h"

namespace quellmark {

struct AdaptiveEngineFace final : WritesOnlySettings<AdaptiveEnginePageState> {
  using Message = AdaptiveEngineMessage;
  bool editor_open(const State& page) const { return page.editor_open(); }
  std::optional<SaveBlock> save_blocker(const State& page) const;
  // The page afresh but for what it shows: its tab, its open sections, the side panel's view and
  // the preset the user applied last. The editor's own view goes with the editor.
  void drop_drafts(State& page) const;
  std::optional<toolkit::Element> editor_card(const State& page, const PageViewInputs& in) const;
  toolkit::Element view(const State& page, const PageViewInputs& in) const;
  // After every message while the page shows: what its view reads but must not work out itself.
  void refresh_caches(State& page, const SettingsStore& store, platform::SystemInfo* system) const {
    refresh_adaptive_engine_page(page, store, system);
  }
};

}  // namespace quellmark
