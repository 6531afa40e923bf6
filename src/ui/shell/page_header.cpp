// The page header over the content: the breadcrumb title, the feature information button and
// panel, and the power source switch.

#include <array>
#include <limits>

#include "toolkit/lazy.h"
#include "toolkit/scrollable.h"
#include "toolkit/tooltip.h"
#include "toolkit/widgets.h"
#include "ui/shell/frame.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/page_nav.h"
#include "ui/widgets/styles.h"

namespace quellmark {

using namespace toolkit;

namespace {

// intro_keys turns a row into `count` keys numbered from 1: {ByActivity, "by_activity", 2} gives
// by_activity.intro_1 and by_activity.intro_2.
struct IntroRow {
  Page page;
  std::string_view prefix;
  // Has to match the numbered strings that exist for the prefix: a lower count drops the last
  // paragraphs, a higher one asks for keys without a text.
  int count;
};

// A prefix need not echo its page: QuellmarkBehaviour uses "settings". A page without a row has no
// introduction but can still get text from FEATURE_INFO_KEYS, as AdvancedPowerPlanTuning does.
constexpr IntroRow kIntros[] = {
    {Page::ByActivity, "by_activity", 2},
    {Page::ByCpuLoad, "by_cpu_load", 2},
    {Page::ProcessPriority, "process_priority", 2},
    {Page::ThreadPriority, "thread_priority", 2},
    {Page::DynamicPriorityBoost, "dynamic_priority_boost", 2},
    {Page::CpuLimiter, "cpu_limiter", 5},
    {Page::CpuSetsSoft, "cpu_sets_soft", 2},
    {Page::AdaptiveEngine, "adaptive_engine", 3},
    {Page::BackgroundEfficiency, "background_efficiency", 3},
    {Page::AppSuspension, "app_suspension", 3},
    {Page::ByRunningApp, "by_running_app", 3},
    {Page::IoPriority, "io_priority", 2},
    {Page::GpuPriority, "gpu_priority", 3},
    {Page::MemoryPriority, "memory_priority", 2},
    {Page::MemoryTrim, "memory_trim", 3},
    {Page::ProcessorAffinityHard, "processor_affinity_hard", 2},
    {Page::ByForeground, "by_foreground", 2},
    {Page::ByTime, "by_time", 2},
    {Page::QuellmarkBehaviour, "settings", 2},
    {Page::TimerResolution, "timer_resolution", 2},
};

// This array and the ones below have static storage, so the spans FEATURE_INFO_KEYS returns over
// them stay valid after the call.
constexpr std::string_view kPowerPlanKeys[] = {"common.power_plan_priority",
                                               "common.power_plan_pause_priority"};
constexpr std::string_view kTuningKeys[] = {"processor_power.help"};
constexpr std::string_view kProcessPriorityKeys[] = {"process_priority.exclusions_help"};
constexpr std::string_view kThreadPriorityKeys[] = {"thread_priority.exclusions_help"};
constexpr std::string_view kBoostKeys[] = {"dynamic_priority_boost.exclusions_help"};
constexpr std::string_view kCpuSetsKeys[] = {"cpu_allocation.rules_help", "cpu_sets_soft.warning"};
constexpr std::string_view kSuspensionKeys[] = {"app_suspension.suspendable_help"};
constexpr std::string_view kIoKeys[] = {"io_priority.exclusions_help"};
constexpr std::string_view kGpuKeys[] = {"gpu_priority.exclusions_help"};
constexpr std::string_view kMemoryKeys[] = {"memory_priority.exclusions_help"};
constexpr std::string_view kAffinityKeys[] = {"cpu_allocation.rules_help",
                                              "processor_affinity_hard.warning"};
constexpr std::string_view kTimerKeys[] = {"timer_resolution.warning"};
constexpr std::string_view kSeparationKeys[] = {"settings.win32_priority_separation_warning"};

// Used both to draw the titles in breadcrumbs and to measure them in breadcrumb_width, so a change
// here reaches the fit rule too.
constexpr TextStyle crumb_style() { return TextStyle{"Segoe UI", 600, 28, 1.3f * 28}; }
// Used for measuring only; info_button sets its label's size 13 itself. Change both together, or
// the fit rule works with a width that is not the drawn one.
constexpr TextStyle info_label_style() { return TextStyle{"", 400, 13, 1.3f * 13}; }

// An infinite width limit and no wrapping give the text's natural width on one line, however
// narrow the window is.
float label_width(TextMeasurer& measurer, std::string_view text, const TextStyle& style) {
  return measurer.measure(text, style, std::numeric_limits<float>::infinity(), TextWrap::None)
      .width;
}

Element breadcrumbs(const std::vector<Page>& path) {
  std::vector<Element> crumbs;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const TextStyle style = crumb_style();
    Element label = Text(ui::nav_label(path[i]))
                        .size(style.size)
                        .line_height(style.line_height)
                        .family(style.family)
                        .weight(style.weight);
    // Every crumb but the last is a button leading to its own level; the last stays plain text. In
    // a path of three, crumbs 0 and 1 can be pressed.
    if (i + 1 < path.size()) {
      label = ui::AnimatedButton(std::move(label))
                  .padding(0)
                  .on_press(send_app(msg::NavigateTo{path[i]}))
                  .into_element();
    }
    Row crumb;
    // The chevron is part of the crumb it precedes, so when the row wraps it moves to the next
    // line together with its label.
    if (i > 0) crumb.add(ui::ui_icon("icons/chevron-right.svg"));
    crumb.add(std::move(label));
    crumbs.push_back(ui::MotionLayer::visibility(
        Container(std::move(crumb).spacing(10).align_items(Alignment::Center))
            .id(WidgetId{breadcrumb_id(i)})
            .padding(Padding{0, 0, 0, i > 0 ? 10.0f : 0.0f}),
        true));
  }
  return Container(WrappingRow(std::move(crumbs)).line_spacing(8));
}

Element info_button(bool open) {
  Row row(elements(ui::ui_icon("icons/info.svg"),
                   Text(translate_or_key("common.feature_info")).size(13).line_height(1.3f * 13)));
  ui::AnimatedButton button(std::move(row).spacing(6).align_items(Alignment::Center));
  std::move(button).padding(5, 10).on_press(send_app(msg::ToggleFeatureInfo{}));
  // The setters act on the named `button` in place, which is why their result can be dropped and
  // this look added only while the panel is open.
  if (open) std::move(button).style(ui::selected_button_style);
  return Container(std::move(button).into_element()).id(WidgetId{"header.info_button"});
}

// Shows two independent facts: the accent look marks the profile being edited, the lit dot marks
// where the machine draws its power now. On battery while editing the plugged-in profile, one
// button has the accent and the other the lit dot.
Element power_source_switch(PowerProfile edited, std::optional<PowerProfile> present) {
  Row items;
  for (PowerProfile profile : {PowerProfile::PluggedIn, PowerProfile::OnBattery}) {
    // An empty `present` equals neither profile, so both dots stay unlit while the source is
    // unknown.
    const bool lit = present == profile;
    Element dot = Container(Space(Length::shrink(), Length::shrink()))
                      .width(Length::fixed(6))
                      .height(Length::fixed(6))
                      .themed([lit](const Theme& t) { return ui::power_chip_style(t, lit); });
    Row row(elements(
        Text(translate_or_key(profile == PowerProfile::PluggedIn ? "power_source.plugged_in"
                                                                 : "power_source.on_battery"))
            .size(14),
        std::move(dot)));
    ui::AnimatedButton button(std::move(row).spacing(4).align_items(Alignment::Center));
    std::move(button)
        .height(Length::fixed(32))
        .padding(6, 10)
        .on_press(send_app(msg::SelectProfile{profile}));
    if (profile == edited) std::move(button).style(ui::accent_button_style);
    items.add(std::move(button).into_element());
  }
  return Container(std::move(items).spacing(4))
      .id(WidgetId{kPowerSourceSwitchId})
      .padding(Padding::all(4))
      .themed(ui::panel_style);
}

// The caller adds the panel whenever the page has information, open or not; `open` only goes to
// the motion layer as its visibility.
Element info_panel(const std::string& text, bool open) {
  // Sends the same toggle as the information button. It closes the panel because it is pressed
  // while the panel is open.
  Element close = ui::AnimatedButton(ui::ui_icon("icons/x.svg"))
                      .padding(4)
                      .on_press(send_app(msg::ToggleFeatureInfo{}))
                      .into_element();
  close = Tooltip(std::move(close), Text(translate_or_key("common.close")).line_height(1.3f * 14),
                  TooltipPosition::Left)
              .style([](const Theme&) { return ContainerStyle{}; });
  // Only the text scrolls once the panel reaches its 160 px limit; the icon and the close button
  // are siblings in the row and stay in view.
  Element body = Scrollable(Text(text).line_height(1.3f * 14).width(Length::fill()))
                     .scrollbar(10, 10, 0)
                     .width(Length::fill())
                     .height(Length::shrink());
  Element row = Row(elements(ui::ui_icon("icons/info.svg"), std::move(body), std::move(close)))
                    .spacing(12)
                    .width(Length::fill());
  return ui::MotionLayer::visibility(Container(std::move(row))
                                         .id(WidgetId{kFeatureInfoPanelId})
                                         .width(Length::fill())
                                         .max_height(160)
                                         .padding(Padding::all(12))
                                         .themed(ui::panel_style),
                                     open);
}

}  // namespace

