/*
 * Applies settings messages to the draft Settings and to the page's SettingsPageState. The store
 * overload of update_settings opens a draft edit and hands over to the draft overload, which picks
 * a handler by the message's type and passes the page-only ones to update_ui. Typed text runs
 * through ui.drafts, keyed by the two DraftField descriptions here, whose parsers decide what
 * counts as a value. An update check is claimed by begin_update_check and ends when update_ui
 * receives its UpdateCheckResult.
 */
#include "ui/pages/settings/state.h"

#include <algorithm>

#include "core/overloaded.h"
#include "core/text.h"
#include "settings/validation.h"
#include "ui/strings/strings.h"
#include "ui/widgets/field_drafts.h"

namespace quellmark {

namespace {

// Gives a reference into `settings`, so the caller's assignment writes the draft itself.
// CheckForUpdates breaks out to the last return, which leaves every path with a flag to refer to.
bool& flag_of(Settings& settings, SettingsFlag flag) {
  GeneralSettings& general = settings.general;
  switch (flag) {
    case SettingsFlag::Enabled:
      return general.enabled;
    case SettingsFlag::StartupWithWindows:
      return general.startup_with_windows;
    case SettingsFlag::StartMinimized:
      return general.start_minimized;
    case SettingsFlag::HideToTray:
      return general.hide_to_tray;
    case SettingsFlag::AllowCrossSessionProcessControl:
      return general.allow_cross_session_process_control;
    case SettingsFlag::ShowEnabledFeatureCountsInSidebar:
      return general.show_enabled_feature_counts_in_sidebar;
    case SettingsFlag::ShowFeatureStatusOnCards:
      return general.show_feature_status_on_cards;
    case SettingsFlag::ExposeAllPriorityValues:
      return settings.advanced.expose_all_priority_values;
    case SettingsFlag::ShowAdvancedControls:
      return settings.advanced.show_advanced_controls;
    case SettingsFlag::CheckForUpdates:
      break;
  }
  return general.check_for_updates;
}

// For colours that come from a picker or swatch and not from the text field. The field's typed
// text is forgotten because it no longer describes the colour now set.
void set_custom_color(SettingsPageState& ui, Settings& draft, std::uint32_t color) {
  draft.general.accent.custom_color = color;
  draft.general.accent.source = AccentSource::Custom;
  ui.drafts.forget(accent_color_field().key);
}

// Packs colour and source into one number, since a draft field holds a single value. Bit 32 lies
// above the 24 colour bits: custom 0xA7E957 becomes 0x100A7E957, while under another source it
// stays 0xA7E957.
std::uint64_t accent_value(const AccentSettings& accent) {
  return (accent.source == AccentSource::Custom ? kAccentCustomBit : 0) | accent.custom_color;
}

}  // namespace

std::optional<std::uint32_t> parse_accent_color_text(std::string_view text) {
  std::string_view digits = trim_unicode_white_space(text);
  if (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
  // Counted after the "#" is gone but before a "+" is dropped: "#A7E957" passes, "A7E95" does not,
  // and "+12345" gives 0x012345. It also makes front() below valid.
  if (digits.size() != 6) return std::nullopt;
  // The number reader takes a leading "+", so "+" and five digits read too.
  std::string_view number = digits;
  if (number.front() == '+') number.remove_prefix(1);
  if (number.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : number) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    // At most six digits get here, so the value stays within 0xFFFFFF and cannot overflow.
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return value;
}

// Built on the first call and kept for the program's life, so the reference stays valid.
const ui::DraftField& suppression_threshold_field() {
  static const ui::DraftField field{"settings.threshold.input",
                                    "settings.failure_suppression_threshold", 1, 100};
  return field;
}

// The parser adds kAccentCustomBit to each colour it reads, which puts typed values inside the
// field's range; "#000000" becomes exactly the lower bound.
const ui::DraftField& accent_color_field() {
  static const ui::DraftField field{
      "settings.color_field", "accent.custom_colors", kAccentCustomBit, kAccentCustomBit | 0xFFFFFF,
      [](std::string_view text) -> std::optional<std::uint64_t> {
        const auto color = parse_accent_color_text(text);
        if (!color) return std::nullopt;
        return kAccentCustomBit | *color;
      },
      "#RRGGBB"};
  return field;
}

// Uses the same field description as the editing handler, so both accept the same texts. The upper
// bound of 100 makes the narrowing cast lossless.
std::optional<std::uint8_t> parse_suppression_threshold_text(std::string_view text) {
  const auto value = ui::draft_value(suppression_threshold_field(), text);
  if (!value) return std::nullopt;
  return static_cast<std::uint8_t>(*value);
}

// The visitor has no catch-all handler, so a new message type fails to compile until it is given
// one here.
void update_settings(SettingsPageState& ui, Settings& draft, const SettingsMessage& message) {
  using M = SettingsMessage;
  AccentSettings& accent = draft.general.accent;
  std::visit(
      Overloaded{
          [&](const M::SetFlag& m) {
            // Written before the priorities are restricted. Only switching ExposeAllPriorityValues
            // off touches them; switching it on leaves them as they are.
            flag_of(draft, m.flag) = m.value;
            if (m.flag == SettingsFlag::ExposeAllPriorityValues && !m.value)
              restrict_priorities_to_basic_values(draft);
          },
          [&](const M::SetLanguage& m) {
            draft.general.language = m.language;
            // Takes effect as soon as the draft changes, so labels fetched afterwards are in the
            // new language.
            set_current_locale(locale_for(m.language));
          },
          [&](const M::SetAnimationMode& m) { draft.general.animation_mode = m.mode; },
          [&](const M::SetThemeMode& m) { draft.general.theme_mode = m.mode; },
          [&](const M::SetAccentSource& m) {
            accent.source = m.source;
            ui.accent_details_expanded = m.source == AccentSource::Custom;
          },
          [&](const M::AccentColorTextChanged& m) {
            // The current colour and source go in together as the value to fall back on. The
            // result is then split again: 0x100A7E957 gives colour 0xA7E957 and Custom, and a
            // value without the bit gives Windows.
            const std::uint64_t value =
                ui.drafts.edit(accent_color_field(), m.text, accent_value(accent));
            accent.custom_color = static_cast<std::uint32_t>(value & 0xFFFFFF);
            accent.source =
                (value & kAccentCustomBit) != 0 ? AccentSource::Custom : AccentSource::Windows;
          },
          [&](const M::PaletteColorPicked& m) {
            auto& palette = accent.custom_colors;
            // Looked up by colour, not by position. If the old colour is no longer in the palette,
            // nothing changes, the accent included.
            auto found = std::find(palette.begin(), palette.end(), m.old_color);
            if (found == palette.end()) return;
            *found = m.new_color;
            // The first of each colour stays, in order.
            std::vector<std::uint32_t> kept;
            // The new colour may already be in the palette: changing C to A in {A, B, C} gives {A,
            // B, A}, which is reduced to {A, B}.
            for (std::uint32_t c : palette)
              if (std::find(kept.begin(), kept.end(), c) == kept.end()) kept.push_back(c);
            palette = std::move(kept);
            // An accent that uses the edited entry follows it to the new colour.
            if (accent.source == AccentSource::Custom && accent.custom_color == m.old_color)
              set_custom_color(ui, draft, m.new_color);
          },
          [&](const M::SetAccentColor& m) { set_custom_color(ui, draft, m.color); },
          [&](const M::SaveAccentColorToPalette&) {
            // While the typed text is invalid, custom_color is not what the field shows, so there
            // is nothing fitting to save.
            if (ui.drafts.invalid(accent_color_field().key)) return;
            auto& palette = accent.custom_colors;
            // Removing the colour first keeps entries unique and makes a saved one the newest:
            // saving A into {A, B, C} gives {B, C, A}. It also means that saving a colour again in
            // a full palette pushes no other one out.
            palette.erase(std::remove(palette.begin(), palette.end(), accent.custom_color),
                          palette.end());
            // A full palette lets its oldest colour go, so the file stays one the reader takes.
            while (palette.size() >= kMaxCustomColors)
              palette.erase(palette.begin());
            palette.push_back(accent.custom_color);
          },
          [&](const M::RemovePaletteColor& m) {
            // An index past the end is ignored, since erasing there would be undefined behaviour.
            if (m.index < accent.custom_colors.size())
              accent.custom_colors.erase(accent.custom_colors.begin() +
                                         static_cast<std::ptrdiff_t>(m.index));
          },
          [&](const M::SuppressionThresholdChanged& m) {
            std::uint8_t& threshold = draft.advanced.execution_failure_suppression_threshold;
            threshold = static_cast<std::uint8_t>(
                ui.drafts.edit(suppression_threshold_field(), m.text, threshold));
          },
          [&](const M::SetUpdateChannel& m) {
            draft.general.update_channel = m.channel;
            // What is known about a release belongs to the channel just left. A check still
            // running keeps its running flag, and its result is recognised as stale by its
            // channel.
            ui.latest_version.reset();
            ui.release_url.reset();
            ui.update_error.reset();
            ui.update_notice_visible = false;
          },
          [&](const M::ToggleAccentDetails&) {
            update_ui(ui, draft.general.update_channel, message);
          },
          [&](const M::UpdateCheckResult&) {
            update_ui(ui, draft.general.update_channel, message);
          },
          [&](const M::DismissUpdateNotice&) {
            update_ui(ui, draft.general.update_channel, message);
          },
          // Reaching outside the page: the shell's.
          [](const M::PickAccentColor&) {},
          [](const M::EditPaletteColor&) {},
          [](const M::CheckForUpdates&) {},
          [](const M::StartupUpdateCheck&) {},
          [](const M::OpenLink&) {},
          [](const M::ExportSettings&) {},
          [](const M::ImportSettings&) {},
          [](const M::ColorPicked&) {},
          [](const M::SettingsFileChosen&) {},
      },
      message.value);
}

// Receives the channel by value and no draft, so it can change only the page's state.
void update_ui(SettingsPageState& ui, UpdateChannel current_channel,
               const SettingsMessage& message) {
  using M = SettingsMessage;
  if (std::holds_alternative<M::ToggleAccentDetails>(message.value)) {
    ui.accent_details_expanded = !ui.accent_details_expanded;
  } else if (std::holds_alternative<M::DismissUpdateNotice>(message.value)) {
    ui.update_notice_visible = false;
  } else if (const auto* checked = std::get_if<M::UpdateCheckResult>(&message.value)) {
    // Cleared before the stale result is dropped; otherwise begin_update_check would refuse each
    // later check.
    ui.update_check_running = false;
    // A result for a channel the user has since left is stale.
    if (checked->channel != current_channel || !checked->result) return;
    const Result<ReleaseInfo, std::string>& result = *checked->result;
    if (!result) {
      // A failed check leaves the version and link found earlier in place.
      ui.update_error = result.error();
      return;
    }
    ui.latest_version = result->latest_version;
    ui.release_url = result->release_link;
    ui.update_error.reset();
    // The notice needs both a release link and a check begun at startup; a successful manual check
    // hides it. The startup flag still describes this check, because no other can begin while one
    // runs.
    ui.update_notice_visible = result->release_link.has_value() && ui.update_check_at_startup;
  }
}

void update_settings(SettingsPageState& ui, SettingsStore& store, const SettingsMessage& message) {
  store.edit_draft([&](Settings& draft) { update_settings(ui, draft, message); });
}

// The caller must start the check when this returns true, since the running flag is cleared by the
// check's result. The last error goes at once, while the last version stays until a result
// replaces it.
bool begin_update_check(SettingsPageState& ui, bool startup) {
  if (ui.update_check_running) return false;
  ui.update_check_running = true;
  ui.update_check_at_startup = startup;
  ui.update_error.reset();
  return true;
}

bool has_invalid_ui_preference_draft(const SettingsPageState& ui) {
  return ui.drafts.any_invalid();
}

}  // namespace quellmark
