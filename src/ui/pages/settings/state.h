#pragma once

// The settings and About pages' message, their part of the interface state, and how each
// message changes the draft settings and that state.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "backend/update_checker.h"
#include "core/result.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "toolkit/widget.h"
#include "ui/page.h"
#include "ui/widgets/field_drafts.h"

namespace quellmark {

// The boolean setting a SetFlag message writes.
enum class SettingsFlag : std::uint8_t {
  Enabled = 0,
  StartupWithWindows = 1,
  StartMinimized = 2,
  HideToTray = 3,
  AllowCrossSessionProcessControl = 4,
  ShowEnabledFeatureCountsInSidebar = 5,
  ShowFeatureStatusOnCards = 6,
  ExposeAllPriorityValues = 7,
  ShowAdvancedControls = 8,
  CheckForUpdates = 9,
};

struct SettingsMessage {
  struct SetFlag {
    SettingsFlag flag = SettingsFlag::Enabled;
    bool value = false;
  };
  struct SetLanguage {
    Language language = Language::English;
  };
  struct SetAnimationMode {
    AnimationMode mode = AnimationMode::System;
  };
  struct SetThemeMode {
    ThemeMode mode = ThemeMode::System;
  };
  struct SetAccentSource {
    AccentSource source = AccentSource::Windows;
  };
  struct AccentColorTextChanged {
    std::string text;
  };
  struct ToggleAccentDetails {};
  struct PickAccentColor {};
  // The palette entry to change.
  struct EditPaletteColor {
    std::uint32_t color = 0;
  };
  struct PaletteColorPicked {
    std::uint32_t old_color = 0;
    std::uint32_t new_color = 0;
  };
  struct SetAccentColor {
    std::uint32_t color = 0;
  };
  struct SaveAccentColorToPalette {};
  struct RemovePaletteColor {
    std::size_t index = 0;
  };
  struct SuppressionThresholdChanged {
    std::string text;
  };
  struct SetUpdateChannel {
    UpdateChannel channel = UpdateChannel::PreRelease;
  };
  struct CheckForUpdates {};
  struct StartupUpdateCheck {};
  // With the channel the check ran for.
  struct UpdateCheckResult {
    UpdateChannel channel = UpdateChannel::PreRelease;
    std::shared_ptr<const Result<ReleaseInfo, std::string>> result;
  };
  struct OpenLink {
    std::string url;
  };
  struct ExportSettings {};
  struct ImportSettings {};
  struct DismissUpdateNotice {};
  std::variant<SetFlag, SetLanguage, SetAnimationMode, SetThemeMode, SetAccentSource,
               AccentColorTextChanged, ToggleAccentDetails, PickAccentColor, EditPaletteColor,
               PaletteColorPicked, SetAccentColor, SaveAccentColorToPalette, RemovePaletteColor,
               SuppressionThresholdChanged, SetUpdateChannel, CheckForUpdates, StartupUpdateCheck,
               UpdateCheckResult, OpenLink, ExportSettings, ImportSettings, DismissUpdateNotice>
      value;
};

struct SettingsUiState {
  // The custom colour's and the failure threshold's texts as typed (accent_color_field,
  // suppression_threshold_field).
  ui::FieldDrafts drafts;
  std::optional<std::string> latest_version;
  std::optional<std::string> release_url;
  std::optional<std::string> update_error;
  bool accent_details_expanded = false;
  bool update_check_running = false;
  bool update_check_at_startup = false;
  bool update_notice_visible = false;
};

// The custom colour field's text as a colour: trimmed, one leading "#" removed, six characters
// that read as a hexadecimal number.
std::optional<std::uint32_t> parse_accent_color_text(std::string_view text);
// The failure threshold field's text: a decimal number from 1 to 100, an optional leading "+".
std::optional<std::uint8_t> parse_suppression_threshold_text(std::string_view text);

// The failure threshold's field: 1..100.
const ui::DraftField& suppression_threshold_field();
// The custom colour's field. Its value is the colour with the source beside it (kAccentCustomBit
// for custom): a colour typed makes the source custom, so a text that stops being one gives
// back both the colour and the source the user had before typing.
const ui::DraftField& accent_color_field();
inline constexpr std::uint64_t kAccentCustomBit = std::uint64_t{1} << 32;

// Applies the draft's edits to the draft and the state, and the page's own changes through
// update_ui; the messages that reach outside the page (the pickers, the check, links and files)
// change nothing here.
void update_settings(SettingsUiState& ui, Settings& draft, const SettingsMessage& message);
// The accent details' toggle, the update notice's dismissal and a check's result; nothing for
// the others.
void update_ui(SettingsUiState& ui, UpdateChannel current_channel, const SettingsMessage& message);
// Counts one draft edit, applies the message and brings the battery profile's shared sections
// in line.
void apply_settings_message(SettingsStore& store, const SettingsMessage& message,
                            SettingsUiState& ui);
// False, changing nothing, while a check runs.
bool begin_update_check(SettingsUiState& ui, bool startup);
bool has_invalid_ui_preference_draft(const SettingsUiState& ui);

// Pages 28, 29, 30 and 33 over the main profile's working settings; any other page is empty.
toolkit::Element settings_page_view(const SettingsUiState& ui, Page page, const Settings& settings);

}  // namespace quellmark