std::string breadcrumb_id(std::size_t index) { return "header.crumb." + std::to_string(index); }

std::vector<std::string> intro_keys(Page page) {
  std::vector<std::string> keys;
  for (const IntroRow& row : kIntros) {
    if (row.page != page) continue;
    for (int i = 1; i <= row.count; ++i)
      keys.push_back(std::string(row.prefix) + ".intro_" + std::to_string(i));
  }
  return keys;
}

std::span<const std::string_view> FEATURE_INFO_KEYS(Page page) {
  // There is no default label, so a compiler that checks enum switches can point out a new page
  // not listed here. Pages that break out get an empty span.
  switch (page) {
    case Page::ByActivity:
    case Page::ByCpuLoad:
    case Page::ByRunningApp:
    case Page::ByForeground:
    case Page::ByTime:
      return kPowerPlanKeys;
    case Page::AdvancedPowerPlanTuning:
      return kTuningKeys;
    case Page::ProcessPriority:
      return kProcessPriorityKeys;
    case Page::ThreadPriority:
      return kThreadPriorityKeys;
    case Page::DynamicPriorityBoost:
      return kBoostKeys;
    case Page::CpuSetsSoft:
      return kCpuSetsKeys;
    case Page::AppSuspension:
      return kSuspensionKeys;
    case Page::IoPriority:
      return kIoKeys;
    case Page::GpuPriority:
      return kGpuKeys;
    case Page::MemoryPriority:
      return kMemoryKeys;
    case Page::ProcessorAffinityHard:
      return kAffinityKeys;
    case Page::TimerResolution:
      return kTimerKeys;
    case Page::Win32PrioritySeparation:
      return kSeparationKeys;
    case Page::Home:
    case Page::PowerPlanControl:
    case Page::QuellmarkFeatures:
    case Page::CpuControl:
    case Page::PriorityControl:
    case Page::Settings:
    case Page::Advanced:
    case Page::CpuLimiter:
    case Page::ProcessList:
    case Page::AdaptiveEngine:
    case Page::BackgroundEfficiency:
    case Page::MemoryTrim:
    case Page::ActionLog:
    case Page::QuellmarkBehaviour:
    case Page::LanguageAndAppearance:
    case Page::ExperimentalFeatures:
    case Page::About:
      break;
  }
  return {};
}

