/*
 * Lays out the gallery's scenes in both languages and at several sizes, and collects as text
 * whatever does not fit. A table of scene sets says how to build and size each scene, and
 * layout_problems walks it, placing a pointer first where a set asks for one. Whole pages in the
 * window frame are then checked for controls outside their columns and rule names cut too short,
 * and the widget scenes come last. A failed check adds an entry to the list and the run goes on,
 * so one call reports many problems. The current locale is changed on the way and put back at the
 * end.
 */
#include "windows/gallery/layout_check.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "platform/windows/dwrite_text.h"
#include "support/toolkit/fit_check.h"
#include "settings/settings.h"
#include "support/toolkit/regions.h"
#include "toolkit/display_list.h"
#include "toolkit/user_interface.h"
#include "ui/pages/process_power_plans/state.h"
#include "ui/shell/frame.h"
#include "ui/strings/strings.h"
#include "windows/gallery/adaptive_scenes.h"
#include "windows/gallery/feature_scenes.h"
#include "windows/gallery/frame_scenes.h"
#include "windows/gallery/gallery.h"
#include "windows/gallery/page_scenes.h"
#include "windows/gallery/process_scenes.h"
#include "windows/gallery/root_scenes.h"
#include "windows/gallery/size_check.h"
#include "windows/gallery/widgets_scene.h"

