// The Quellmark Behaviour, Language and Appearance, Experimental Features and About pages: every
// control sends a SettingsMessage; the view keeps nothing of its own.

#include "ui/pages/settings/settings_page_view.h"

#include <cstdio>

#include "backend/update_checker.h"
#include "toolkit/controls.h"
#include "toolkit/scrollable.h"
#include "toolkit/widgets.h"
#include "ui/pages/settings/state.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/logo_image.h"
#include "ui/widgets/motion.h"
#include "ui/widgets/popover.h"
#include "ui/widgets/styles.h"

namespace quellmark {

using namespace toolkit;
using M = SettingsMessage;

namespace {

constexpr float kSelectWidth = 240;
constexpr float kSwatchSize = 42;
constexpr float kSwatchSpacing = 6;

// The project's pages; only HTTPS addresses open.
constexpr const char* kProjectLinks[4][2] = {
    {"about.github", "https://github.com/Harnwicke/Quellmark"},
    {"about.discord", "https://discord.gg/quellmark"},
    {"about.documentation", "https://github.com/Harnwicke/Quellmark/wiki"},
    {"about.license", "https://github.com/Harnwicke/Quellmark/blob/main/LICENSE"},
};

ui::MessageFn send(SettingsMessage m) { return ui::send(std::move(m)); }

std::string color_text(std::uint32_t rgb) {
  char text[16];
  std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
  return text;
}

Element heading(std::string_view key) {
  return Text(translate_or_key(key)).family("Segoe UI").weight(600).size(14);
}

Element with_id(Element element, std::string id) {
  return Container(std::move(element)).id(WidgetId{std::move(id)});
}

Element toggle_control(bool value, SettingsFlag flag) {
  return with_id(ui::on_off_toggle(value,
                                   [flag](bool on) {
                                     return AnyMessage(M{M::SetFlag{flag, on}});
                                   }),
                 "settings.flag." + std::to_string(static_cast<int>(flag)));
}

Element toggle_row(std::string_view key, bool value, SettingsFlag flag) {
  return ui::panel(ui::labeled_row(key, toggle_control(value, flag)));
}

template <class V, class F>
Element select_field(std::vector<ui::LabeledChoice<V>> options, ui::LabeledChoice<V> selected,
                     F to_message, std::string id) {
  return with_id(ui::Select<ui::LabeledChoice<V>>(
                     std::move(options), std::move(selected),
                     [to_message](ui::LabeledChoice<V> chosen) {
                       return AnyMessage(to_message(chosen.value));
                     })
                     .width(Length::fixed(kSelectWidth)),
                 std::move(id));
}

template <class V>
ui::LabeledChoice<V> option_of(const std::vector<ui::LabeledChoice<V>>& options, V value) {
  for (const auto& option : options)
    if (option.value == value) return option;
  return options.front();
}

Element text_button(std::string_view key, std::optional<SettingsMessage> press, std::string id) {
  ui::AnimatedButton button(Text(translate_or_key(key)));
  if (press) std::move(button).on_press(send(std::move(*press)));
  return with_id(std::move(button).into_element(), std::move(id));
}

Element page_column(Column column) {
  return Scrollable(std::move(column).spacing(8).width(Length::fill()))
      .keep_bar_room(true)
      .width(Length::fill())
      .height(Length::fill());
}

// --- Page 28

Element behaviour_page(const SettingsPageState& ui, const Settings& s) {
  const GeneralSettings& g = s.general;
  Column column;
  column.add(heading("settings.functionality"));
  column.add(toggle_row("settings.master_switch", g.enabled, SettingsFlag::Enabled));
  column.add(heading("settings.launch_settings"));
  column.add(Column(elements(
                        toggle_row("settings.startup_windows", g.startup_with_windows,
                                   SettingsFlag::StartupWithWindows),
                        toggle_row("settings.start_minimized", g.start_minimized,
                                   SettingsFlag::StartMinimized),
                        toggle_row("settings.hide_to_tray", g.hide_to_tray, SettingsFlag::HideToTray)))
                 .spacing(8)
                 .width(Length::fill()));
  column.add(heading("settings.advanced"));
  column.add(toggle_row("settings.allow_cross_session_process_control",
                        g.allow_cross_session_process_control,
                        SettingsFlag::AllowCrossSessionProcessControl));
  Element field = ui::draft_text_field(
      ui.drafts, suppression_threshold_field(),
      std::to_string(s.advanced.execution_failure_suppression_threshold), 96,
      [](std::string text) {
        return AnyMessage(M{M::SuppressionThresholdChanged{std::move(text)}});
      });
  column.add(ui::panel(ui::labeled_row("settings.failure_suppression_threshold",
                                       with_id(std::move(field), "settings.threshold"))));
  column.add(heading("settings.settings_files"));
  column.add(Row(elements(text_button("settings.export_settings", M{M::ExportSettings{}},
                                      "settings.export"),
                          text_button("settings.import_settings", M{M::ImportSettings{}},
                                      "settings.import")))
                 .spacing(8));
  return page_column(std::move(column));
}

// --- Page 29

Element swatch(std::uint32_t rgb, bool selected, std::optional<SettingsMessage> press,
               std::string id) {
  ui::AnimatedButton button(Space(Length::fixed(kSwatchSize), Length::fixed(kSwatchSize)));
  std::move(button)
      .width(Length::fixed(kSwatchSize))
      .height(Length::fixed(kSwatchSize))
      .padding(0)
      .style([rgb, selected](const Theme& t, ButtonStatus status) {
        return ui::color_swatch_style(t, status, status == ButtonStatus::Hovered ? 1.0f : 0.0f,
                                      rgb, selected);
      });
  if (press) std::move(button).on_press(send(std::move(*press)));
  return with_id(std::move(button).into_element(), std::move(id));
}

SettingsMessage set_accent(std::uint32_t rgb) { return M{M::SetAccentColor{rgb}}; }

// Rows of eight, spaced as the columns are.
Element swatch_grid(std::vector<Element> swatches) {
  Column grid;
  for (std::size_t first = 0; first < swatches.size(); first += kSwatchesPerRow) {
    Row row;
    for (std::size_t i = first; i < std::min(first + kSwatchesPerRow, swatches.size()); ++i)
      row.add(std::move(swatches[i]));
    grid.add(std::move(row).spacing(kSwatchSpacing));
  }
  return std::move(grid).spacing(kSwatchSpacing);
}

ContainerStyle saved_color_menu_style(const Theme& t) {
  ContainerStyle s;
  s.background = t.extended.is_dark ? t.extended.background.strong.color
                                    : t.extended.background.weak.color;
  s.border = Border{t.extended.background.strong.color, 1, Radius::all(6)};
  return s;
}

Element saved_color(std::uint32_t rgb, std::size_t index, bool selected) {
  const SettingsMessage edit{M::EditPaletteColor{rgb}};
  const SettingsMessage remove{M::RemovePaletteColor{index}};
  const std::string id = "settings.saved." + std::to_string(index);
  Element menu = Container(Column(elements(text_button("common.edit", edit, id + ".edit"),
                                           text_button("common.remove", remove, id + ".remove")))
                               .spacing(2)
                               .width(Length::fill()))
                     .width(Length::fixed(140))
                     .padding(Padding::all(8))
                     .themed(saved_color_menu_style);
  return ui::Popover(swatch(rgb, selected, set_accent(rgb), id), std::move(menu),
                     0x5A7E0000u + index, true);
}

Element accent_block(const SettingsPageState& ui, const Settings& s) {
  const AccentSettings& accent = s.general.accent;
  const bool custom = accent.source == AccentSource::Custom;
  const auto sources = accent_source_options();
  Element source = select_field(sources, option_of(sources, accent.source),
                                [](AccentSource v) { return M{M::SetAccentSource{v}}; },
                                "settings.accent_source");

  std::vector<Element> built_in;
  for (std::size_t i = 0; i < BUILT_IN_ACCENT_PALETTE.size(); ++i) {
    const std::uint32_t rgb = BUILT_IN_ACCENT_PALETTE[i];
    built_in.push_back(swatch(rgb, custom && accent.custom_color == rgb, set_accent(rgb),
                              "settings.palette." + std::to_string(i)));
  }
  const bool draft_invalid = ui.drafts.invalid(accent_color_field().key);
  // The placeholder already shows the form; the tooltip names it while the text is not one.
  Element field = ui::draft_text_field(
      ui.drafts, accent_color_field(), color_text(accent.custom_color), 130,
      [](std::string text) {
        return AnyMessage(M{M::AccentColorTextChanged{std::move(text)}});
      },
      false, "#RRGGBB");
  Element editor =
      Row(elements(
              swatch(accent.custom_color, false, M{M::PickAccentColor{}},
                     "settings.color_swatch"),
              std::move(field),
              text_button("common.save",
                          draft_invalid ? std::nullopt
                                        : std::optional(M{M::SaveAccentColorToPalette{}}),
                          "settings.color_save")))
          .spacing(8)
          .align_items(Alignment::Center);
  std::vector<Element> saved;
  // A closed section shows none of its swatches: none are built.
  const std::size_t shown_colors = ui.accent_details_expanded ? accent.custom_colors.size() : 0;
  for (std::size_t i = 0; i < shown_colors; ++i) {
    const std::uint32_t rgb = accent.custom_colors[i];
    saved.push_back(saved_color(rgb, i, custom && accent.custom_color == rgb));
  }
  Column body(elements(Text(translate_or_key("accent.color_palette")),
                       swatch_grid(std::move(built_in)),
                       Text(translate_or_key("accent.custom_colors")), std::move(editor),
                       with_id(swatch_grid(std::move(saved)), "settings.saved")));
  return with_id(ui::collapsible_section("accent.source", ui.accent_details_expanded,
                                         send(M{M::ToggleAccentDetails{}}),
                                         std::move(source), std::move(body).width(Length::fill())),
                 "settings.accent");
}

// The selects end where the accent block's does, before its chevron.
Element labeled_select_panel(std::string_view key, Element select, bool help) {
  Element label = help ? ui::help_label(key) : Element(Text(translate_or_key(key)));
  Row row(elements(Container(std::move(label)).width(Length::fill()), std::move(select)));
  std::move(row).spacing(12).align_items(Alignment::Center).width(Length::fill());
  if (help) std::move(row).height(Length::fixed(ui::kLabeledRowHeight));
  return ui::panel(Container(std::move(row))
                       .padding(Padding{0, ui::kSectionChevronRoom, 0, 0})
                       .width(Length::fill()));
}

Element appearance_page(const SettingsPageState& ui, const Settings& s) {
  const GeneralSettings& g = s.general;
  const auto languages = language_options();
  const auto themes = theme_options();
  const auto animations = animation_options();
  Column column;
  column.add(labeled_select_panel(
      "common.language",
      select_field(languages, option_of(languages, g.language),
                   [](Language v) { return M{M::SetLanguage{v}}; },
                   "settings.language"),
      false));
  column.add(accent_block(ui, s));
  column.add(labeled_select_panel(
      "common.theme",
      select_field(themes, option_of(themes, g.theme_mode),
                   [](ThemeMode v) { return M{M::SetThemeMode{v}}; },
                   "settings.theme"),
      false));
  column.add(labeled_select_panel(
      "settings.animation_mode",
      select_field(animations, option_of(animations, g.animation_mode),
                   [](AnimationMode v) { return M{M::SetAnimationMode{v}}; },
                   "settings.animation"),
      true));
  column.add(toggle_row("settings.show_enabled_feature_counts_in_sidebar",
                        g.show_enabled_feature_counts_in_sidebar,
                        SettingsFlag::ShowEnabledFeatureCountsInSidebar));
  column.add(toggle_row("settings.show_feature_status_on_cards", g.show_feature_status_on_cards,
                        SettingsFlag::ShowFeatureStatusOnCards));
  return page_column(std::move(column));
}

// --- Page 30

Element experimental_page(const Settings& s) {
  Column column;
  column.add(toggle_row("settings.expose_all_priority_values", s.advanced.expose_all_priority_values,
                        SettingsFlag::ExposeAllPriorityValues));
  column.add(toggle_row("settings.show_advanced_controls", s.advanced.show_advanced_controls,
                        SettingsFlag::ShowAdvancedControls));
  return page_column(std::move(column));
}

// --- Page 33

Element about_page(const SettingsPageState& ui, const Settings& s) {
  Row links;
  for (const auto& [key, address] : kProjectLinks) {
    links.add(text_button(key, M{M::OpenLink{address}}, std::string("about.link.") + key));
  }
  Element identity = ui::panel(
      Column(elements(
                 Row(elements(ui::logo_view(),
                              // The name reads the same in every language, as the title bar's.
                              Column(elements(Text("Quellmark")
                                                  .family("Segoe UI")
                                                  .weight(600)
                                                  .size(14),
                                              Text(translate_or_key("app.description"))))
                                  .spacing(8)))
                     .spacing(16)
                     .align_items(Alignment::Center),
                 Text(translate_or_key("about.inspired_by") + " Process Tamer " +
                      translate_or_key("about.inspiration_joiner") + " Plan Switcher"),
                 Text("Released under the MIT License."), std::move(links).spacing(8)))
          .spacing(16)
          .width(Length::fill()));

  const auto channels = update_channel_options();
  Element channel_row = Row(elements(
      Container(ui::help_label("about.update_channel")).width(Length::fill()),
      Row(elements(select_field(channels, option_of(channels, s.general.update_channel),
                                [](UpdateChannel v) { return M{M::SetUpdateChannel{v}}; },
                                "about.channel"),
                   text_button("about.check_for_updates",
                               ui.update_check_running
                                   ? std::nullopt
                                   : std::optional(M{M::CheckForUpdates{}}),
                               "about.check")))
          .spacing(12)
          .align_items(Alignment::Center)))
                            .spacing(12)
                            .height(Length::fixed(ui::kLabeledRowHeight))
                            .align_items(Alignment::Center)
                            .width(Length::fill());
  auto text_row = [](std::string_view key, std::string value) {
    return ui::labeled_row(key, Text(std::move(value)));
  };
  Element updates = ui::panel(
      Column(elements(std::move(channel_row),
                      text_row("about.latest_version", ui.latest_version.value_or("-")),
                      text_row("about.current_version", std::string(kRunningVersion)),
                      ui::labeled_row("about.automatic_check_for_updates_on_startup",
                                      toggle_control(s.general.check_for_updates,
                                                     SettingsFlag::CheckForUpdates))))
          .spacing(8)
          .width(Length::fill()));

  Column column;
  column.add(heading("nav.about"));
  column.add(std::move(identity));
  column.add(heading("about.updates"));
  column.add(std::move(updates));
  if (ui.latest_version) {
    column.add(with_id(Text(translate_or_key(ui.release_url ? "about.old" : "about.up_to_date")),
                       "about.update_state"));
  }
  if (ui.release_url) {
    column.add(text_button("about.download_update", M{M::OpenLink{*ui.release_url}},
                           "about.download"));
  }
  if (ui.update_error) column.add(with_id(Text(*ui.update_error), "about.update_error"));
  return page_column(std::move(column));
}

}  // namespace

std::string theme_mode_label(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::System:
      return translate_or_key("theme.system");
    case ThemeMode::Light:
      return translate_or_key("theme.light");
    case ThemeMode::Dark:
      break;
  }
  return translate_or_key("theme.dark");
}

