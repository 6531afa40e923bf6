// The sidebar: the page search, the navigation sections (top and bottom) and the collapse toggle.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "settings/battery_profile.h"
#include "toolkit/lazy.h"
#include "toolkit/scrollable.h"
#include "toolkit/text_input.h"
#include "toolkit/tooltip.h"
#include "toolkit/widgets.h"
#include "ui/shell/frame.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/page_nav.h"
#include "ui/widgets/styles.h"

namespace quellmark {

using namespace toolkit;

// The id uses the page's number, not its label, so it stays the same in every language. A page
// numbered 7 would get "nav.7".
std::string nav_entry_id(Page page) { return "nav." + std::to_string(page_id(page)); }

// Counts from a settings profile directly, while switched_on_in does the same walk over the list
// already collected for the sidebar. A page that heads no section gives 0.
int enabled_feature_count(Page group, const Settings& profile) {
  int count = 0;
  for (const ui::NavSection& row : ui::NAV_SECTIONS) {
    if (row.page != group) continue;
    for (Page page : row.pages)
      if (feature_switch_on(page, profile)) ++count;
  }
  return count;
}

namespace {

// Only these sections can carry the count badge.
bool is_feature_group(Page page) {
  return page == Page::PowerPlanControl || page == Page::QuellmarkFeatures ||
         page == Page::CpuControl || page == Page::PriorityControl;
}

// Pages named here go to the lower column, outside the scrolling part.
bool is_bottom_section(Page page) {
  return page == Page::Settings || page == Page::ActionLog || page == Page::About;
}

Element tip_text(std::string_view text) { return Text(std::string(text)).line_height(1.3f * 14); }

// The height is fixed and the overflow clipped, so a long label can't make its row taller than its
// neighbours.
Element nav_label_box(Page page) {
  return Container(ui::fitted_text(ui::nav_label(page), default_text_style(13)))
      .width(Length::fill())
      .height(Length::fixed(18))
      .clip(true);
}

// Everything the sidebar shows: it is built again only when one of these changed.
struct SidebarInputs {
  // The builder never reads the locale itself. It is compared so that a language change makes the
  // inputs differ and the translated labels are built again.
  std::string locale;
  std::string page_search;
  Page current_page = Page::Home;
  std::optional<Page> expanded_group;
  bool collapsed = false;
  bool show_counts = false;
  bool show_advanced = false;
  // Filled in the order of the navigation table, so the same set of switched-on pages gives an
  // equal vector and causes no rebuild.
  std::vector<Page> switched_on;  // the pages whose feature switch is on
  // Also compared without being read by the builder: a new width alone causes a rebuild.
  float width = 0;
  // The comparison covers each field. Whatever else the builder comes to depend on must be added
  // as a field, or the sidebar keeps showing its old content.
  friend bool operator==(const SidebarInputs&, const SidebarInputs&) = default;
};

// Holds references to the inputs and the search result, so it must not outlive the sidebar_column
// call that makes it.
struct SidebarContext {
  const SidebarInputs& in;
  bool collapsed;
  bool show_counts;
  const std::vector<Page>& found;
  bool switched_on(Page page) const {
    return std::find(in.switched_on.begin(), in.switched_on.end(), page) != in.switched_on.end();
  }
  int switched_on_in(Page group) const {
    int count = 0;
    for (const ui::NavSection& row : ui::NAV_SECTIONS) {
      if (row.page != group) continue;
      for (Page page : row.pages)
        if (switched_on(page)) ++count;
    }
    return count;
  }
};

// Collapsed, there is no room for a text field, so the search becomes an icon button that expands
// the sidebar. Both forms carry the same id.
Element search_area(const SidebarContext& c) {
  if (c.collapsed) {
    Element button = ui::AnimatedButton(
                         Container(ui::ui_icon("icons/search.svg")).width(Length::fill()).center())
                         .width(Length::fill())
                         .height(Length::fixed(40))
                         .on_press(send_app(msg::ToggleNavigationCollapsed{}))
                         .into_element();
    return Container(std::move(button)).id(WidgetId{kSidebarSearchId}).width(Length::fill());
  }
  Element input = ui::text_field(translate_or_key("home.search_placeholder"), c.in.page_search)
                      .padding(Padding{5, 32, 5, 5})
                      .on_input([](std::string text) {
                        return AppMessage(msg::PageSearchChanged{std::move(text)});
                      });
  // With no search text the callback stays empty, so there is nothing to clear.
  ui::MessageFn clear;
  if (!c.in.page_search.empty()) clear = send_app(msg::PageSearchChanged{""});
  Element field =
      ui::search_field_with_clear(std::move(input), std::move(clear), WidgetId{kSidebarClearId});
  return Container(std::move(field))
      .id(WidgetId{kSidebarSearchId})
      .width(Length::fill())
      .height(Length::fixed(40))
      .align_y(Alignment::Center);
}

// An entry that doesn't match the search is still built, and its visibility layer is told to hide
// it.
Element member_entry(const SidebarContext& c, Page member) {
  const bool current = c.in.current_page == member;
  Row row;
  row.add(ui::selection_bar(current));
  row.add(ui::nav_icon(member, current));
  row.add(nav_label_box(member));
  if (c.switched_on(member)) {
    row.add(Container(Space(Length::shrink(), Length::shrink()))
                .width(Length::fixed(3))
                .height(Length::fixed(18))
                .themed(ui::enabled_dot_style));
  }
  Element button =
      ui::AnimatedButton(
          std::move(row).spacing(8).width(Length::fill()).align_items(Alignment::Center))
          .width(Length::fill())
          .height(Length::fixed(34))
          .padding(Padding{8, 12, 8, 12})
          .selected(current)
          .on_press(send_app(msg::NavigateTo{member}))
          .into_element();
  return ui::MotionLayer::visibility(
      Container(std::move(button)).id(WidgetId{nav_entry_id(member)}).width(Length::fill()),
      ui::nav_entry_matches_search(member, c.in.page_search, c.found));
}

// A section shows if its own page or one of its members matches the search, so a matching member
// is never lost under a hidden heading.
Element section_entry(const SidebarContext& c, const ui::NavSection& section) {
  // A section is plain only when its single page is itself: page Home with the list {Home} gives
  // false, while a list of two pages, or one different page, gives true.
  const bool group = !(section.pages.size() == 1 && section.pages[0] == section.page);
  bool visible = ui::nav_entry_matches_search(section.page, c.in.page_search, c.found);
  for (Page member : section.pages)
    visible = visible || ui::nav_entry_matches_search(member, c.in.page_search, c.found);

  const bool current = c.in.current_page == section.page;
  Row row;
  row.add(ui::selection_bar(current));
  row.add(ui::nav_icon(section.page, current));
  if (c.collapsed) {
    row.add(Space::with_width(Length::fixed(3)));
  } else {
    row.add(nav_label_box(section.page));
    if (c.show_counts && is_feature_group(section.page)) {
      const int count = c.switched_on_in(section.page);
      row.add(
          Container(Text(std::to_string(count)).size(11).line_height(1.3f * 11))
              .padding(Padding{2, 6, 2, 6})
              .themed([count](const Theme& t) { return ui::count_badge_style(t, count != 0); }));
    }
    if (group) {
      row.add(ui::MotionLayer::drawn(ui::MotionKind::Chevron,
                                     ui::ui_icon("icons/chevron-right.svg"),
                                     c.in.expanded_group == section.page));
    }
  }
  // A collapsed sidebar can't open a group in place, so pressing a group there goes straight to
  // its page.
  AppMessage message = group && !c.collapsed ? AppMessage(msg::NavItemPressed{section.page})
                                             : AppMessage(msg::NavigateTo{section.page});
  Element button =
      ui::AnimatedButton(
          std::move(row).spacing(8).width(Length::fill()).align_items(Alignment::Center))
          .width(Length::fill())
          .height(Length::fixed(40))
          .padding(Padding{10, 2, 10, 2})
          .selected(current)
          .on_press(send_app(std::move(message)))
          .into_element();
  // The label isn't drawn when collapsed, so the tooltip supplies it.
  if (c.collapsed) {
    button =
        Tooltip(std::move(button), tip_text(ui::nav_label(section.page)), TooltipPosition::Right)
            .style(ui::tooltip_style);
  }
  Column entry;
  entry.add(
      Container(std::move(button)).id(WidgetId{nav_entry_id(section.page)}).width(Length::fill()));
  if (group) {
    Column body;
    for (Page member : section.pages)
      body.add(member_entry(c, member));
    // Search text opens every group so that matching members can be seen, whichever group is
    // expanded. Collapsing overrides both.
    const bool open =
        !c.collapsed && (c.in.expanded_group == section.page || !c.in.page_search.empty());
    // The members are built even while the group is closed, so the visibility layer has content
    // for either state.
    entry.add(ui::MotionLayer::visibility(
        std::move(body).padding(Padding{2, 10, 0, 10}).spacing(2).width(Length::fill()), open));
  }
  return ui::MotionLayer::visibility(std::move(entry).width(Length::fill()), visible);
}

Element collapse_toggle(bool collapsed) {
  Row row;
  row.add(ui::ui_icon(collapsed ? "icons/panel-left-open.svg" : "icons/panel-left-close.svg"));
  if (!collapsed)
    row.add(Text(translate_or_key("nav.collapse_navigation")).size(13).line_height(1.3f * 13));
  Element button = ui::AnimatedButton(std::move(row).spacing(8).align_items(Alignment::Center))
                       .width(Length::fill())
                       .height(Length::fixed(40))
                       .padding(Padding{10, 13, 10, 13})
                       .on_press(send_app(msg::ToggleNavigationCollapsed{}))
                       .into_element();
  if (collapsed) {
    button = Tooltip(std::move(button), tip_text(translate_or_key("nav.expand_navigation")),
                     TooltipPosition::Right)
                 .style(ui::tooltip_style);
  }
  return Container(std::move(button)).id(WidgetId{kSidebarToggleId}).width(Length::fill());
}

// Runs only when the kept inputs change, so it must take what it shows from them and not from the
// application state.
Element sidebar_column(const SidebarInputs& in) {
  // The context refers to this list, so it has to stay a local that lives until the column is
  // built.
  const std::vector<Page> found = ui::search_matching_pages(in.page_search, in.show_advanced);
  const SidebarContext c{in, in.collapsed, in.show_counts, found};

  const Padding padding{8, 6, 8, 6};
  Column top;
  top.add(search_area(c));
  Column bottom;
  for (const ui::NavSection& section : ui::NAV_SECTIONS) {
    if (section.page == Page::Advanced && !in.show_advanced) continue;
    (is_bottom_section(section.page) ? bottom : top).add(section_entry(c, section));
  }
  bottom.add(frame_rule());
  bottom.add(collapse_toggle(c.collapsed));

  // Only the upper column scrolls. The bottom sections and the toggle sit beside it in the outer
  // column and stay in view.
  Element column =
      Column(elements(Scrollable(std::move(top).padding(padding).spacing(2).width(Length::fill()))
                          .height(Length::fill())
                          .width(Length::fill()),
                      std::move(bottom).padding(padding).spacing(2).width(Length::fill())))
          .width(Length::fill())
          .height(Length::fill());
  return Container(std::move(column))
      .id(WidgetId{kSidebarId})
      .width(Length::fill())
      .height(Length::fill())
      .themed(ui::side_panel_style);
}

}  // namespace

// The layout flags come from the draft, but the feature switches come from shown_settings, so the
// dots and counts follow the profile on display.
Element sidebar_view(const AppState& state, const FrameSizes& sizes) {
  const Settings& working = state.settings.draft();
  SidebarInputs in;
  in.locale = *current_locale();
  in.page_search = state.page_search;
  in.current_page = state.current_page;
  in.expanded_group = state.expanded_group;
  in.collapsed = working.general.navigation_collapsed;
  in.show_counts = working.general.show_enabled_feature_counts_in_sidebar;
  in.show_advanced = working.advanced.show_advanced_controls;
  const Settings& shown = shown_settings(state);
  for (const ui::NavSection& section : ui::NAV_SECTIONS) {
    if (feature_switch_on(section.page, shown)) in.switched_on.push_back(section.page);
    // A section's own page was handled just above. Skipping it here keeps a section such as Home
    // with {Home} from being listed twice.
    for (Page page : section.pages)
      if (page != section.page && feature_switch_on(page, shown)) in.switched_on.push_back(page);
  }
  in.width = sizes.sidebar;
  // Read before the inputs are moved into the lazy element, since the width choice below still
  // needs it.
  const bool collapsed = in.collapsed;
  // The builder captures nothing, so it can't use state that the comparison would miss.
  Element kept = Lazy({Length::fill(), Length::fill()}, std::move(in), [](const SidebarInputs& in) {
    return sidebar_column(in);
  });
  return ui::MotionLayer::width_pair(std::move(kept), !collapsed, kCollapsedColumn, sizes.sidebar);
}

}  // namespace quellmark
