// The home page: the title with the pause button, the four metric cards, the Enabled Features
// panel and the tiles of the main sections, in a wide or a narrow arrangement.

#include <algorithm>
#include <tuple>
#include <utility>

#include "toolkit/controls.h"
#include "toolkit/lazy.h"
#include "toolkit/scrollable.h"
#include "toolkit/widgets.h"
#include "ui/pages/home/state.h"
#include "ui/pages/home/dashboard.h"
#include "ui/pages/home/feature_summaries.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/page_nav.h"
#include "ui/widgets/styles.h"

namespace quellmark {

using namespace toolkit;

namespace {

// The width from which three cards stand side by side; exactly 760 is already wide.
constexpr float kWideFrom = 760;
// The same height as a metric card, because in the wide arrangement the panel shares a row with
// the network card.
constexpr float kPanelHeight = 196;

ui::MessageFn open_page(Page page) {
  return ui::send(HomeMessage{HomeMessage::OpenPage{page}});
}

// Returns Text and not Element, so callers can still set a width on it.
Text heading(std::string text) {
  return Text(std::move(text)).family("Segoe UI").weight(600).size(14);
}

Element secondary_icon(std::string_view path) {
  return ui::SvgView(ui::required_icon(path, "Every UI icon is bundled"), 18, 18, ui::icon_color);
}

// The message carries the state to change to, not a toggle: while metrics run, the button sends
// true, and sending it twice still leaves them paused.
Element title_line(bool paused) {
  const HomeMessage pause{HomeMessage::SetMetricsPaused{!paused}};
  Element button =
      Container(ui::AnimatedButton(Text(translate_or_key(paused ? "home.resume_metrics"
                                                                : "home.pause_metrics")))
                    .padding(5, 10)
                    .on_press(ui::send(pause))
                    .into_element())
          .id(WidgetId{"home.pause"});
  return Row(elements(heading(translate_or_key("home.home")).width(Length::fill()),
                      std::move(button)))
      .align_items(Alignment::Center)
      .width(Length::fill());
}

// The title and the pause button, kept while the language and the pause stay.
Element kept_title_line(bool paused) {
  using Inputs = std::pair<std::string, bool>;
  // The language is among the inputs because title_line looks up its texts when it runs; without
  // it the old words would stay after a language change.
  return Lazy({Length::fill(), Length::shrink()}, Inputs{*current_locale(), paused},
              [](const Inputs& in) { return title_line(in.second); });
}

// The id is built from the page's number and not from the line's position, so it stays with the
// feature when lines above it come or go.
Element feature_line(const FeatureSummaryRow& row) {
  Element content = Row(elements(ui::inactive_page_icon(row.page),
                                 Text(ui::nav_label(row.page)).width(Length::fill()),
                                 Text(row.text)))
                        .spacing(8)
                        .align_items(Alignment::Center)
                        .height(Length::fill())
                        .width(Length::fill());
  return Container(ui::AnimatedButton(std::move(content))
                       .width(Length::fill())
                       .height(Length::fixed(36))
                       .padding(Padding{0, 8, 0, 8})
                       .on_press(open_page(row.page))
                       .into_element())
      .id(WidgetId{"home.feature." + std::to_string(page_id(row.page))})
      .width(Length::fill());
}

// Shows the count badge, a link about the general switch or the crash protection, and the features
// themselves. The count and the list both test `enabled`, so they agree even if rows that are
// switched off are passed in.
Element enabled_features_panel(const std::vector<FeatureSummaryRow>& rows, bool master_on,
                               bool protection_off) {
  const auto count = static_cast<std::size_t>(
      std::count_if(rows.begin(), rows.end(), [](const FeatureSummaryRow& r) { return r.enabled; }));
  const bool active = count > 0;
  Element badge = Container(Text(std::to_string(count)).size(11))
                      .id(WidgetId{"home.feature_count"})
                      .padding(Padding{2, 6, 2, 6})
                      .themed([active](const Theme& theme) {
                        return ui::count_badge_style(theme, active);
                      });
  // Without a watchdog a crash would leave the changes in place: that outweighs the switch.
  const char* const line_key = protection_off ? "home.crash_protection_off"
                               : master_on    ? "home.master_switch_enabled"
                                              : "home.master_switch_disabled";
  // The colour follows the same precedence as the text: danger without protection, otherwise
  // primary or secondary by the general switch.
  Element link_text =
      Text(translate_or_key(line_key))
          .size(12)
          .themed([master_on, protection_off](const Theme& theme) -> std::optional<Color> {
            if (protection_off) return theme.palette.danger;
            return master_on ? theme.palette.primary : theme.extended.secondary.base.color;
          });
  // The target changes along with the text: without protection the press asks for an explanation,
  // otherwise it opens the page with the behaviour settings.
  Element link = Container(ui::AnimatedButton(std::move(link_text))
                               .padding(0)
                               .on_press(protection_off
                                             ? ui::send(HomeMessage{
                                                   HomeMessage::ExplainCrashProtection{}})
                                             : open_page(Page::QuellmarkBehaviour))
                               .into_element())
                     .id(WidgetId{"home.master_switch"});
  Element header = Row(elements(heading(translate_or_key("home.enabled_features")),
                                std::move(badge),
                                Space::with_width(Length::fill()), std::move(link)))
                       .spacing(8)
                       .align_items(Alignment::Center)
                       .width(Length::fill());
  // A lambda called on the spot, because the two cases build different widget types that both have
  // to end up as one Element.
  Element body = [&]() -> Element {
    if (!active) {
      return Text(translate_or_key("home.no_enabled_features"))
          .themed([](const Theme& theme) -> std::optional<Color> {
            return theme.extended.secondary.base.color;
          });
    }
    Column lines;
    for (const FeatureSummaryRow& row : rows)
      if (row.enabled) lines.add(feature_line(row));
    // The panel's height is fixed while the list can reach 19 lines of 36, or 684, so the lines
    // scroll inside it.
    return Scrollable(std::move(lines).width(Length::fill()))
        .id(WidgetId{"home-enabled-features"})
        .width(Length::fill())
        .height(Length::fill());
  }();
  return Container(Column(elements(std::move(header), std::move(body)))
                       .spacing(12)
                       .width(Length::fill())
                       .height(Length::fill()))
      .id(WidgetId{"home.enabled_features"})
      .width(Length::fill())
      .height(Length::fixed(kPanelHeight))
      .padding(Padding::all(14))
      .themed(ui::panel_style);
}

// The whole tile is one button. Its id has the prefix "home.tile.", which keeps it apart from the
// "home.feature." line that can stand for the same page.
Element tile(Page page) {
  Element content = Row(elements(ui::inactive_page_icon(page),
                                 heading(ui::nav_label(page)).width(Length::fill()),
                                 secondary_icon("icons/chevron-right.svg")))
                        .spacing(16)
                        .align_items(Alignment::Center)
                        .height(Length::fill())
                        .width(Length::fill());
  return Container(ui::AnimatedButton(std::move(content))
                       .width(Length::fill())
                       .height(Length::fixed(58))
                       .padding(Padding{12, 20, 12, 20})
                       .style(ui::card_look)
                       .on_press(open_page(page))
                       .into_element())
      .id(WidgetId{"home.tile." + std::to_string(page_id(page))})
      .width(Length::fill());
}

Element card(const DashboardState& dashboard, DashboardMetric metric) {
  return kept_metric_card(dashboard, metric);
}

// The panel built again only when its shown rows or the language changed. `rows` are the
// features switched on, the only ones it shows, so the others' texts (By CPU Load's reading
// moves with every sample) are not what it is kept by.
Element kept_features_panel(std::vector<FeatureSummaryRow> rows, bool master_on,
                            bool protection_off) {
  using Inputs = std::tuple<std::string, std::vector<FeatureSummaryRow>, bool, bool>;
  // Everything enabled_features_panel shows has to be part of this tuple. A value captured by the
  // builder instead could change without the panel being built again.
  return Lazy({Length::fill(), Length::fixed(kPanelHeight)},
              Inputs{*current_locale(), std::move(rows), master_on, protection_off},
              [](const Inputs& in) {
                return enabled_features_panel(std::get<1>(in), std::get<2>(in), std::get<3>(in));
              });
}

// The main sections' heading and their tiles in rows of `run`, kept while the language and the
// sections listed stay: nothing of them is worked out again for a sample.
struct TilesInputs {
  // The language is kept as text, so the comparison is by content.
  std::string locale;
  bool show_advanced = false;
  // Tiles per row. It is the step of the loop in kept_main_sections and must be above zero, or
  // that loop would not end; home_page_view passes 3 or 2.
  std::size_t run = 0;
  friend bool operator==(const TilesInputs&, const TilesInputs&) = default;
};

Element kept_main_sections(bool show_advanced, std::size_t run) {
  TilesInputs inputs{*current_locale(), show_advanced, run};
  return Lazy({Length::fill(), Length::shrink()}, std::move(inputs), [](const TilesInputs& in) {
    // The list is asked for inside the builder, so it is not made while the kept tiles are still
    // valid.
    const std::vector<const ui::NavSection*> sections = ui::searchable_page_list(in.show_advanced);
    Column rows;
    rows.add(heading(translate_or_key("home.main_sections")));
    // The last row takes what is left: seven sections in rows of three give 3, 3 and 1. The min
    // keeps the inner loop from reading past the end.
    for (std::size_t first = 0; first < sections.size(); first += in.run) {
      Row tiles;
      for (std::size_t i = first; i < std::min(first + in.run, sections.size()); ++i)
        tiles.add(tile(sections[i]->page));
      rows.add(std::move(tiles).spacing(8).width(Length::fill()));
    }
    return std::move(rows).spacing(8).width(Length::fill());
  });
}

}  // namespace

// Returns whether the stored line changed. The text is kept in the page state because
// home_page_view gets neither a clock nor a time zone and can't work it out itself.
bool refresh_home_schedule(HomePageState& page, const ByTimeSettings& by_time,
                           const platform::LocalTimeZone& zone, WallTime now) {
  // Asked after every message: without a rule to look at, the line it already shows is
  // compared, not written again.
  if (!by_time_schedule_in_use(by_time) && page.by_time_text == kNoActiveByTimeRules) return false;
  // With a schedule in use the text is written on every call, since it depends on the time as well
  // as on the rules, and is then compared with the stored one.
  std::string text = by_time_summary_text(by_time, zone, now);
  if (text == page.by_time_text) return false;
  page.by_time_text = std::move(text);
  return true;
}

// Picks the parts of the page state that home_page_view reads, so the view depends on these four
// and not on the whole state.
HomeView home_view_of(const HomePageState& page) {
  return HomeView{page.dashboard, page.metrics_paused, page.by_time_text,
                  page.crash_protection_off};
}

// Puts the page together from pieces that are each kept by their own inputs. A new sample
// therefore rebuilds the cards it moved, and the panel only if a shown text changed, while the
// title and the tiles stay.
Element home_page_view(const HomeView& home, const Settings& settings,
                       const RuntimeStatus& status, float width) {
  const bool wide = width >= kWideFrom;
  const DashboardState& dashboard = home.dashboard;
  // Gathered anew on every call, as the rows are themselves the input that decides whether the
  // panel is kept.
  std::vector<FeatureSummaryRow> rows =
      enabled_feature_summaries(settings, status, dashboard.latest_sample, home.by_time_text);

  Column page;
  page.add(kept_title_line(home.metrics_paused));
  // Made before the branch because both arrangements use it, beside the network card or in a row
  // of its own.
  Element panel =
      kept_features_panel(std::move(rows), settings.general.enabled, home.crash_protection_off);
  if (wide) {
    // Wide: three cards, then the network card beside the panel.
    page.add(Row(elements(card(dashboard, DashboardMetric::Cpu),
                          card(dashboard, DashboardMetric::Memory),
                          card(dashboard, DashboardMetric::DiskIo)))
                 .spacing(8)
                 .width(Length::fill()));
    page.add(Row(elements(card(dashboard, DashboardMetric::Network), std::move(panel)))
                 .spacing(8)
                 .width(Length::fill()));
  } else {
    // Narrow: the cards in two pairs, with the panel below them at full width.
    page.add(Row(elements(card(dashboard, DashboardMetric::Cpu),
                          card(dashboard, DashboardMetric::Memory)))
                 .spacing(8)
                 .width(Length::fill()));
    page.add(Row(elements(card(dashboard, DashboardMetric::DiskIo),
                          card(dashboard, DashboardMetric::Network)))
                 .spacing(8)
                 .width(Length::fill()));
    page.add(std::move(panel));
  }
  // The tiles go three or two to a row, as many as the cards in the first row above.
  page.add(kept_main_sections(settings.advanced.show_advanced_controls, wide ? 3 : 2));
  // The whole page scrolls, and the features panel has its own scroll area inside it, so the two
  // need different ids.
  return Scrollable(std::move(page).spacing(8).width(Length::fill()))
      .keep_bar_room(true)
      .id(WidgetId{"home"})
      .width(Length::fill())
      .height(Length::fill());
}

}  // namespace quellmark