std::string animation_mode_label(AnimationMode mode) {
  switch (mode) {
    case AnimationMode::On:
      return translate_or_key("common.on");
    case AnimationMode::Off:
      return translate_or_key("common.off");
    case AnimationMode::System:
      break;
  }
  return translate_or_key("theme.system");
}

std::string update_channel_label(UpdateChannel channel) {
  return translate_or_key(channel == UpdateChannel::Stable ? "update_channel.stable"
                                                           : "update_channel.pre_release");
}

std::vector<ui::LabeledChoice<Language>> language_options() {
  // Each language in itself, the same in either interface language.
  return {{"English", Language::English}, {"\u7E41\u9AD4\u4E2D\u6587\uFF08\u53F0\u7063\uFF09", Language::ZhTw}};
}

std::vector<ui::LabeledChoice<ThemeMode>> theme_options() {
  std::vector<ui::LabeledChoice<ThemeMode>> options;
  for (ThemeMode m : {ThemeMode::System, ThemeMode::Light, ThemeMode::Dark})
    options.push_back({theme_mode_label(m), m});
  return options;
}

std::vector<ui::LabeledChoice<AnimationMode>> animation_options() {
  std::vector<ui::LabeledChoice<AnimationMode>> options;
  for (AnimationMode m : {AnimationMode::On, AnimationMode::Off, AnimationMode::System})
    options.push_back({animation_mode_label(m), m});
  return options;
}

