// The file dialogs and what the update does with the chosen path: settings export and import,
// the action log's CSV export, and an executable for a page's rule.

#include "backend/file_dialog.h"
#include "platform/files.h"
#include "settings/settings_file.h"
#include "ui/pages/action_log/state.h"
#include "ui/strings/strings.h"
#include "ui/app/update_parts.h"

namespace quellmark {

using toolkit::Task;

namespace {

constexpr const char* kFileDialogThreadName = "quellmark-file-dialog";

// The offset is asked for the same moment as the time, so the two agree even around a clock
// change.
std::string today(const AppState& state) {
  const WallTime now = state.services->clock.wall_now();
  return local_date_text(now, state.services->local_time.utc_offset(now));
}

platform::FileDialogRequest request_of(const AppState& state, const FileDialogSpec& preset) {
  platform::FileDialogRequest request;
  request.kind = preset.kind;
  request.title = translate_or_key(preset.title_key);
  request.filter_name = translate_or_key(preset.filter_key);
  request.extensions = preset.extensions;
  if (preset.starts_in_settings_directory) request.directory = settings_directory(state.services->self);
  request.file_name = preset.file_name;
  if (state.window_handle) request.parent = *state.window_handle;
  return request;
}

// The dialog runs on a thread of its own; its answer comes back as `to_message` of the path.
template <class M>
Task show_dialog(AppState& state, const FileDialogSpec& preset, M to_message) {
  // The request is built before the thread starts, so the dialog's thread never reads the
  // application state. It does hold a reference to the shell services, which must outlive it.
  platform::ShellServices& shell = state.services->shell;
  return toolkit::perform_on_thread(
             state.services->threads, kFileDialogThreadName, 0,
             [&shell, request = request_of(state, preset)] { return shell.show_file_dialog(request); })
      .template map<Result<std::optional<std::string>, std::string>>(
          [to_message = std::move(to_message)](Result<std::optional<std::string>, std::string> r) {
            // A dialog that could not open counts as closed.
            return to_message(r ? std::move(r).value() : std::optional<std::string>());
          });
}

}  // namespace

// An open editor or an invalid field holds back both directions; after an import,
// clear_page_drafts would drop that input. Ordinary unsaved settings do not hold the dialog back.
Task open_settings_file_dialog(AppState& state, bool export_file) {
  if (editor_holds_changes(state) || has_invalid_page_draft(state)) {
    state.status = translate_or_key("unsaved.message");
    return Task::none();
  }
  const FileDialogSpec preset =
      export_file ? settings_export_dialog(today(state)) : settings_import_dialog();
  return show_dialog(state, preset, [export_file](std::optional<std::string> path) {
    return AppMessage(
        msg::Settings{{SettingsMessage::SettingsFileChosen{std::move(path), export_file}}});
  });
}

void settings_file_chosen(AppState& state, std::optional<std::string> path, bool export_file) {
  // No path means the dialog was closed or could not open.
  if (!path) return;
  if (export_file) {
    // The draft is exported, so settings not yet saved are in the file.
    if (auto written = state.settings.persistence().export_settings_file(*path,
                                                                           state.settings.draft());
        !written) {
      state.status = written.error().message;
    }
    return;
  }
  // The outer result fails the import as a whole; the inner one carries an error that is shown
  // while the import still takes effect.
  auto imported = state.settings.import_settings(*path);
  if (!imported) {
    state.status = settings_store_error_to_string(imported.error());
    return;
  }
  // Runs after the import, so that the theme is rebuilt from the draft as the import left it; the
  // locale below is read from it too.
  clear_page_drafts(state);
  if (!*imported) state.status = imported->error().message;
  set_current_locale(locale_for(state.settings.draft().general.language));
  publish_runtime_config(state);
}

Task choose_action_log_export_path(AppState& state) {
  return show_dialog(
      state, action_log_export_dialog(today(state)), [](std::optional<std::string> path) {
        return AppMessage(msg::ActionLog{{ActionLogMessage::ExportPathChosen{std::move(path)}}});
      });
}

void action_log_export_path_chosen(AppState& state, std::optional<std::string> path) {
  if (!path) return;
  // The entries are those of the snapshot held when the dialog answers, not when it was opened;
  // the pointer must not be null.
  const std::string csv =
      export_action_log_csv(*state.snapshot.action_log_entries, state.services->local_time);
  if (auto written = platform::write_file_atomically(*path, csv); !written) {
    // Names and values pair up by position.
    state.status = fill_placeholders(translate_or_key("status.action_log_export_failed"),
                                     {"path", "error"}, {*path, written.error().message});
  }
}

Task pick_executable_task(AppState& state, Page page) {
  // Profile and page are fixed when the dialog opens, so changing either while it is open does not
  // send the executable elsewhere.
  const PowerProfile profile = state.profile;
  return show_dialog(state, executable_dialog(), [profile, page](std::optional<std::string> path) {
    // A file without the .exe extension is treated like a cancelled dialog: "tool.txt" arrives as
    // no path.
    if (path && !has_exe_extension(*path)) path.reset();
    return AppMessage(msg::ExecutablePicked{std::move(path), profile, page});
  });
}

}  // namespace quellmark
