// The settings and About pages' messages: draft edits (the language and the theme take effect at
// once), the colour picker, the update check, links, the settings files and the relaunch as
// administrator.

#include "ui/tasks/update_check_job.h"
#include "ui/app/app_theme.h"
#include "ui/strings/strings.h"
#include "ui/tasks/shell_jobs.h"
#include "ui/tasks/ui_query.h"
#include "ui/app/update_parts.h"

namespace quellmark {

using toolkit::Task;

namespace {

Task spawn_update_check_query(AppState& state, UpdateChannel channel) {
  platform::HttpsClient& https = state.services->https;
  return spawn_mapped_query(
      state.services->threads, [&https, channel] { return check_for_update(https, channel); },
      [channel](Result<ReleaseInfo, std::string> result) {
        SettingsMessage message = SettingsMessage::of(SettingsMessage::Kind::UpdateCheckResult);
        message.channel = channel;
        message.result = std::make_shared<const Result<ReleaseInfo, std::string>>(std::move(result));
        return AppMessage(msg::Settings{std::move(message)});
      });
}

Task spawn_color_picker_query(AppState& state, std::vector<std::uint32_t> palette, void* owner,
                              std::uint32_t initial, bool palette_slot) {
  platform::ShellServices& shell = state.services->shell;
  return spawn_mapped_query(
      state.services->threads,
      [&shell, owner, initial, palette = std::move(palette)]() mutable {
        return pick_color(shell, owner, initial, std::move(palette));
      },
      [palette_slot, initial](Result<std::optional<std::uint32_t>, std::string> result) {
        return AppMessage(msg::ColorPicked{
            std::make_shared<const Result<std::optional<std::uint32_t>, std::string>>(
                std::move(result)),
            palette_slot, initial});
      });
}

}  // namespace

Task handle_settings(AppState& state, SettingsMessage message) {
  using Kind = SettingsMessage::Kind;
  switch (message.kind) {
    case Kind::ToggleAccentDetails:
    case Kind::UpdateCheckResult:
    case Kind::DismissUpdateNotice:
      update_ui(state.settings_ui, state.settings.draft().general.update_channel, message);
      return Task::none();
    case Kind::PickAccentColor:
    case Kind::EditPaletteColor: {
      if (state.color_picker_open || !state.window_handle) return Task::none();
      const AccentSettings& accent = state.settings.draft().general.accent;
      const bool palette_slot = message.kind == Kind::EditPaletteColor;
      const std::uint32_t initial = palette_slot ? message.color : accent.custom_color;
      state.color_picker_open = true;
      return spawn_color_picker_query(state, accent.custom_colors, *state.window_handle, initial,
                                      palette_slot);
    }
    case Kind::CheckForUpdates:
    case Kind::StartupUpdateCheck:
      if (!begin_update_check(state.settings_ui, message.kind == Kind::StartupUpdateCheck))
        return Task::none();
      return spawn_update_check_query(state, state.settings.draft().general.update_channel);
    case Kind::OpenLink:
      if (auto failure = open_link(state.services->shell, message.text)) state.status = *failure;
      return Task::none();
    case Kind::ExportSettings:
      return dispatch(state, msg::OpenSettingsFileDialog{true});
    case Kind::ImportSettings:
      return dispatch(state, msg::OpenSettingsFileDialog{false});
    default:
      break;
  }
  const bool refresh_tray =
      message.kind == Kind::SetLanguage ||
      (message.kind == Kind::SetFlag &&
       (message.flag == SettingsFlag::StartMinimized || message.flag == SettingsFlag::HideToTray ||
        message.flag == SettingsFlag::ShowAdvancedControls));
  apply_settings_message(state.settings, message, state.settings_ui);
  switch (message.kind) {
    case Kind::SetThemeMode:
    case Kind::SetAccentSource:
    case Kind::AccentColorTextChanged:
    case Kind::PaletteColorPicked:
    case Kind::SetAccentColor:
      state.theme = build_app_theme(state.settings.draft().general, state.services->appearance);
      break;
    default:
      break;
  }
  if (refresh_tray) setup_tray_window(state);
  return Task::none();
}

Task handle_color_picked(AppState& state, msg::ColorPicked picked) {
  state.color_picker_open = false;
  if (!picked.result) return Task::none();
  const auto& result = *picked.result;
  if (!result) {
    state.status = result.error();
    return Task::none();
  }
  if (!*result) return Task::none();
  SettingsMessage message;
  if (picked.palette_slot) {
    message.kind = SettingsMessage::Kind::PaletteColorPicked;
    message.color = picked.edited_color;
    message.new_color = **result;
  } else {
    message.kind = SettingsMessage::Kind::SetAccentColor;
    message.color = **result;
  }
  return handle_settings(state, std::move(message));
}

Task relaunch_as_admin(AppState& state) {
  // The elevated copy waits for this instance to end: an exit that could still be cancelled, or a
  // prompt about unsaved changes nobody answers, would leave it waiting.
  if (has_unsaved_changes(state)) {
    state.status = translate_or_key("unsaved.message");
    return Task::none();
  }
  if (!state.services->self.relaunch_elevated("--quellmark-elevated-relaunch")) return Task::none();
  return request_exit(state);
}

}  // namespace quellmark