// An empty result is the signal header_block uses to leave out both the information button and the
// panel. For CpuSetsSoft the text has four paragraphs: two of introduction, then the rules help
// and the warning.
std::string feature_info_text(Page page) {
  std::string text;
  auto append = [&text](std::string_view key) {
    // The separator goes in front of a paragraph and only after earlier text, so the result
    // neither starts nor ends with a blank line of its own.
    if (!text.empty()) text += "\n\n";
    text += translate_or_key(key);
  };
  for (const std::string& key : intro_keys(page))
    append(key);
  for (std::string_view key : FEATURE_INFO_KEYS(page))
    append(key);
  return text;
}

// The answer also decides the header's layout in header_block and which inputs header_view fills
// in.
bool has_power_source_switch(Page page) { return is_feature_page(page); }

float breadcrumb_width(std::span<const Page> path, TextMeasurer& measurer) {
  float width = 0;
  // Each crumb after the first adds 38 for what stands before its label, including the 10 of
  // padding and 10 of spacing set in breadcrumbs. Labels of 100 and 150 give 100 + 150 + 38 = 288.
  // Keep it in step with breadcrumbs.
  for (std::size_t i = 0; i < path.size(); ++i)
    width += label_width(measurer, ui::nav_label(path[i]), crumb_style()) + (i > 0 ? 38.0f : 0.0f);
  return width;
}