std::vector<ui::LabeledChoice<AccentSource>> accent_source_options() {
  return {{translate_or_key("accent.windows"), AccentSource::Windows},
          {translate_or_key("accent.custom"), AccentSource::Custom}};
}

std::vector<ui::LabeledChoice<UpdateChannel>> update_channel_options() {
  std::vector<ui::LabeledChoice<UpdateChannel>> options;
  for (UpdateChannel c : {UpdateChannel::Stable, UpdateChannel::PreRelease})
    options.push_back({update_channel_label(c), c});
  return options;
}

Element settings_page_view(const SettingsPageState& ui, Page page, const Settings& settings) {
  switch (page) {
    case Page::QuellmarkBehaviour:
      return behaviour_page(ui, settings);
    case Page::LanguageAndAppearance:
      return appearance_page(ui, settings);
    case Page::ExperimentalFeatures:
      return experimental_page(settings);
    case Page::About:
      return about_page(ui, settings);
    case Page::Home:
    case Page::PowerPlanControl:
    case Page::QuellmarkFeatures:
    case Page::CpuControl:
    case Page::PriorityControl:
    case Page::Settings:
    case Page::Advanced:
    case Page::ByActivity:
    case Page::ByCpuLoad:
    case Page::AdvancedPowerPlanTuning:
    case Page::ProcessPriority:
    case Page::ThreadPriority:
    case Page::DynamicPriorityBoost:
    case Page::CpuLimiter:
    case Page::CpuSetsSoft:
    case Page::ProcessList:
    case Page::AdaptiveEngine:
    case Page::BackgroundEfficiency:
    case Page::AppSuspension:
    case Page::ByRunningApp:
    case Page::IoPriority:
    case Page::GpuPriority:
    case Page::MemoryPriority:
    case Page::MemoryTrim:
    case Page::ProcessorAffinityHard:
    case Page::ByForeground:
    case Page::ByTime:
    case Page::ActionLog:
    case Page::TimerResolution:
    case Page::Win32PrioritySeparation:
      break;
  }
  return Column().width(Length::fill());
}

}  // namespace quellmark