namespace quellmark::gallery {

namespace {

namespace pw = platform::windows;

using Build = std::function<toolkit::Element(const std::string& scene, bool chinese)>;

// One group of scenes with what is needed to lay them out. own_size and build must be set. `page`
// must be set whenever whole_window is false, since layout_problems then calls it without testing
// for null; `pressed` and `prelude` are tested and may stay null.
struct SceneSet {
  std::string name;
  std::vector<std::string> scenes;
  std::function<toolkit::Size(const std::string&)> own_size;
  Build build;
  // Whole-window scenes are also laid out at the window's sizes; page columns at the columns
  // those sizes leave.
  bool whole_window = true;
  // The id of the control the pointer is placed on for a scene. An empty string means the scene is
  // laid out without a pointer.
  std::string (*pressed)(const std::string&) = nullptr;
  // The page a page-column scene shows, whose side panel narrows its column.
  Page (*page)(const std::string&) = nullptr;
  // What the window showed before the scene, the pointer resting on it.
  std::optional<RootScenePrelude> (*prelude)(const std::string&, bool chinese) = nullptr;
};

// The entries are filled in by position, so a new field in SceneSet belongs at its end, or the
// values after it shift.
std::vector<SceneSet> scene_sets() {
  std::vector<SceneSet> sets;
  sets.push_back({"frame", frame_scene_names(),
                  [](const std::string&) { return frame_scene_size(); }, frame_scene_view});
  sets.push_back({"root", root_scene_names(),
                  [](const std::string&) { return root_scene_size(); }, root_scene_view, true,
                  nullptr, nullptr, root_scene_prelude});
  for (const WindowSceneSet& set : window_scene_sets()) {
    // Copied so that the lambda holds its own size and does not depend on `set`, which is gone
    // once the loop moves on.
    const toolkit::Size size = set.size;
    sets.push_back({"window", set.names, [size](const std::string&) { return size; },
                    window_scene_view});
  }
  sets.push_back({"power plans", power_plan_scene_names(),
                  [](const std::string&) { return power_plan_scene_size(); },
                  power_plan_scene_view, true, power_plan_scene_pressed});
  sets.push_back({"adaptive", adaptive_page_scene_names(),
                  [](const std::string&) { return adaptive_page_scene_size(); },
                  adaptive_scene_view});
  // The same view builder as the pages above, but a set of its own because the editors have a
  // different size.
  sets.push_back({"adaptive editor", adaptive_editor_scene_names(),
                  [](const std::string&) { return adaptive_editor_scene_size(); },
                  adaptive_scene_view});
  // Page columns rather than whole windows. page_scene_size is passed directly because it takes
  // the scene's name, so the size can differ from scene to scene; the null keeps `pressed` empty
  // so that the page function lands in its own field.
  sets.push_back({"pages", page_scene_names(), page_scene_size, page_scene_view, false, nullptr,
                  page_scene_page});
  sets.push_back({"priority", priority_page_scene_names(),
                  [](const std::string&) { return priority_page_scene_size(); }, page_scene_view,
                  false, nullptr, page_scene_page});
  sets.push_back({"features", feature_scene_names(),
                  [](const std::string&) { return feature_scene_size(); }, feature_scene_view,
                  false, nullptr, feature_scene_page});
  return sets;
}

// Used for messages only: a fraction is cut off, so a width of 712.5 reads as 712.
std::string size_name(toolkit::Size size) {
  return std::to_string(static_cast<int>(size.width)) + "x" +
         std::to_string(static_cast<int>(size.height));
}

// The frame's columns as the laid-out window places them: the sidebar; the header, down to the
// page; the page; the unsaved-changes card; the side panel above the rule over its toggle, and the
// toggle.
std::vector<testing::LayoutColumn> frame_columns(toolkit::UserInterface& ui) {
  // A region that was not laid out adds no column instead of failing, so a page without a side
  // panel or unsaved-changes card goes through the same code.
  testing::Regions regions;
  ui.operate(regions);
  const auto& found = regions.found;
  std::vector<testing::LayoutColumn> columns;
  auto region = [&found](const std::string& id) -> std::optional<toolkit::Rectangle> {
    const auto at = found.find(id);
    if (at == found.end()) return std::nullopt;
    return at->second;
  };
  if (auto sidebar = region(kSidebarId)) columns.push_back({"sidebar", kSidebarId, *sidebar, {}});
  const auto page = region("page_content");
  // The height is measured from the header's top to the page's top, not taken from the header's
  // own region, so the header column is only made when both are there. A header at y 8 over a page
  // at y 60 gives a column 52 high.
  if (auto header = region("header"); header && page)
    columns.push_back({"header", "header",
                       {header->x, header->y, header->width, page->y - header->y},
                       {}});
  if (page) columns.push_back({"page", "page_content", *page, {}});
  if (auto bar = region(kUnsavedBarId)) columns.push_back({"unsaved bar", kUnsavedBarId, *bar, {}});
  // The side panel is split with the help of its toggle, so both regions have to be found before
  // either column is added.
  const auto panel = region("side_panel");
  const auto toggle = region("side_panel.toggle");
  if (panel && toggle) {
    // The rule sits 2 px above the toggle, 2 px below the panel's content.
    const float footer = toggle->y - 3;
    // The panel is cut at the footer line and the strip below it is handed over as well. With a
    // panel from y 100 to 740 and a toggle at y 700, the footer starts at 697: 597 px of content
    // above and a strip of 43 below, together the panel's 640.
    columns.push_back({"side panel", "side_panel",
                       {panel->x, panel->y, panel->width, footer - panel->y},
                       toolkit::Rectangle{panel->x, footer, panel->width, panel->bottom() - footer}});
    columns.push_back({"side panel toggle", "side_panel.toggle", *toggle, {}});
  }
  return columns;
}

// A page in the whole window, laid out and drawn once (rows of a lazy list exist once drawn).
struct FramedPage {
  FramedPage(const PageInFrame& shown, bool chinese, toolkit::Size size,
             toolkit::TextMeasurer& measurer)
      : frame(page_in_frame(shown, chinese)), ui(frame->view(), size, toolkit::Tree(), measurer) {
    // Drawing has to come before any operate call on `ui`, or rows that are made while drawing
    // would not be found. The drawn list itself is thrown away.
    toolkit::DisplayList drawn(size);
    ui.draw(drawn, toolkit::Cursor::unavailable());
  }
  // Declared before `ui` on purpose: the constructor builds the view from it, and members are
  // destroyed in reverse order, so the scene's state outlives the interface made from it.
  std::unique_ptr<FrameScene> frame;
  toolkit::UserInterface ui;
};

// Every page in the whole window at both sizes, its side panel open and closed: each button,
// field, switch and slider inside its column, and the side panel's content above its footer.
// Then the pages that add an app by its path, at the least size with the side panel open and a
// browsed path in their search: Add shows inside the page.
void frame_column_problems(bool chinese, toolkit::TextMeasurer& measurer,
                           std::vector<LayoutProblem>& out) {
  const std::string language = chinese ? " zh-TW " : " en ";
  // Checks one page at one size. A new FramedPage is built for every call, so nothing opened or
  // scrolled carries over to the next.
  auto check = [&](const PageInFrame& shown, toolkit::Size size, const std::string& scene) {
    const std::string where = "columns " + scene + language + size_name(size) +
                              (shown.side_panel_closed ? " side panel closed: " : ": ");
    FramedPage framed(shown, chinese, size, measurer);
    const std::vector<testing::LayoutColumn> columns = frame_columns(framed.ui);
    for (const std::string& problem : testing::controls_outside_columns(framed.ui, columns))
      out.push_back({"columns " + scene, where + problem});
    // The Add button is only looked for when a path was browsed; the other pages are done here.
    if (shown.browsed.empty()) return;
    testing::Regions regions;
    framed.ui.operate(regions);
    const auto add = regions.found.find(kAppPowerRulesAddId);
    const auto page = regions.found.find("page_content");
    // A missing button or page is reported as a problem, and it has to be tested first because the
    // next branch reads both regions. That branch allows 1 px on either side: with a page ending
    // at x 700, Add may end at 701 but not at 702.
    if (add == regions.found.end() || page == regions.found.end()) {
      out.push_back({"columns " + scene, where + "no Add button"});
    } else if (add->second.x < page->second.x - 1 ||
               add->second.right() > page->second.right() + 1) {
      out.push_back({"columns " + scene,
                     where + "Add at x " + std::to_string(static_cast<int>(add->second.x)) +
                         " to " + std::to_string(static_cast<int>(add->second.right())) +
                         " outside the page ending at x " +
                         std::to_string(static_cast<int>(page->second.right()))});
    }
  };
  // Four layouts a page: two window sizes, each with the side panel open and closed.
  for (Page page : all_pages()) {
    for (const toolkit::Size size : {kDefaultWindow, kLeastWindow})
      for (bool closed : {false, true})
        check({page, closed, {}}, size, std::string(page_label_key(page)));
  }
  for (Page page : {Page::ByForeground, Page::ByRunningApp})
    check({page, false, kBrowsedPath}, kLeastWindow, std::string(page_label_key(page)) + " browsed");
}

// Every page in the whole window at both sizes, its side panel open and closed: each rule name
// the settings hold reads whole or as a dozen letters at least.
void short_rule_name_problems(bool chinese, toolkit::TextMeasurer& measurer,
                              std::vector<LayoutProblem>& out) {
  // The names looked for are those of the default settings, gathered once from both rule lists and
  // then passed along for every page. A rule list added to the settings is not covered until its
  // names are added here.
  const Settings settings = default_settings();
  std::vector<std::string> names;
  for (const ByCpuLoadRule& rule : settings.by_cpu_load.rules) names.push_back(rule.name);
  for (const ByTimeRule& rule : settings.by_time.rules) names.push_back(rule.name);
  const std::string language = chinese ? " zh-TW " : " en ";
  for (Page page : all_pages()) {
    for (const toolkit::Size size : {kDefaultWindow, kLeastWindow}) {
      for (bool closed : {false, true}) {
        const std::string scene = std::string(page_label_key(page));
        FramedPage framed({page, closed, {}}, chinese, size, measurer);
        for (const std::string& problem : testing::names_shown_short(framed.ui, names, 12))
          out.push_back({"names " + scene, "names " + scene + language + size_name(size) +
                                               (closed ? " side panel closed: " : ": ") +
                                               problem});
      }
    }
  }
}

}  // namespace

// The width a page's scene gets inside a window of the given size; the height stays that of the
// window. The scenes draw the page padding themselves, so 20 px a side is added back to the
// content width: 560 px of content makes a column of 600.
toolkit::Size page_column(toolkit::Size window, Page page) {
  constexpr float kScenePagePadding = 20;
  const float panel = side_panel_column_width(side_panel_kind(page) != SidePanelKind::None,
                                              false, frame_sizes(window.width));
  return {page_column_width(window.width, false, panel) + 2 * kScenePagePadding, window.height};
}

// Sorted by scene name alone, and a name not listed counts as a page column. A new dialog or side
// panel scene must be added here, or it is laid out at the wrong width.
ScenePart scene_part(const std::string& scene) {
  if (scene == "process-filters" || scene == "cpu-presets") return ScenePart::SidePanel;
  // Dialogs, and the context menu with its submenu, lie over the whole window.
  if (scene == "process-menu" || scene == "process-details" || scene == "process-rulesets" ||
      scene == "process-stop" ||
      scene == "process-rulesets-all" || scene == "cpu-tile-editor" ||
      scene == "cpu-limiter-editor")
    return ScenePart::Window;
  return ScenePart::PageColumn;
}

// Gives the space a scene has in a real window, by the part it belongs to. `page` matters only for
// page columns, where it decides whether a side panel takes some of the width.
toolkit::Size opening_size(toolkit::Size window, const std::string& scene, Page page) {
  switch (scene_part(scene)) {
    case ScenePart::Window:
      return window;
    case ScenePart::SidePanel: {
      // The side panel scenes pad their content above and below only, or 20 a side.
      const float inset = scene == "cpu-presets" ? 40 : 0;
      return {side_panel_column_width(true, false, frame_sizes(window.width)) -
                  2 * kSidePanelInset + inset,
              window.height};
    }
    // Leaves the switch so that the return below handles page columns and the function ends in a
    // return on every path.
    case ScenePart::PageColumn:
      break;
  }
  return page_column(window, page);
}

std::vector<LayoutProblem> layout_problems() {
  // Kept as a copy of the text, because building scenes changes the current locale that the
  // pointer leads to.
  const std::string before = *current_locale();
  std::vector<LayoutProblem> out;
  for (bool chinese : {false, true}) {
    auto engine = pw::DWriteText::create(chinese ? "zh-tw" : "en-us");
    // Without a text engine nothing can be measured. The error goes into the list under an empty
    // scene name, so the language does not pass unchecked, and the other language still runs.
    if (!engine) {
      out.push_back({"", engine.error().message});
      continue;
    }
    const std::string language = chinese ? " zh-TW " : " en ";
    for (const SceneSet& set : scene_sets()) {
      for (const std::string& scene : set.scenes) {
        // The scene's own size comes first, then up to two more from the window sizes.
        std::vector<toolkit::Size> sizes = {set.own_size(scene)};
        for (const toolkit::Size window : {kDefaultWindow, kLeastWindow}) {
          const toolkit::Size size =
              set.whole_window ? window : opening_size(window, scene, set.page(scene));
          // The whole tab of the details dialog is laid out at its own size only.
          if (scene == "process-rulesets-all") continue;
          // A size already in the list is not laid out twice: a scene whose own size is the
          // default window gets two layouts, not three.
          if (std::find(sizes.begin(), sizes.end(), size) == sizes.end()) sizes.push_back(size);
        }
        for (const toolkit::Size size : sizes) {
          // A new measurer for each scene and size, all over the one engine of this language, so
          // cached measurements are not carried between layouts.
          toolkit::CachedTextMeasurer measurer(**engine);
          const std::string where = set.name + " " + scene + language + size_name(size) + ": ";
          // Inside this loop `before` is the view shown ahead of the scene and hides the saved
          // locale of the same name; the call that restores the locale stands outside the loop and
          // uses the outer one.
          std::optional<RootScenePrelude> before =
              set.prelude != nullptr ? set.prelude(scene, chinese) : std::nullopt;
          // A prelude's hovered id wins over a pressed one, and with neither the id is empty and
          // no pointer is placed.
          const std::string id = before             ? before->hovered
                                 : set.pressed != nullptr ? set.pressed(scene)
                                                          : "";
          std::optional<toolkit::Point> pointer;
          if (!id.empty()) {
            // centre_of uses up the view it is given, so the prelude is built a second time here
            // and the one in `before` is kept for the check below.
            pointer = before ? centre_of(std::move(set.prelude(scene, chinese)->view), size,
                                         measurer, id)
                             : centre_of(set.build(scene, chinese), size, measurer, id);
            // An id that is not in the layout is a problem of its own. This size is skipped then,
            // since there is no point to rest the pointer on.
            if (!pointer) {
              out.push_back({set.name + " " + scene, where + "no " + id});
              continue;
            }
          }
          // With a prelude, its view and then the scene are checked in turn under the same
          // pointer. The point is dereferenced there, so a prelude must always name a hovered id
          // that is not empty.
          const testing::FitReport report =
              before ? testing::check_fit_after(std::move(before->view), set.build(scene, chinese),
                                                size, measurer, *pointer)
                     : testing::check_fit(set.build(scene, chinese), size, measurer, pointer);
          for (const std::string& problem : report.problems)
            out.push_back({set.name + " " + scene, where + problem});
        }
      }
    }
    {
      // These checks go over whole pages and not over the scene table, so they run once for each
      // language and share one measurer.
      toolkit::CachedTextMeasurer measurer(**engine);
      frame_column_problems(chinese, measurer, out);
      short_rule_name_problems(chinese, measurer, out);
      frame_size_problems(chinese, measurer, out);
    }
    // Widget scenes are laid out at their own size only, without the window sizes or a pointer.
    for (const std::string& scene : widget_scene_names()) {
      const Language lang = chinese ? Language::Chinese : Language::English;
      // Has to come before widgets_view, so that the view is both built and measured with this
      // language current.
      use_language(lang);
      toolkit::CachedTextMeasurer measurer(**engine);
      for (const std::string& problem :
           testing::check_fit(widgets_view(widget_state(scene, lang, false)),
                              widget_scene_size(scene), measurer)
               .problems)
        out.push_back({"widgets " + scene, "widgets " + scene + language + problem});
    }
  }
  // Puts back the locale found at the start, so that code running after the check sees the
  // language it had before.
  set_current_locale(before);
  return out;
}

}  // namespace quellmark::gallery