// The constants cover what the button has around its label, such as the icon, spacing and padding;
// adjust them when info_button changes.
float feature_info_button_width(TextMeasurer& measurer) {
  return label_width(measurer, translate_or_key("common.feature_info"), info_label_style()) + 18 +
         36;
}

float side_panel_column_width(bool has_panel, bool collapsed, const FrameSizes& sizes) {
  // Tested before the collapsed state, so a page without a panel reserves nothing even if the
  // panel was left collapsed.
  if (!has_panel) return 0;
  return collapsed ? kCollapsedColumn : sizes.side_panel;
}

bool header_fits_one_line(const HeaderFitInput& in) {
  const float sidebar = in.sidebar_collapsed ? kCollapsedColumn : in.sizes.sidebar;
  // A 1000 px window with a 240 px sidebar, no side panel and 12 px gutters leaves 1000 - 240 - 0
  // - 24 - 8 = 728.
  const float available = in.window_width - sidebar - in.side_panel_width - 2 * in.sizes.gutter - 8;
  // The 10 is the spacing header_block puts between title and controls, counted even without a
  // button. A title of 600 and a button of 110 need 720 and fit in 728; an exact match fits as
  // well.
  const float needed = in.title_width + in.button_width + 10;
  return needed <= available;
}

// A missing reading and a line state other than Offline or Online both end as an empty result,
// meaning unknown.
std::optional<PowerProfile> present_power_source(std::optional<platform::AcLine> ac_line) {
  if (ac_line == platform::AcLine::Offline) return PowerProfile::OnBattery;
  if (ac_line == platform::AcLine::Online) return PowerProfile::PluggedIn;
  return std::nullopt;
}

