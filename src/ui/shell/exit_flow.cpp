// Saving, discarding, switching the edited profile, and the exit: the prompt, the shutdown job
// and the end of the application.

#include "core/diagnostics_log.h"
#include "settings/settings_compare.h"
#include "ui/app/app_theme.h"
#include "ui/strings/strings.h"
#include "ui/tasks/shutdown_worker.h"
#include "ui/app/page_list.h"
#include "ui/app/update_parts.h"

namespace quellmark {

using toolkit::Task;

namespace {

constexpr const char* kExitRequestedLine = "Exit requested; restoring managed state.";

void set_locale_from(const Settings& settings) {
  set_current_locale(locale_for(settings.general.language));
}

}  // namespace

namespace {

// The first page's reason to hold Save back: an editor holding a working copy comes before any
// typed text.
std::optional<SaveBlock> first_save_block(const AppState& state) {
  std::optional<SaveBlock> editor;
  std::optional<SaveBlock> draft;
  // Once an editor is found, the calls for the remaining pages return at once. With an invalid
  // draft on the first page and an open editor on the third, the draft is kept aside and the
  // editor's block is returned.
  for_each_page(state, [&](const auto& face, const auto& page) {
    if (editor) return;
    std::optional<SaveBlock> block = face.save_blocker(page);
    if (!block) return;
    if (block->reason == SaveBlock::Reason::EditorOpen) {
      editor = std::move(block);
    } else if (!draft) {
      draft = std::move(block);
    }
  });
  return editor ? editor : draft;
}

// Asks the pages directly rather than through first_save_block, whose single answer would hide an
// invalid draft behind an open editor.
bool page_holds_back(const AppState& state, SaveBlock::Reason reason) {
  return any_page(state, [&](const auto& face, const auto& page) {
    const std::optional<SaveBlock> block = face.save_blocker(page);
    return block && block->reason == reason;
  });
}

}  // namespace

bool editor_holds_changes(const AppState& state) {
  return page_holds_back(state, SaveBlock::Reason::EditorOpen);
}

bool has_invalid_page_draft(const AppState& state) {
  return page_holds_back(state, SaveBlock::Reason::InvalidDraft);
}

bool page_writes_pending(const AppState& state) {
  return any_page(state,
                  [](const auto& face, const auto& page) { return face.writes_pending(page); });
}

// Settings, page writes and unfinished input all count: an open editor over otherwise unchanged
// settings is enough.
bool has_unsaved_changes(const AppState& state) {
  return !settings_eq(state.settings.draft(), state.settings.persisted()) ||
         page_writes_pending(state) || first_save_block(state).has_value();
}

namespace {

// What the pages write themselves, outside the settings; the first failure's text.
std::optional<std::string> write_page_edits(AppState& state) {
  // Pages after the first failure are skipped, while those already written stay written.
  std::optional<std::string> failure;
  for_each_page(state, [&](const auto& face, auto& page) {
    if (failure) return;
    failure = face.write_pending(page);
  });
  return failure;
}

void reload_page_edits(AppState& state) {
  for_each_page(state, [](const auto& face, auto& page) { face.reload_pending(page); });
}

}  // namespace

// Drafts, editors and draft lists go; a page keeps its open sections, its tab and, in the widget
// tree, where it is scrolled to.
void clear_page_drafts(AppState& state) {
  for_each_page(state, [](const auto& face, auto& page) { face.drop_drafts(page); });
  // The theme follows the settings draft, so callers must bring the draft to its final state
  // first.
  state.theme = build_app_theme(state.settings.draft().general, state.services->appearance);
}

void publish_runtime_config(AppState& state) {
  const PublishedSettings published = state.settings.publish_settings_snapshot();
  quellmark::publish_runtime_config(*state.runtime, published);
  setup_tray_window(state);
}

// The block check comes first, so a held-back save writes nothing. A page failure returns before
// the drafts are cleared, which keeps the user's input for another attempt. Each early return also
// leaves exit_pending as it was, so a failed save keeps the exit prompt open with the reason in
// it.
Task save(AppState& state) {
  if (std::optional<SaveBlock> block = first_save_block(state)) {
    state.status = std::move(block->message);
    return Task::none();
  }
  auto saved = state.settings.save_settings_draft();
  if (!saved) {
    state.status = settings_store_error_to_string(saved.error());
    return Task::none();
  }
  // The settings are saved whatever the registration said.
  if (!*saved) state.status = saved->error().message;
  publish_runtime_config(state);
  if (std::optional<std::string> failure = write_page_edits(state)) {
    state.status = std::move(*failure);
    return Task::none();
  }
  clear_page_drafts(state);
  // A save chosen in the exit prompt goes on to the shutdown.
  if (state.exit_pending) return request_exit(state);
  return Task::none();
}

void discard(AppState& state) {
  // The draft is reset first: the theme and the locale below are both taken from it.
  state.settings.discard_settings_draft();
  reload_page_edits(state);
  clear_page_drafts(state);
  set_locale_from(state.settings.draft());
  publish_runtime_config(state);
  state.exit_pending = false;
}

void select_profile(AppState& state, PowerProfile profile) {
  // Only a page's block stops the switch; changed settings or pending page writes alone do not.
  if (first_save_block(state)) {
    state.status = translate_or_key("unsaved.message");
    return;
  }
  state.profile = profile;
  state.settings.set_edited_profile(profile);
  clear_page_drafts(state);
}

Task exit_requested_message(AppState& state) {
  // A repeated request keeps the status, so the reason a save failed is not wiped from an open
  // prompt.
  if (!state.exit_pending) state.status.clear();
  state.exit_pending = true;
  return restore_main_window(state);
}

void cancel_exit(AppState& state) {
  state.exit_pending = false;
  state.status.clear();
}

Task exit_without_saving(AppState& state) {
  state.settings.discard_settings_draft();
  reload_page_edits(state);
  return request_exit(state);
}

// Callers save or discard beforehand; nothing here looks at unsaved changes. The shutdown runs as
// a job, and its result comes back as ShutdownFinished, carrying the failure text if there is one.
Task request_exit(AppState& state) {
  write_diagnostics_line(log_level::info, kExitRequestedLine);
  state.exiting = true;
  state.exit_pending = true;
  state.status.clear();
  return spawn_mapped_query(
      state.services->threads,
      [runtime = state.runtime, recovery = state.recovery]() mutable {
        // The closure is mutable so that its own copies of the runtime and the recovery can be
        // moved into the worker.
        return shutdown_worker(std::move(runtime), std::move(recovery));
      },
      [](std::optional<std::string> failure) {
        return AppMessage(msg::ShutdownFinished{std::move(failure)});
      });
}

Task shutdown_finished(AppState& state, std::optional<std::string> failure) {
  // A failed shutdown is logged, but the application still ends.
  if (failure) write_diagnostics_line(log_level::error, *failure);
  return finish_exit(state);
}

Task finish_exit(AppState& state) {
  tray_active().store(false);
  state.tray_icon.reset();
  set_tray_wake_callback(nullptr);
  return toolkit::exit_application();
}

}  // namespace quellmark
