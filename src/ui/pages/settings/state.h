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
#include "platform/https_client.h"
#include "platform/shell.h"
#include "platform/thread.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "toolkit/widget.h"
#include "ui/page.h"
#include "ui/page_outcome.h"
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
  // The colour dialog's answer: none when it was closed. `palette_slot` for a palette entry's
  // edit, which replaces `edited_color`.
  struct ColorPicked {
    std::shared_ptr<const Result<std::optional<std::uint32_t>, std::string>> result;
    bool palette_slot = false;
    std::uint32_t edited_color = 0;
  };
  // The settings file dialog's answer; none when it was closed.
  struct SettingsFileChosen {
    std::optional<std::string> path;
    bool export_file = false;
  };
  std::variant<SetFlag, SetLanguage, SetAnimationMode, SetThemeMode, SetAccentSource,
               AccentColorTextChanged, ToggleAccentDetails, PickAccentColor, EditPaletteColor,
               PaletteColorPicked, SetAccentColor, SaveAccentColorToPalette, RemovePaletteColor,
               SuppressionThresholdChanged, SetUpdateChannel, CheckForUpdates, StartupUpdateCheck,
               UpdateCheckResult, OpenLink, ExportSettings, ImportSettings, DismissUpdateNotice,
               ColorPicked, SettingsFileChosen>
      value;
};

struct SettingsPageState {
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
  // The colour dialog is open; a second one is not opened.
  bool color_picker_open = false;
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
void update_settings(SettingsPageState& ui, Settings& draft, const SettingsMessage& message);
// The accent details' toggle, the update notice's dismissal and a check's result; nothing for
// the others.
void update_ui(SettingsPageState& ui, UpdateChannel current_channel,
               const SettingsMessage& message);
// Counts one draft edit, applies the message and brings the battery profile's shared sections
// in line.
void update_settings(SettingsPageState& ui, SettingsStore& store, const SettingsMessage& message);
// False, changing nothing, while a check runs.
bool begin_update_check(SettingsPageState& ui, bool startup);

// What the pages' jobs run on: the update check, the colour dialog (over the main window, none
// before it exists) and the links.
struct SettingsPageServices {
  platform::ThreadStarter& threads;
  platform::HttpsClient& https;
  platform::ShellServices& shell;
  std::optional<void*> window;
};
// The pages' update: draft edits (the language, the theme and the tray settings ask the shell to
// follow at once), the colour dialog, the update check, links and the settings files.
PageOutcome update_settings(SettingsPageState& ui, SettingsStore& store,
                            const SettingsMessage& message, const SettingsPageServices& services);
bool has_invalid_ui_preference_draft(const SettingsPageState& ui);
// A message the shell drops unhandled while the program exits: the colour dialog's answer still
// closes the dialog, so the page never waits on one that is gone.
void settings_message_dropped(SettingsPageState& ui, const SettingsMessage& message);

// Pages 28, 29, 30 and 33 over the main profile's working settings; any other page is empty.
// The update notice's container, which the shell lays over the whole window.
inline constexpr const char* kUpdateNoticeId = "update_notice";

toolkit::Element settings_page_view(const SettingsPageState& ui, Page page,
                                    const Settings& settings);

}  // namespace quellmark
