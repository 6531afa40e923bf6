#pragma once

// The main window's frame: sidebar, header, page content and side panel, with the update notice,
// the unsaved-changes bar and the editor modals over them. The decisions are free functions so
// tests can check them without drawing.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/power_source.h"
#include "toolkit/text.h"
#include "toolkit/widget.h"
#include "ui/app/app_message.h"
#include "ui/app/app_state.h"
#include "ui/page_face.h"
#include "ui/pages/shared/feature_switch.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/frame_rule.h"

namespace quellmark {

// Widths derived from the window's width on every view pass.
struct FrameSizes {
  bool wide = false;
  float gutter = 12;
  float sidebar = 240;     // expanded
  float side_panel = 240;  // expanded
  friend bool operator==(const FrameSizes&, const FrameSizes&) = default;
};
inline constexpr float kCollapsedColumn = 56;
inline constexpr float kPageMaxWidth = 1040;
// Between the sidebar, the main column and the side panel's column.
inline constexpr float kFrameGap = 8;
// Each side of an expanded side panel's content, inside its column.
inline constexpr float kSidePanelInset = 6;

FrameSizes frame_sizes(float window_width);

// How wide the page content is in a window `window_width` wide: what the sidebar (its strip when
// collapsed), the side panel's column (`side_panel_column_width`), their 8 px gaps and the
// gutters leave, at most `kPageMaxWidth`. The window opens with both sidebar and panel expanded.
float page_column_width(float window_width, bool sidebar_collapsed, float side_panel_column);

// A control's message, as the application's one message type.
inline ui::MessageFn send_app(AppMessage message) { return ui::send(std::move(message)); }

// --- Sidebar

// How many of a group's pages are feature pages switched on in the profile settings.
int enabled_feature_count(Page group, const Settings& profile);

// Container ids the tests and the window flow find the sidebar's parts by.
std::string nav_entry_id(Page page);
inline constexpr const char* kSidebarSearchId = "sidebar.search";
inline constexpr const char* kSidebarClearId = "sidebar.clear";
inline constexpr const char* kSidebarToggleId = "sidebar.toggle";
inline constexpr const char* kSidebarId = "sidebar";

toolkit::Element sidebar_view(const AppState& state, const FrameSizes& sizes);

// --- Header

// The introduction's keys, then the feature keys, of a page.
std::vector<std::string> intro_keys(Page page);
std::span<const std::string_view> FEATURE_INFO_KEYS(Page page);
// The translated paragraphs joined by blank lines; empty for a page without information.
std::string feature_info_text(Page page);
bool has_power_source_switch(Page page);

// The label widths the header's fit rule adds up.
float breadcrumb_width(std::span<const Page> path, toolkit::TextMeasurer& measurer);
float feature_info_button_width(toolkit::TextMeasurer& measurer);

struct HeaderFitInput {
  float window_width = 0;
  FrameSizes sizes;
  bool sidebar_collapsed = false;
  // 0 without a side panel.
  float side_panel_width = 0;
  float title_width = 0;
  float button_width = 0;  // 0 without the button
  friend bool operator==(const HeaderFitInput&, const HeaderFitInput&) = default;
};
// Whether the title and the information button share one line.
bool header_fits_one_line(const HeaderFitInput& input);
float side_panel_column_width(bool has_panel, bool collapsed, const FrameSizes& sizes);

// Where the machine draws its power: plugged in, on battery, or unknown.
std::optional<PowerProfile> present_power_source(std::optional<platform::AcLine> ac_line);

inline constexpr const char* kFeatureInfoPanelId = "header.feature_info";
inline constexpr const char* kPowerSourceSwitchId = "header.power_source";
inline constexpr const char* kUnsavedBarId = "unsaved_bar";
inline constexpr const char* kEditorModalId = "editor_modal";
std::string breadcrumb_id(std::size_t index);

// --- Unsaved-changes bar: the first test that holds decides.
enum class UnsavedReason : std::uint8_t {
  None,
  SettingsDiffer,
  TuningPending,
  EditorOpen,
  InvalidDraft
};
UnsavedReason unsaved_bar_reason(const AppState& state);
// Made by the update after each message, so views never compare whole settings.
void refresh_unsaved_flag(AppState& state);
// What the current page's view reads but must not work out itself, brought up to date after each
// message: the Adaptive Engine page's recognised preset and processor list.
void refresh_page_caches(AppState& state);

// The page whose editor is open now, when it is the current page.
bool current_page_editor_open(const AppState& state);

// --- Side panel

enum class SidePanelKind : std::uint8_t {
  None,
  PageOwned,  // the page brings its own panel
  Status,
  StatusAndCreate,
  StatusAndTrimNow,
};
SidePanelKind side_panel_kind(Page page);

// The button under the status panel on pages 8, 23 and 26: its label and what it sends; no
// message while it is disabled.
struct SidePanelAction {
  std::string label_key;
  std::optional<AppMessage> message;
};
std::optional<SidePanelAction> side_panel_action(const AppState& state, Page page);

std::optional<toolkit::Element> side_panel_view(const AppState& state, Page page,
                                                platform::PowerSource& power);

// --- Router

// What the pages' views and cards read beside their own state, for this view pass.
PageViewInputs page_view_inputs(const AppState& state);

toolkit::Element page_content_view(const AppState& state);

// A page's own dialog, laid over the whole window as the editors are, and what a press on its
// backdrop sends.
struct PageDialog {
  toolkit::Element card;
  AppMessage on_backdrop_press;
};
std::optional<PageDialog> page_dialog_view(const AppState& state);

// `card` centred over `base` under the dialogs' backdrop, which dims the window and takes every
// press; nothing of `base` (its tips and menus) is drawn over it.
toolkit::Element modal_layers(toolkit::Element base, toolkit::Element card,
                              std::optional<AppMessage> on_backdrop_press = std::nullopt);

// The Windows power mode the tuning page names: 0 while unknown, else the reported mode plus 1.
std::uint8_t windows_power_mode_index(const AppState& state);

// --- The whole window

// The power source read once per pass and handed to everything that asks for it.
class PowerSourceReading final : public platform::PowerSource {
 public:
  explicit PowerSourceReading(std::optional<platform::AcLine> line) : line_(line), read_(true) {}
  // Asks `source` (may be null) on the first call only: most pages never show the power source,
  // and under Wine one reading costs a dozen file system calls, once for every view.
  explicit PowerSourceReading(platform::PowerSource* source) : source_(source) {}
  std::optional<platform::AcLine> ac_line() override {
    if (!read_) {
      read_ = true;
      if (source_ != nullptr) line_ = source_->ac_line();
    }
    return line_;
  }

 private:
  platform::PowerSource* source_ = nullptr;
  std::optional<platform::AcLine> line_;
  bool read_ = false;
};

toolkit::Element app_view(const AppState& state, float width);

}  // namespace quellmark