namespace {

// All the header shows: it is built and fitted again only when one of these changed.
struct HeaderInputs {
  // header_block never reads it. It is here so that a language change makes the inputs differ and
  // the translated texts are built again.
  std::string locale;
  Page page = Page::Home;
  std::vector<Page> path;
  bool info_open = false;
  // Read only on the pages with the power source switch.
  PowerProfile edited = PowerProfile::PluggedIn;
  std::optional<PowerProfile> present;
  // Only where the title and the button share a line by the fit rule.
  HeaderFitInput fit;
  // Every field takes part, so anything header_block starts to read must become a field here;
  // otherwise the header keeps showing the old value.
  friend bool operator==(const HeaderInputs&, const HeaderInputs&) = default;
};

// Depends on `in` alone, apart from the translations that `in.locale` stands for, because Lazy
// runs it again only when the inputs differ.
Element header_block(const HeaderInputs& in) {
  const std::string info = feature_info_text(in.page);
  const bool has_info = !info.empty();
  const std::vector<Page>& path = in.path;

  Element header = Space(Length::shrink(), Length::shrink());
  // With the switch, the title always has its own line above the controls, so nothing needs
  // measuring. Without it, the fit rule chooses between one line and two.
  if (has_power_source_switch(in.page)) {
    Row controls;
    if (has_info) controls.add(info_button(in.info_open));
    Row line(elements(power_source_switch(in.edited, in.present),
                      Space::with_width(Length::fill()),
                      std::move(controls).spacing(10).align_items(Alignment::Center)));
    header =
        Column(
            elements(
                breadcrumbs(path),
                std::move(line).spacing(10).width(Length::fill()).align_items(Alignment::Center)))
            .spacing(8)
            .width(Length::fill());
  } else {
    const bool open = in.info_open;
    // Measured at layout, with the window's cached measurer.
    header = Responsive([fit = in.fit, path, has_info, open](Size,
                                                              TextMeasurer& measurer) mutable
                        -> Element {
               // Fills in the lambda's own copy of the fit, hence `mutable`. The widths in
               // HeaderInputs stay 0 and do not affect the comparison.
               fit.title_width = breadcrumb_width(path, measurer);
               fit.button_width = has_info ? feature_info_button_width(measurer) : 0;
               Row controls;
               if (has_info) controls.add(info_button(open));
               Element controls_row = std::move(controls).spacing(10).align_items(Alignment::Center);
               if (header_fits_one_line(fit)) {
                 return Row(elements(breadcrumbs(path), std::move(controls_row)))
                     .spacing(10)
                     .align_items(Alignment::Center)
                     .width(Length::fill());
               }
               // Too narrow for one line: the title goes on top and the button moves below it,
               // aligned to the end.
               return Column(elements(breadcrumbs(path), Container(std::move(controls_row))
                                                             .width(Length::fill())
                                                             .align_x(Alignment::End)))
                   .spacing(8)
                   .width(Length::fill());
             }).lengths({Length::fill(), Length::shrink()});
  }
  Column block;
  block.add(Container(std::move(header))
                .id(WidgetId{"header"})
                .padding(Padding{8, 0, 8, 0})
                .width(Length::fill()));
  if (has_info) block.add(info_panel(info, in.info_open));
  return std::move(block).width(Length::fill());
}

}  // namespace

// Collects the inputs on every view pass, which is cheap, and leaves the building to header_block
// behind Lazy.
Element header_view(const AppState& state, const FrameSizes& sizes, float window_width,
                    bool has_side_panel, platform::PowerSource& power) {
  HeaderInputs in;
  in.locale = *current_locale();
  in.page = state.current_page;
  // Without a recorded navigation path, the page's own default path supplies the crumbs.
  in.path = state.nav_path.empty() ? page_nav_path(in.page) : state.nav_path;
  in.info_open = state.feature_info_open;
  // Only one side is filled in and the other keeps its defaults. Resizing the window therefore
  // does not rebuild the header of a page with the switch, and the power source is not asked for
  // on a page without it.
  if (has_power_source_switch(in.page)) {
    in.edited = state.profile;
    in.present = present_power_source(power.ac_line());
  } else {
    in.fit.window_width = window_width;
    in.fit.sizes = sizes;
    in.fit.sidebar_collapsed = state.settings.draft().general.navigation_collapsed;
    in.fit.side_panel_width =
        side_panel_column_width(has_side_panel, state.side_panel_collapsed, sizes);
  }
  return Lazy({Length::fill(), Length::shrink()}, std::move(in), header_block);
}

}  // namespace quellmark
