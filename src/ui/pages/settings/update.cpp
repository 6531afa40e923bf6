// The settings and About pages' update: draft edits (the language and the theme take effect at
// once), the colour picker, the update check, links and the settings files.

#include "core/overloaded.h"
#include "ui/pages/settings/state.h"
#include "ui/tasks/shell_jobs.h"
#include "ui/tasks/ui_query.h"
#include "ui/tasks/update_check_job.h"

namespace quellmark {

namespace {

using M = SettingsMessage;

// The channel is captured by value in both lambdas, so the result names the channel that was
// checked even if the draft's has changed meanwhile.
toolkit::Task update_check_task(const SettingsPageServices& services, UpdateChannel channel) {
  // Binding the client here makes the lambda refer to the client itself and not to `services`,
  // which need not live as long as the task. The client must outlive it.
  platform::HttpsClient& https = services.https;
  return spawn_mapped_query(
      services.threads, [&https, channel] { return check_for_update(https, channel); },
      [channel](Result<ReleaseInfo, std::string> result) {
        return SettingsMessage{M::UpdateCheckResult{
            channel, std::make_shared<const Result<ReleaseInfo, std::string>>(std::move(result))}};
      });
}

// `initial` does two jobs: the dialog starts from it, and it returns in the answer as
// edited_color, which for a palette edit names the entry to replace.
toolkit::Task color_picker_task(const SettingsPageServices& services,
                                std::vector<std::uint32_t> palette, void* owner,
                                std::uint32_t initial, bool palette_slot) {
  platform::ShellServices& shell = services.shell;
  return spawn_mapped_query(
      services.threads,
      [&shell, owner, initial, palette = std::move(palette)]() mutable {
        // The lambda owns its copy of the palette and gives it away here, which is why it is
        // mutable and meant to run once.
        return pick_color(shell, owner, initial, std::move(palette));
      },
      [palette_slot, initial](Result<std::optional<std::uint32_t>, std::string> result) {
        return SettingsMessage{M::ColorPicked{
            std::make_shared<const Result<std::optional<std::uint32_t>, std::string>>(
                std::move(result)),
            palette_slot, initial}};
      });
}

// A draft edit: the theme and the tray follow at once where it changes them.
PageOutcome edit_settings(SettingsPageState& ui, SettingsStore& store,
                          const SettingsMessage& message) {
  // Null for every message but SetFlag, hence the test before its flag is read.
  const auto* flag = std::get_if<M::SetFlag>(&message.value);
  const bool refresh_tray =
      std::holds_alternative<M::SetLanguage>(message.value) ||
      (flag != nullptr &&
       (flag->flag == SettingsFlag::StartMinimized || flag->flag == SettingsFlag::HideToTray ||
        flag->flag == SettingsFlag::ShowAdvancedControls));
  // Saving or removing a palette colour is not listed, because neither changes the accent in use.
  // PaletteColorPicked is, as the edited entry may be the current accent.
  const bool retheme = std::holds_alternative<M::SetThemeMode>(message.value) ||
                       std::holds_alternative<M::SetAccentSource>(message.value) ||
                       std::holds_alternative<M::AccentColorTextChanged>(message.value) ||
                       std::holds_alternative<M::PaletteColorPicked>(message.value) ||
                       std::holds_alternative<M::SetAccentColor>(message.value);
  // The requests below carry no values of their own, so the draft has to hold the new ones before
  // the outcome is returned.
  update_settings(ui, store, message);
  PageOutcome outcome;
  if (retheme) outcome.and_ask(shell_request::RebuildTheme{});
  if (refresh_tray) outcome.and_ask(shell_request::RefreshTray{});
  return outcome;
}

PageOutcome open_color_picker(SettingsPageState& ui, const SettingsStore& store,
                              const SettingsPageServices& services, bool palette_slot,
                              std::uint32_t palette_color) {
  // Without a window the flag stays clear, so a later attempt can still open the dialog.
  if (ui.color_picker_open || !services.window) return PageOutcome::none();
  const AccentSettings& accent = store.draft().general.accent;
  const std::uint32_t initial = palette_slot ? palette_color : accent.custom_color;
  // Set before the task is handed over, so a second click is refused even if the dialog has not
  // appeared yet. It stays set until ColorPicked arrives or is dropped.
  ui.color_picker_open = true;
  return PageOutcome::of(
      color_picker_task(services, accent.custom_colors, *services.window, initial, palette_slot));
}

// Claims the check first and builds the task only if that succeeds, so two checks never overlap.
// The channel is read from the draft at this moment.
PageOutcome check_for_updates(SettingsPageState& ui, const SettingsStore& store,
                              const SettingsPageServices& services, bool startup) {
  if (!begin_update_check(ui, startup)) return PageOutcome::none();
  return PageOutcome::of(update_check_task(services, store.draft().general.update_channel));
}

}  // namespace

// Clears the flag as the ColorPicked handler does, but applies no colour.
void settings_message_dropped(SettingsPageState& ui, const SettingsMessage& message) {
  if (std::holds_alternative<M::ColorPicked>(message.value)) ui.color_picker_open = false;
}

PageOutcome update_settings(SettingsPageState& ui, SettingsStore& store,
                            const SettingsMessage& message, const SettingsPageServices& services) {
  // Goes past the store's edit_draft, so toggling details or dismissing the notice does not count
  // as a draft edit.
  auto page_only = [&](const auto&) {
    update_ui(ui, store.draft().general.update_channel, message);
    return PageOutcome::none();
  };
  // Both helpers ignore their parameter and pass on the whole message, which lets one lambda serve
  // many message types.
  auto edit = [&](const auto&) { return edit_settings(ui, store, message); };
  return std::visit(
      Overloaded{
          [&](const M::ToggleAccentDetails& m) { return page_only(m); },
          [&](const M::UpdateCheckResult& m) { return page_only(m); },
          [&](const M::DismissUpdateNotice& m) { return page_only(m); },
          [&](const M::PickAccentColor&) {
            return open_color_picker(ui, store, services, false, 0);
          },
          [&](const M::EditPaletteColor& m) {
            return open_color_picker(ui, store, services, true, m.color);
          },
          [&](const M::ColorPicked& m) {
            // Cleared before any of the returns below, so the dialog can be opened again after a
            // failure or a cancel.
            ui.color_picker_open = false;
            if (!m.result) return PageOutcome::none();
            const auto& result = *m.result;
            // The answer is unwrapped in layers: no result at all, a failure to show as status, an
            // empty choice from a closed dialog, and finally the colour.
            if (!result) return PageOutcome::ask(shell_request::ShowStatus{result.error()});
            if (!*result) return PageOutcome::none();
            if (m.palette_slot) {
              // Sent through this function again as an ordinary edit, so a picked colour also asks
              // for the theme to be rebuilt. Editing 0xFFC857 into 0xE0A93A becomes
              // PaletteColorPicked{0xFFC857, 0xE0A93A}. The recursion ends after one step, as
              // neither follow-up message leads back here.
              return update_settings(ui, store, {M::PaletteColorPicked{m.edited_color, **result}},
                                     services);
            }
            return update_settings(ui, store, {M::SetAccentColor{**result}}, services);
          },
          [&](const M::CheckForUpdates&) { return check_for_updates(ui, store, services, false); },
          [&](const M::StartupUpdateCheck&) {
            return check_for_updates(ui, store, services, true);
          },
          [&](const M::OpenLink& m) {
            // Called directly and not as a task; a returned value is the failure text to show.
            if (auto failure = open_link(services.shell, m.url))
              return PageOutcome::ask(shell_request::ShowStatus{*failure});
            return PageOutcome::none();
          },
          [&](const M::ExportSettings&) {
            // True stands for export and false for import, the same sense as export_file in
            // SettingsFileChosen.
            return PageOutcome::ask(shell_request::ChooseSettingsFile{true});
          },
          [&](const M::ImportSettings&) {
            return PageOutcome::ask(shell_request::ChooseSettingsFile{false});
          },
          [&](const M::SettingsFileChosen& m) {
            if (!m.path) return PageOutcome::none();
            return PageOutcome::ask(shell_request::ImportOrExportSettings{*m.path, m.export_file});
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

}  // namespace quellmark
