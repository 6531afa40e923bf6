// The settings and About pages' messages: draft edits (the language and the theme take effect at
// once), the colour picker, the update check, links, the settings files and the relaunch as
// administrator.

#include "core/overloaded.h"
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
        return AppMessage(msg::Settings{{SettingsMessage::UpdateCheckResult{
            channel,
            std::make_shared<const Result<ReleaseInfo, std::string>>(std::move(result))}}});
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

// A draft edit: the theme and the tray follow at once where it changes them.
Task edit_settings(AppState& state, const SettingsMessage& message) {
  using M = SettingsMessage;
  const auto* flag = std::get_if<M::SetFlag>(&message.value);
  const bool refresh_tray =
      std::holds_alternative<M::SetLanguage>(message.value) ||
      (flag != nullptr &&
       (flag->flag == SettingsFlag::StartMinimized || flag->flag == SettingsFlag::HideToTray ||
        flag->flag == SettingsFlag::ShowAdvancedControls));
  const bool retheme = std::holds_alternative<M::SetThemeMode>(message.value) ||
                       std::holds_alternative<M::SetAccentSource>(message.value) ||
                       std::holds_alternative<M::AccentColorTextChanged>(message.value) ||
                       std::holds_alternative<M::PaletteColorPicked>(message.value) ||
                       std::holds_alternative<M::SetAccentColor>(message.value);
  apply_settings_message(state.settings, message, state.settings_ui);
  if (retheme)
    state.theme = build_app_theme(state.settings.draft().general, state.services->appearance);
  if (refresh_tray) setup_tray_window(state);
  return Task::none();
}

Task open_color_picker(AppState& state, bool palette_slot, std::uint32_t palette_color) {
  if (state.color_picker_open || !state.window_handle) return Task::none();
  const AccentSettings& accent = state.settings.draft().general.accent;
  const std::uint32_t initial = palette_slot ? palette_color : accent.custom_color;
  state.color_picker_open = true;
  return spawn_color_picker_query(state, accent.custom_colors, *state.window_handle, initial,
                                  palette_slot);
}

Task check_for_updates(AppState& state, bool startup) {
  if (!begin_update_check(state.settings_ui, startup)) return Task::none();
  return spawn_update_check_query(state, state.settings.draft().general.update_channel);
}

}  // namespace

Task handle_settings(AppState& state, SettingsMessage message) {
  using M = SettingsMessage;
  auto page_only = [&](const auto&) {
    update_ui(state.settings_ui, state.settings.draft().general.update_channel, message);
    return Task::none();
  };
  auto edit = [&](const auto&) { return edit_settings(state, message); };
  return std::visit(
      Overloaded{
          [&](const M::ToggleAccentDetails& m) { return page_only(m); },
          [&](const M::UpdateCheckResult& m) { return page_only(m); },
          [&](const M::DismissUpdateNotice& m) { return page_only(m); },
          [&](const M::PickAccentColor&) { return open_color_picker(state, false, 0); },
          [&](const M::EditPaletteColor& m) { return open_color_picker(state, true, m.color); },
          [&](const M::CheckForUpdates&) { return check_for_updates(state, false); },
          [&](const M::StartupUpdateCheck&) { return check_for_updates(state, true); },
          [&](const M::OpenLink& m) {
            if (auto failure = open_link(state.services->shell, m.url)) state.status = *failure;
            return Task::none();
          },
          [&](const M::ExportSettings&) {
            return dispatch(state, msg::OpenSettingsFileDialog{true});
          },
          [&](const M::ImportSettings&) {
            return dispatch(state, msg::OpenSettingsFileDialog{false});
          },
          [&](const M::SetFlag& m) { return edit(m); },
          [&](const M::SetLanguage& m) { return edit(m); },
          [&](const M::SetAnimationMode& m) { return edit(m); },
          [&](const M::SetThemeMode& m) { return edit(m); },
          [&](const M::SetAccentSource& m) { return edit(m); },
          [&](const M::AccentColorTextChanged& m) { return edit(m); },
          [&](const M::PaletteColorPicked& m) { return edit(m); },
          [&](const M::SetAccentColor& m) { return edit(m); },
          [&](const M::SaveAccentColorToPalette& m) { return edit(m); },
          [&](const M::RemovePaletteColor& m) { return edit(m); },
          [&](const M::SuppressionThresholdChanged& m) { return edit(m); },
          [&](const M::SetUpdateChannel& m) { return edit(m); },
      },
      message.value);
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
  if (picked.palette_slot)
    return handle_settings(state, {SettingsMessage::PaletteColorPicked{picked.edited_color, **result}});
  return handle_settings(state, {SettingsMessage::SetAccentColor{**result}});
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
