/*
 * Builds the widget gallery's scenes as element trees, each made from a WidgetsState and the
 * current locale. widgets_view sets the locale, then picks the scene by its name; a click or typed
 * text comes back as a WidgetsMessage, which apply_widgets turns into a changed state and a line
 * of text, and the next widgets_view draws that state. The size, the region ids and the pointer
 * script of a scene are looked up by the same name in separate functions, so a new or renamed
 * scene has to be entered in each of them. Names without an entry fall back to defaults, with the
 * buttons scene as the view.
 */
#include "windows/gallery/widgets_scene.h"

#include <algorithm>
#include <cmath>

#include "toolkit/controls.h"
#include "toolkit/scrollable.h"
#include "toolkit/widgets.h"
#include "support/widgets/sample_rules.h"
#include "ui/pages/adaptive_engine/rows.h"
#include "ui/pages/advanced_power_plan_tuning/state.h"
#include "ui/pages/by_activity/state.h"
#include "ui/pages/power_rules/state.h"
#include "ui/pages/process_power_plans/state.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/history_chart.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/page_nav.h"
#include "ui/widgets/popover.h"
#include "ui/widgets/priority_choice.h"
#include "ui/widgets/rule_table.h"
#include "ui/widgets/select.h"
#include "ui/widgets/status_panel.h"
#include "ui/widgets/steppers.h"
#include "ui/widgets/styles.h"
#include "windows/gallery/picker_scene.h"

namespace quellmark::gallery {

using namespace toolkit;
using ui::AnimatedButton;
using ui::AnimatedCheckbox;
using ui::send;

namespace {

// The id goes on a box around the content, not on the widget itself. widget_regions lists these
// ids as plain strings, so renaming one here means renaming it there too.
Element mark(const std::string& id, Element content) {
  return ui::fluid_box(std::move(content)).id(WidgetId{id});
}

// The numbers differ between the buttons of a scene so that the "pressed N" text from
// apply_widgets tells which one was hit. The three status panels share 80.
ui::MessageFn press(int id) { return send(WidgetsMessage{WidgetPressed{id}}); }

// Reads the global locale, not the state, so it is right only after use_language has run. The
// comparison is exact: any locale other than "zh-TW" gets the English texts.
bool zh() { return *current_locale() == "zh-TW"; }

// Made-up running apps with fixed paths, so the scenes look the same whatever runs on the machine.
std::vector<RunningApp> sample_apps() {
  std::vector<RunningApp> apps;
  const char* names[] = {"code.exe", "steam.exe", "obs64.exe", "chrome.exe", "notepad.exe"};
  const char* paths[] = {"C:\\Program Files\\Editor\\Code.exe",
                         "C:\\Program Files (x86)\\Steam\\steam.exe",
                         "C:\\Program Files\\OBS\\bin\\64bit\\obs64.exe",
                         "C:\\Program Files\\Browser\\chrome.exe", "C:\\Windows\\notepad.exe"};
  // The bound of 5 has to match both arrays: a name and a path are paired by their index.
  for (int i = 0; i < 5; ++i)
    apps.push_back({names[i], {paths[i], true, {}}, true, nullptr});
  return apps;
}

// Shows the button looks side by side. Its selections are constants and nothing is read from the
// state, so a press is counted by apply_widgets but leaves the picture as it was.
Element buttons_scene(const WidgetsState& s) {
  Row looks;
  looks.add(AnimatedButton(Text(zh() ? "預設" : "Default")).on_press(press(1)).into_element());
  looks.add(AnimatedButton(Text(zh() ? "輕量" : "Subtle")).subtle().on_press(press(2)).into_element());
  looks.add(AnimatedButton(Text(zh() ? "填滿" : "Filled")).filled().on_press(press(3)).into_element());
  looks.add(AnimatedButton(Text(translate_or_key("common.add"))).primary().on_press(press(4)).into_element());
  Row more;
  more.add(AnimatedButton(Text(zh() ? "次要" : "Secondary")).secondary().on_press(press(5)).into_element());
  more.add(AnimatedButton(Text(translate_or_key("common.remove"))).danger().on_press(press(6)).into_element());
  // This button gets no on_press, and that alone is what makes it the disabled sample.
  more.add(AnimatedButton(Text(zh() ? "已停用" : "Disabled")).primary().into_element());
  more.add(ui::remove_button(press(7)));
  // An empty message function gives the remove button nothing to send, as the counterpart of the
  // working one before it.
  more.add(ui::remove_button(ui::MessageFn()));
  Row nav;
  // The first entry is the selected one, with its bar, icon and button all driven by i == 0. The
  // presses report 10 and 11.
  for (int i = 0; i < 2; ++i) {
    nav.add(Row(elements(ui::selection_bar(i == 0), ui::ui_icon(i == 0 ? "icons/house.svg" : "icons/cpu.svg"),
                         AnimatedButton(Text(i == 0 ? (zh() ? "首頁" : "Home") : (zh() ? "處理程序" : "Processes")))
                             .selected(i == 0)
                             .on_press(press(10 + i))
                             .into_element()))
                .spacing(6)
                .align_items(Alignment::Center));
  }
  Row segments(elements(
      ui::segmented_choice_button(zh() ? "效能核心" : "Performance", true, press(20), true).into_element(),
      ui::segmented_choice_button(zh() ? "效率核心" : "Efficiency", false, press(21), true).into_element()));
  Row compact(elements(
      ui::segmented_choice_button(zh() ? "開" : "On", false, press(22), false).into_element(),
      ui::segmented_choice_button(zh() ? "關" : "Off", true, press(23), false).into_element()));
  (void)s;
  return Column(elements(mark("looks", std::move(looks).spacing(8)), mark("more", std::move(more).spacing(8).align_items(Alignment::Center)),
                         mark("nav", std::move(nav).spacing(16)),
                         mark("segments", std::move(segments).width(Length::fixed(440))),
                         mark("compact", std::move(compact).width(Length::fixed(200)))))
      .spacing(14)
      .padding(Padding::all(16));
}

Element controls_scene(const WidgetsState& s) {
  // Shared by the toggles and the checkboxes. It captures nothing, so it can be copied into each
  // of them, and all of them write the same s.checked. Only the second checkbox draws that value;
  // the others are given constants and stay as they are.
  auto toggled = [](bool v) { return AnyMessage(WidgetsMessage{WidgetChecked{v}}); };
  // The third toggle is a bare Toggler without a handler, put into the motion layer directly, so
  // the row holds on, off and one that can't be switched.
  Row toggles(elements(ui::on_off_toggle(true, toggled), ui::on_off_toggle(false, toggled),
                       ui::with_motion_layer(Toggler(true).size(20), true, ui::MotionKind::Toggle, 0)));
  Column boxes;
  boxes.add(AnimatedCheckbox(true).label(translate_or_key("common.preserve_background_priority")).on_toggle(toggled).into_element());
  boxes.add(AnimatedCheckbox(s.checked).label(translate_or_key("common.enable")).on_toggle(toggled).into_element());
  boxes.add(AnimatedCheckbox(true).label(zh() ? "已停用（勾選）" : "Disabled, checked").into_element());
  Row pills;
  // The key serves twice, as the text to translate and as the tone that picks the pill's style.
  // The style function runs later with the theme and keeps only the pointer, which holds because
  // string literals live as long as the program.
  for (const char* tone : {"common.applied", "common.error", "common.waiting", "common.unknown", "common.inactive"}) {
    pills.add(Container(Text(translate_or_key(tone)).size(12))
                  .padding(Padding::symmetric(2, 8))
                  .themed([tone](const Theme& t) { return ui::status_pill_style(t, tone); }));
  }
  Row badges;
  // Zero takes the other branch of the badge style, while 3 and 12 show the same style with one
  // and two digits. The count is captured by value since the style is worked out after the loop
  // has moved on.
  for (int count : {0, 3, 12}) {
    badges.add(Container(Text(std::to_string(count)).size(12))
                   .padding(Padding::symmetric(1, 6))
                   .themed([count](const Theme& t) { return ui::count_badge_style(t, count != 0); }));
  }
  return Column(elements(mark("toggles", std::move(toggles).spacing(20).align_items(Alignment::Center)),
                         mark("boxes", std::move(boxes).spacing(10)),
                         mark("pills", std::move(pills).spacing(8)),
                         mark("badges", std::move(badges).spacing(8))))
      .spacing(16)
      .padding(Padding::all(16));
}

Element icons_scene(const WidgetsState&) {
  std::vector<Element> icons;
  // The lookup's result is dereferenced unchecked, so every entry of bundled_icons must be found
  // again by its own path.
  for (const ui::BundledIcon& icon : ui::bundled_icons())
    icons.emplace_back(ui::SvgView(*ui::bundled_icon(icon.path), 24, 24, ui::icon_color));
  WrappingRow grid(std::move(icons));
  Row frames;
  // Every third frame of the chevron's turn, from 0 to 18, so chevron_frames must hold at least 19
  // frames.
  for (int k : {0, 3, 6, 9, 12, 15, 18}) {
    frames.add(Element(ui::SvgView(ui::chevron_frames()[static_cast<std::size_t>(k)], 24, 24,
                                   [](const Theme& t) { return t.palette.primary; })));
  }
  return Column(elements(mark("grid", std::move(grid).spacing(12).line_spacing(12).width(Length::fixed(440))),
                         mark("chevrons", std::move(frames).spacing(12))))
      .spacing(18)
      .padding(Padding::all(16));
}

Element blocks_scene(const WidgetsState& s) {
  Column body;
  body.add(ui::labeled_row("process_priority.foreground_detection",
                           ui::on_off_toggle(true, [](bool v) { return AnyMessage(WidgetsMessage{WidgetChecked{v}}); })));
  body.add(ui::labeled_row("common.default", Text(translate_or_key("common.none"))));
  // Padding runs top, right, bottom, left, so the 32 is on the right, where it keeps typed text
  // away from the field's end. Each change is sent as WidgetSearch and comes back through s.search
  // on the next build.
  Element field = ui::text_field(translate_or_key("common.search_running_apps"), s.search)
                      .padding(Padding{5, 32, 5, 5})
                      .on_input([](std::string v) { return AnyMessage(WidgetsMessage{WidgetSearch{std::move(v)}}); });
  // With an empty search there is nothing to clear, so the function passed is empty. Otherwise it
  // sends an empty WidgetSearch, which apply_widgets stores, and the next build takes this first
  // branch again.
  Element search = ui::search_field_with_clear(
      std::move(field), s.search.empty() ? ui::MessageFn() : send(WidgetsMessage{WidgetSearch{""}}));
  Element card = ui::section_card(Row(elements(Text(translate_or_key("process_list.app_name")))),
                                  Container(Text(translate_or_key("process_priority.no_exclusions"))).padding(Padding::all(16)));
  // The two sections are fixed open and closed to show both looks at once. Their headers send
  // presses 30 and 31 and don't fold anything; the section that really opens is in flow_scene.
  return Column(elements(
                    mark("panel", ui::panel(ui::labeled_row("common.visible_window_detection", Text("")))),
                    mark("section_open", ui::collapsible_section("memory_trim.category_safety", true, press(30),
                                                                 Space(Length::shrink(), Length::shrink()),
                                                                 std::move(body))),
                    mark("section_closed", ui::collapsible_section("common.visible_window_detection", false, press(31),
                                                                   Space(Length::shrink(), Length::shrink()),
                                                                   Column(elements(Text("hidden"))))),
                    mark("search", Container(std::move(search)).width(Length::fixed(320))),
                    mark("card", std::move(card))))
      .spacing(12)
      .padding(Padding::all(16))
      .width(Length::fill());
}

// The menu is built up front and handed to the Popover together with its trigger; the scene's
// script opens it with a right press.
Element popover_scene(const WidgetsState&) {
  Element menu = Container(Column(elements(
                                      AnimatedButton(Text(translate_or_key("common.edit"))).width(Length::fill()).subtle().on_press(press(40)).into_element(),
                                      AnimatedButton(Text(translate_or_key("common.remove"))).width(Length::fill()).danger_subtle().on_press(press(41)).into_element()))
                                      .width(Length::fixed(160)))
                     .padding(Padding::all(4))
                     .themed(ui::raised_panel_style);
  // The swatch is an empty 28 px space with a coloured background. With the button's padding of 2
  // on each side it comes to 32 px, which the pointer in widget_script relies on.
  Element trigger = AnimatedButton(Container(Space(Length::fixed(28), Length::fixed(28))).themed([](const Theme&) {
                      ContainerStyle st;
                      st.background = Color::from_rgb8(0x3a, 0x86, 0xd8);
                      st.border.radius = Radius::all(4);
                      return st;
                    }))
                        .padding(2)
                        .on_press(press(42))
                        .into_element();
  return Column(elements(Text(zh() ? "在色塊上按右鍵" : "Right-click the swatch"),
                         mark("trigger", Element(ui::Popover(std::move(trigger), std::move(menu), 0x3a86d8, true)))))
      .spacing(10)
      .padding(Padding::all(16));
}

// Built on the first call and kept, so the scenes share one list and the reference stays valid.
// The entries hold no translated text, so a change of language doesn't make them stale.
const std::vector<RunningApp>& gallery_apps() {
  static const std::vector<RunningApp> apps = sample_apps();
  return apps;
}

// The filled table and the empty one stand together, so the message for no rules can be seen next
// to real rows.
Element rule_table_scene(const WidgetsState&) {
  return Column(elements(mark("table", quellmark::testing::sample_rule_table(5, gallery_apps(), text_paths())),
                         mark("empty", ui::app_rule_table(translate_or_key("by_running_app.power_plan"),
                                                          ui::RuleRows{},
                                                          translate_or_key("common.no_custom_rules")))))
      .spacing(16)
      .padding(Padding::all(16))
      .width(Length::fill());
}

Element priority_scene(const WidgetsState& s) {
  // The section reads its folds and search from s.priority and its rules from s.settings, the same
  // two that apply_widgets passes to update_priority_exclusions_section. Both must go on using
  // process_priority, or clicks would change a feature that isn't shown.
  return mark("section", Container(ui::priority_exclusions_section_view(s.priority, s.settings, PriorityFeature::process_priority,
                                                                       gallery_apps(), text_paths())
                                       .map([](AnyMessage m) {
                                         // The section sends its own message type, while
                                         // apply_widgets takes only WidgetsMessage, so it is
                                         // wrapped here. A message of another type gives a null
                                         // pointer and passes through unchanged.
                                         if (auto* p = m.get<ui::PriorityPageMessage>()) return AnyMessage(WidgetsMessage{std::move(*p)});
                                         return m;
                                       }))
                             .padding(Padding::all(16))
                             .height(Length::fixed(760 - 32)));
}

Element steppers_scene(const WidgetsState&) {
  static const ui::FieldDrafts kNoDrafts;
  static const ui::DraftField kThawDuration{"app_suspension.timing.2", "app_suspension.thaw_duration", 1, 3600};
  // Text typed into the steppers is sent as WidgetSearch and lands in s.search, which this scene
  // doesn't draw. The values below are constants, so the steppers keep their numbers however they
  // are used.
  auto text_message = [](std::string v) { return AnyMessage(WidgetsMessage{WidgetSearch{std::move(v)}}); };
  std::vector<PowerPlanInfo> plans = {{"{381b4222}", "Balanced", true}, {"{a1841308}", "Power saver", false}};
  // The CPU limiter's new value is sent as the id of a WidgetPressed, so setting it to 41 is
  // reported as "pressed 41".
  return Column(elements(
                    mark("activity", ui::numeric_stepper_by_activity(kNoDrafts, by_activity_timing_field(true), 1000, 250, ui::kUnitMilliseconds, text_message)),
                    mark("limiter", ui::numeric_stepper_cpu_limiter({}, {"limiter.field", "cpu_limiter.focus_allowed_cpu_time", 1, 100}, 0, 40,
                                                                    [](std::uint8_t v) { return AnyMessage(WidgetsMessage{WidgetPressed{v}}); },
                                                                    text_message)),
                    mark("suspension", ui::numeric_stepper_app_suspension(kNoDrafts, kThawDuration, 3600, text_message)),
                    mark("switch", ui::on_off_toggler_by_activity("by_activity.keyboard_input", true,
                                                                  [](bool v) { return AnyMessage(WidgetsMessage{WidgetChecked{v}}); })),
                    mark("plan", Container(ui::power_plan_select_by_activity(plans, std::string("{381b4222}"),
                                                                             [](ui::PowerPlanChoice) { return AnyMessage(WidgetsMessage{WidgetPressed{50}}); }))
                                     .width(Length::fixed(240)))))
      .spacing(12)
      .padding(Padding::all(16))
      .width(Length::fill());
}

// The By Activity page's plan picker over a row whose right half is empty, so that an open list
// shows where it covers that row.
Element plan_picker_scene(const WidgetsState&) {
  // Serves both plan-hover and plan-open; the two differ only in whether the script presses the
  // field. The third plan makes the open list reach further over the panel below.
  std::vector<PowerPlanInfo> plans = {{"{381b4222}", "Balanced", true},
                                      {"{a1841308}", "Power saver", false},
                                      {"{8c5e7fda}", "High performance", false}};
  Element picker = ui::power_plan_select_by_activity(
      plans, std::string("{381b4222}"),
      [](ui::PowerPlanChoice) { return AnyMessage(WidgetsMessage{WidgetPressed{51}}); });
  return Column(elements(mark("plan", ui::panel(ui::labeled_row("by_activity.idle_plan",
                                                                Container(std::move(picker)).width(Length::fixed(240))))),
                         mark("below", ui::panel(Container(Text(translate_or_key("by_activity.keyboard_input")))
                                                     .width(Length::fill())
                                                     .height(Length::fixed(120))))))
      .spacing(8)
      .padding(Padding::all(16))
      .width(Length::fill());
}

using SceneChoice = ui::LabeledChoice<std::size_t>;

// Each choice carries its index as its value, and that index is what WidgetChose later brings to
// apply_widgets.
std::vector<SceneChoice> scene_choices(std::size_t count) {
  std::vector<SceneChoice> out;
  for (std::size_t i = 0; i < count; ++i) {
    // Up to four choices get the word labels, which would repeat beyond that, so longer lists are
    // numbered from 1: with a count of 20, index 15 reads "Option 16".
    std::string label = count <= 4 ? select_choice_label(i)
                                   : (zh() ? "選項 " : "Option ") + std::to_string(i + 1);
    out.push_back(SceneChoice{std::move(label), i});
  }
  return out;
}

ui::Select<SceneChoice> scene_select(std::size_t count, std::optional<std::size_t> selected) {
  auto options = scene_choices(count);
  std::optional<SceneChoice> value;
  // The selected choice is copied out before the options are moved into the Select on the next
  // statement; the other way round it would read an emptied vector. No selection, or an index past
  // the end, leaves the field without a value.
  if (selected && *selected < options.size()) value = options[*selected];
  return ui::Select<SceneChoice>(std::move(options), std::move(value), [](SceneChoice c) {
    return AnyMessage(WidgetsMessage{WidgetChose{c.value}});
  });
}

// The choice is made of the feature's own number and a level, so the value passed must be one of
// the levels that feature offers. A pick only reports press 90 and the field keeps its level.
Element priority_field(PriorityFeature feature, std::uint8_t value) {
  const auto kind = static_cast<std::uint8_t>(feature);
  return ui::priority_choice_select(ui::priority_choice_options(feature, true),
                                    ui::PriorityChoice{kind, value},
                                    [](ui::PriorityChoice) { return AnyMessage(WidgetsMessage{WidgetPressed{90}}); },
                                    Length::fixed(200));
}

// Closed fields: one fitting its labels, the By Activity plan field, coloured priority levels, a
// field without options and one waiting for a choice.
Element select_scene(const WidgetsState& s) {
  const std::vector<PowerPlanInfo> plans = {{"381b4222-f694-41f0-9685-ff5bb260df2e", zh() ? "平衡" : "Balanced", true},
                                            {"a1841308-3541-4fab-bc81-f71556f20b4a", zh() ? "省電" : "Power saver", false}};
  // The selected GUID is in upper case and the list's in lower case, so "Balanced" shows here only
  // as long as the plans are compared without regard to case.
  Element plan = ui::power_plan_select_by_activity(plans, std::string("381B4222-F694-41F0-9685-FF5BB260DF2E"),
                                                   [](ui::PowerPlanChoice) { return AnyMessage(WidgetsMessage{WidgetPressed{91}}); });
  Row coloured(elements(priority_field(PriorityFeature::process_priority, 1),
                        priority_field(PriorityFeature::io_priority, 2),
                        priority_field(PriorityFeature::thread_priority, 7)));
  // This field sends WidgetChose like the first one, but its own value is always empty. A pick
  // made here therefore changes the first field and leaves the placeholder standing.
  Element waiting = scene_select(3, std::nullopt).placeholder(translate_or_key("common.custom")).width(Length::fixed(200));
  return Column(elements(mark("choice", scene_select(4, s.choice)),
                         mark("plan", Container(std::move(plan)).width(Length::fixed(240))),
                         mark("coloured", std::move(coloured).spacing(12)),
                         mark("empty", scene_select(0, std::nullopt).width(Length::fixed(200))),
                         mark("placeholder", std::move(waiting))))
      .spacing(14)
      .padding(Padding::all(16));
}

// The process priority field open below itself over an empty panel, its levels in their colours.
Element select_open_scene(const WidgetsState&) {
  // The panel below gives the open menu something to cover, so its edge and background can be told
  // from the scene's.
  return Column(elements(mark("field", priority_field(PriorityFeature::process_priority, 2)),
                         mark("below", ui::panel(Container(Text(translate_or_key("by_activity.keyboard_input")))
                                                     .width(Length::fill())
                                                     .height(Length::fixed(320))))))
      .spacing(8)
      .padding(Padding::all(16))
      .width(Length::fill());
}

// Twenty options near the bottom edge: the menu opens above, scrolled to the sixteenth.
Element select_above_scene(const WidgetsState&) {
  // The spacer leaves out the 16 px of top padding, which puts the field's top exactly at
  // kSelectAboveFieldY, where the script expects it. The column must stay without spacing, as any
  // gap would push the field down.
  return Column(elements(Space(Length::shrink(), Length::fixed(kSelectAboveFieldY - 16)),
                         mark("field", scene_select(20, 15).width(Length::fixed(240)))))
      .padding(Padding::all(16))
      .width(Length::fill());
}

Element chart_scene(const WidgetsState&) {
  std::vector<ui::HistoryChartPoint> samples;
  for (int i = 0; i < 30; ++i) {
    // The curves stay within 15 to 75 and 5 to 35, inside the 100 given to the chart. The first
    // sample is 45 and 35. No random numbers are used, so the chart is the same on every run.
    const double a = 45 + 30 * std::sin(i * 0.45), b = 20 + 15 * std::cos(i * 0.3);
    char la[16], lb[16];
    // The longest label is three characters such as "75%", so 16 bytes leave plenty of room, and
    // snprintf would cut a longer one off rather than overrun.
    std::snprintf(la, sizeof la, "%.0f%%", a);
    std::snprintf(lb, sizeof lb, "%.0f%%", b);
    samples.push_back({la, lb, a, b});
  }
  return Column(elements(Text(zh() ? "處理器負載" : "CPU load"),
                         mark("chart", ui::HistoryChart(std::move(samples), 100).width(Length::fixed(440)).height(Length::fixed(110)))))
      .spacing(8)
      .padding(Padding::all(16));
}

Element hover_scene(const WidgetsState&) {
  return Column(elements(mark("button", AnimatedButton(Text(zh() ? "移到這裡" : "Hover me")).width(Length::fixed(160)).on_press(press(60)).into_element())))
      .padding(Padding::all(16));
}

// The Adaptive Engine's preset label, its info icon at the row's right end under the pointer, so
// the help tip shows above it.
Element help_tip_scene(const WidgetsState&) {
  // The fixed size and the padding put the row exactly on the rectangle kHelpTipRow in the scene's
  // coordinates, and the end alignment brings the icon to its right edge. The script works out the
  // pointer from the same rectangle, so moving the row there moves both.
  return Container(mark("tip", Container(adaptive_page::setting_row_label("adaptive_engine.preset"))
                                   .width(Length::fixed(kHelpTipRow.width))
                                   .height(Length::fixed(kHelpTipRow.height))
                                   .align_x(Alignment::End)
                                   .align_y(Alignment::Center)))
      .padding(Padding{kHelpTipRow.y, 0, 0, kHelpTipRow.x});
}

// What a user clicks through: a button to hover, a checkbox, a section and a context menu.
Element flow_scene(const WidgetsState& s) {
  Element menu = Container(Column(elements(AnimatedButton(Text(translate_or_key("common.edit"))).width(Length::fill()).subtle().on_press(press(71)).into_element()))
                               .width(Length::fixed(140)))
                     .padding(Padding::all(4))
                     .themed(ui::raised_panel_style);
  // The checkbox and the section draw s.checked and s.expanded, so a click shows once
  // apply_widgets has changed the state and the view is built again. The two buttons only count
  // presses.
  return Column(elements(
                    mark("hover", AnimatedButton(Text(zh() ? "移到這裡" : "Hover me")).width(Length::fixed(160)).on_press(press(70)).into_element()),
                    mark("check", AnimatedCheckbox(s.checked).label(translate_or_key("common.enable")).on_toggle([](bool v) {
                                    return AnyMessage(WidgetsMessage{WidgetChecked{v}});
                                  }).into_element()),
                    mark("section", Container(ui::collapsible_section("common.visible_window_detection", s.expanded, send(WidgetsMessage{WidgetSection{}}),
                                                                      Space(Length::shrink(), Length::shrink()),
                                                                      Column(elements(Text(translate_or_key("common.visible_window_detection_help")).width(Length::fixed(380))))))
                                        .width(Length::fixed(440))),
                    mark("menu", Element(ui::Popover(AnimatedButton(Text(zh() ? "按右鍵" : "Right-click me")).on_press(press(72)).into_element(),
                                                     std::move(menu), 1, true)))))
      .spacing(14)
      .padding(Padding::all(16));
}

// The machine the status panels are shown for: on mains power, without administrator rights,
// its clock on UTC.
class GalleryPower final : public platform::PowerSource {
 public:
  std::optional<platform::AcLine> ac_line() override { return platform::AcLine::Online; }
};
// Fixed answers keep the panels independent of the real process. relaunch_elevated just reports
// failure, so a click in the gallery can't start anything.
class GallerySelf final : public platform::SelfProcess {
 public:
  Result<std::string> executable_path() const override { return std::string("quellmark.exe"); }
  std::uint32_t process_id() const override { return 1; }
  bool is_elevated() const override { return false; }
  bool relaunch_elevated(std::string_view) override { return false; }
};
class GalleryClock final : public platform::LocalTime {
 public:
  // With no offset, the times given to log_entry appear in the panels as they are written,
  // whatever time zone the machine is in.
  std::chrono::seconds utc_offset(WallTime) const override { return std::chrono::seconds(0); }
};

// The three are static so that they outlive the returned bundle and any view built with it.
ui::StatusPanelSystem panel_system() {
  static GalleryPower power;
  static GallerySelf self;
  static GalleryClock local_time;
  return {power, self, local_time};
}

ActionLogEntry log_entry(std::uint64_t seconds_of_day, const char* name, std::string reason) {
  ActionLogEntry entry;
  // The base is a whole multiple of 86400, the seconds of a day, so what is added is the time of
  // day in UTC: 9 * 3600 + 41 * 60 + 7 = 34867 stands for 09:41:07. The ull suffix keeps the step
  // to milliseconds in 64 bits, as the product doesn't fit in 32.
  entry.timestamp_ms = (1767225600ull + seconds_of_day) * 1000;
  entry.process_name = name;
  entry.reason = std::move(reason);
  return entry;
}

// One published status: efficiency denied for a protected process, By Time holding the
// balanced plan, the engine zoning six and two processors.
RuntimeSnapshot sample_snapshot() {
  // Starts from the initial status, so whatever isn't set below keeps the value it has before
  // anything was scanned.
  RuntimeStatus status = initial_runtime_status();
  auto& be = status.background_efficiency;
  be.scanned_processes = 214, be.applied_processes = 37, be.access_denied_processes = 3;
  be.skipped_processes = 12;
  auto& engine = status.adaptive_engine;
  engine.scanned = 214, engine.adjusted = 9, engine.skipped = 4;
  engine.state = 3, engine.applied_count = 2;
  engine.foreground_cpu_count = 6, engine.background_cpu_count = 2;
  engine.foreground_process_count = 3, engine.background_process_count = 14;
  status.adaptive_load.total_cpu = 523;
  status.adaptive_load.busiest_cpu = 1000;
  status.adaptive_load.bottleneck = BottleneckClass::CpuBound;
  PowerPlanStatus plan;
  plan.active_plan_guid = "381b4222-f694-41f0-9685-ff5bb260df2e";
  // The target equals the active plan, so the panel shows a plan that is already in force and not
  // one still to be switched to.
  plan.target_plan_guid = plan.active_plan_guid;
  plan.target_kind = PowerPlanTargetKind::DecisionPlan;
  plan.source = 4;
  ActionSummaries summaries;
  // The second entry, twelve seconds older, is the refusal that goes with the last count of 3. By
  // Time has no such entry below, and its last count is 0.
  summaries[ActionLogFeature::background_efficiency] = {
      log_entry(9 * 3600 + 41 * 60 + 7, "chrome.exe", zh() ? "背景程序" : "background app"),
      log_entry(9 * 3600 + 40 * 60 + 55, "", zh() ? "存取被拒" : "access denied"), 128, 3};
  summaries[ActionLogFeature::by_time] = {
      log_entry(8 * 3600, "", zh() ? "上班時間" : "working hours"), std::nullopt, 4, 0};
  RuntimeSnapshot snapshot;
  snapshot.status_generation = 42;
  // The parts are moved into shared objects that are const from here on, so they must be
  // completely filled before this point. Copies of the snapshot share them.
  snapshot.status = std::make_shared<const RuntimeStatus>(std::move(status));
  snapshot.power_plan_status = std::make_shared<const PowerPlanStatus>(std::move(plan));
  snapshot.action_summaries = std::make_shared<const ActionSummaries>(std::move(summaries));
  return snapshot;
}

Element status_panel_of(Page page, const Settings& settings, const RuntimeSnapshot& snapshot) {
  const std::vector<PowerPlanInfo> plans = {
      {"381B4222-F694-41F0-9685-FF5BB260DF2E", zh() ? "平衡" : "Balanced", true},
      {"a1841308-3541-4fab-bc81-f71556f20b4a", zh() ? "省電" : "Power saver", false}};
  // The result is dereferenced without a check, so call this only with a page for which
  // sidebar_status_panel returns a panel.
  return std::move(*ui::sidebar_status_panel(page, settings, snapshot, plans, panel_system(),
                                             press(80)));
}

// Turns on the features whose panels are shown. The status scenes share these settings, and
// status_scene switches By Time off again in a copy.
Settings panel_settings() {
  Settings settings;
  settings.background_efficiency.enabled = true;
  settings.by_time.enabled = true;
  settings.adaptive_engine.enabled = true;
  settings.adaptive_engine_process.limit_background_processors_enabled = true;
  return settings;
}

Element status_scene(const WidgetsState&) {
  const Settings settings = panel_settings();
  const RuntimeSnapshot snapshot = sample_snapshot();
  // A copy that differs in one flag and is shown with the same snapshot, so the inactive panel
  // differs from the By Time one through the setting alone.
  Settings off = settings;
  off.by_time.enabled = false;
  // Two columns of 300 with a gap of 24 and 16 of padding on each side make 656, which fits the
  // 680 that widget_scene_size gives this scene.
  return Row(elements(mark("efficiency", Container(status_panel_of(Page::BackgroundEfficiency, settings, snapshot))
                                            .width(Length::fixed(300))),
                      Column(elements(mark("by_time", Container(status_panel_of(Page::ByTime, settings, snapshot))
                                                          .width(Length::fixed(300))),
                                      mark("inactive", Container(status_panel_of(Page::ByTime, off, snapshot))
                                                           .width(Length::fixed(300)))))
                          .spacing(24)))
      .spacing(24)
      .padding(Padding::all(16));
}

Element status_engine_scene(const WidgetsState&) {
  return mark("engine", Container(status_panel_of(Page::AdaptiveEngine, panel_settings(), sample_snapshot()))
                            .width(Length::fixed(320))
                            .padding(Padding::all(16)));
}

// The sidebar's sections with their icons, the current page marked, under a search.
Element sidebar_scene(const WidgetsState& s) {
  const Page current = Page::ByTime;
  Column column;
  // s.search filters the sections, so an empty search and a typed one take the same path through
  // this loop.
  for (const ui::SidebarSection& section : ui::sidebar_sections(s.search, true)) {
    column.add(Row(elements(ui::nav_icon(section.page, section.page == current),
                            Text(ui::nav_label(section.page))))
                   .spacing(8)
                   .align_items(Alignment::Center));
    // A section whose only page is the section itself has its row already; without this the page
    // would be listed a second time, indented.
    if (section.pages.size() == 1 && section.pages[0] == section.page) continue;
    for (Page page : section.pages) {
      column.add(Row(elements(Space::with_width(Length::fixed(20)), ui::selection_bar(page == current),
                              ui::nav_icon(page, page == current), Text(ui::nav_label(page)).size(13)))
                     .spacing(8)
                     .align_items(Alignment::Center));
    }
  }
  Column found;
  // The second column always searches for a fixed word in the current language, whatever s.search
  // holds, so matching by translated labels is on view as well.
  for (Page page : ui::search_matching_pages(zh() ? "電源" : "power", false)) {
    found.add(Row(elements(ui::inactive_page_icon(page), Text(ui::nav_label(page)).size(13)))
                  .spacing(8)
                  .align_items(Alignment::Center));
  }
  return Row(elements(mark("sidebar", std::move(column).spacing(4).width(Length::fixed(280))),
                      mark("found", std::move(found).spacing(6).width(Length::fixed(240)))))
      .spacing(24)
      .padding(Padding::all(16));
}

}  // namespace

// Stands in for the file system: each path resolves to itself and counts as a file. The sample
// rules can thus name programs that aren't on the machine, and the disk is never touched. The
// resolver is static, so the reference stays valid after the call.
platform::PathResolver& text_paths() {
  class TextPaths final : public platform::PathResolver {
   public:
    platform::OsResult<std::string> final_path(std::string_view path) override {
      return std::string(path);
    }
    platform::PathKind path_kind(std::string_view) override { return platform::PathKind::File; }
  };
  static TextPaths paths;
  return paths;
}

// The remainder keeps every index inside the four labels, so 5 gives the same label as 1. The
// language is read at the time of the call.
std::string select_choice_label(std::size_t index) {
  static const char* const en[] = {"First", "Second", "Third", "Fourth"};
  static const char* const zh_tw[] = {"第一項", "第二項", "第三項", "第四項"};
  return zh() ? zh_tw[index % 4] : en[index % 4];
}

std::vector<std::string> widget_scene_names() {
  return {"buttons", "controls", "icons", "blocks", "popover", "rule-table", "priority",
          "steppers", "chart", "hover", "flow", "status", "status-engine", "sidebar",
          "plan-hover", "plan-open", "select", "select-open", "select-above", kPickerScene,
          "help-tip"};
}

// widgets_view draws an unknown name as the buttons scene without complaint, so a mistyped name
// has to be caught with this check first.
bool is_widget_scene(const std::string& name) {
  auto names = widget_scene_names();
  return std::find(names.begin(), names.end(), name) != names.end();
}

Size widget_scene_size(const std::string& scene) {
  if (scene == "rule-table") return {1120, 520};
  // priority_scene fixes the height of its section at 760 - 32, so the two numbers have to change
  // together.
  if (scene == "priority") return {1120, 760};
  if (scene == "blocks") return {640, 560};
  if (scene == "steppers") return {760, 420};
  if (scene == "plan-hover" || scene == "plan-open") return {640, 240};
  if (scene == "select") return {720, 330};
  if (scene == "select-open") return {480, 420};
  if (scene == "select-above") return {480, 560};
  if (scene == "chart") return {480, 200};
  if (scene == "hover") return {240, 80};
  if (scene == "help-tip") return {480, 240};
  if (scene == "popover") return {320, 200};
  if (scene == "status") return {680, 840};
  if (scene == "status-engine") return {360, 880};
  if (scene == "sidebar") return {600, 790};
  if (scene == kPickerScene) return {480, 340};
  // Used by buttons, controls, icons and flow. Their widest parts are 440, which with 16 of
  // padding on each side makes 472 and fits into the 480.
  return {480, 420};
}

// The starting state of a scene. The priority section's samples are filled in for every scene,
// though only the priority scene draws them.
WidgetsState widget_state(const std::string& scene, Language language, bool dark) {
  WidgetsState s;
  s.scene = scene;
  s.language = language;
  s.dark = dark;
  s.priority.expanded[0][2] = true;  // the Background section of process priority
  auto rule = [](const char* path, std::optional<PriorityClass> fg, std::optional<PriorityClass> bg) {
    ProcessExclusionRule r;
    r.enabled = true;
    r.executable_path = path;
    r.process_foreground_priority = fg;
    r.process_background_priority = bg;
    return r;
  };
  // One rule sets only the foreground priority, one only the background and one both, so set and
  // unset fields appear in each column. The last program isn't among gallery_apps, so a rule for
  // an app that isn't running is covered too.
  s.settings.process_priority.exclusions = {
      rule("C:\\Program Files\\Editor\\Code.exe", PriorityClass::AboveNormal, std::nullopt),
      rule("C:\\Program Files (x86)\\Steam\\steam.exe", std::nullopt, PriorityClass::Idle),
      rule("D:\\Games\\Game.exe", PriorityClass::High, PriorityClass::BelowNormal)};
  s.settings.process_priority.enabled = true;
  // This is the priority section's own search, not s.search. Among the sample apps only obs64.exe
  // contains the text.
  s.priority.search = "obs";
  return s;
}

std::shared_ptr<const Theme> widget_theme(const WidgetsState& s) {
  return s.dark ? Theme::dark() : Theme::light();
}

// Changes the locale for the whole process, not for one view. The string must stay the one zh()
// compares with, or the literal texts and the translated ones would be in different languages.
void use_language(Language language) {
  set_current_locale(language == Language::Chinese ? "zh-TW" : "en");
}

// Changes the state in place and returns a short text naming what happened, with the new value
// where there is one. It builds nothing; the change is seen when the caller asks widgets_view for
// a new tree.
std::string apply_widgets(WidgetsState& s, WidgetsMessage message) {
  if (auto* p = std::get_if<WidgetPressed>(&message)) {
    ++s.presses;
    return "pressed " + std::to_string(p->id);
  }
  if (auto* c = std::get_if<WidgetChecked>(&message)) {
    s.checked = c->value;
    return std::string("checked ") + (s.checked ? "1" : "0");
  }
  // The message carries no value, so each one flips the section: two in a row leave it as it was.
  if (std::holds_alternative<WidgetSection>(message)) {
    s.expanded = !s.expanded;
    return std::string("section ") + (s.expanded ? "1" : "0");
  }
  if (auto* t = std::get_if<WidgetSearch>(&message)) {
    s.search = t->text;
    return "search " + s.search;
  }
  if (auto* c = std::get_if<WidgetChose>(&message)) {
    s.choice = c->index;
    return "chose " + std::to_string(c->index) + " " + select_choice_label(c->index);
  }
  if (std::holds_alternative<WidgetBrowse>(message)) return "browse";
  // Whatever is left must be a PriorityPageMessage, as std::get throws for any other alternative.
  // A new kind of message therefore needs its own branch above this line.
  ui::update_priority_exclusions_section(s.priority, s.settings, PriorityFeature::process_priority,
                                         std::move(std::get<ui::PriorityPageMessage>(message)),
                                         text_paths());
  return "priority";
}

Element widgets_view(const WidgetsState& s) {
  // Must come before any scene is built, because texts are looked up and stored as strings during
  // the build. The locale stays set after the return.
  use_language(s.language);
  if (s.scene == "controls") return controls_scene(s);
  if (s.scene == "icons") return icons_scene(s);
  if (s.scene == "blocks") return blocks_scene(s);
  if (s.scene == "popover") return popover_scene(s);
  if (s.scene == "rule-table") return rule_table_scene(s);
  if (s.scene == "priority") return priority_scene(s);
  if (s.scene == "steppers") return steppers_scene(s);
  if (s.scene == "chart") return chart_scene(s);
  if (s.scene == "plan-hover" || s.scene == "plan-open") return plan_picker_scene(s);
  if (s.scene == "hover") return hover_scene(s);
  if (s.scene == "help-tip") return help_tip_scene(s);
  if (s.scene == "select") return select_scene(s);
  if (s.scene == "select-open") return select_open_scene(s);
  if (s.scene == "select-above") return select_above_scene(s);
  if (s.scene == "flow") return flow_scene(s);
  if (s.scene == "status") return status_scene(s);
  if (s.scene == "status-engine") return status_engine_scene(s);
  if (s.scene == "sidebar") return sidebar_scene(s);
  if (s.scene == kPickerScene) return picker_scene(s);
  return buttons_scene(s);
}

// Each name must be an id the scene really passes to mark. A scene may mark more than it lists, as
// the plan scenes do with "below".
std::vector<std::string> widget_regions(const std::string& scene) {
  if (scene == "controls") return {"toggles", "boxes", "pills", "badges"};
  if (scene == "icons") return {"grid", "chevrons"};
  if (scene == "blocks") return {"panel", "section_open", "section_closed", "search", "card"};
  if (scene == "popover") return {"trigger"};
  if (scene == "rule-table") return {"table", "empty"};
  if (scene == "priority") return {"section"};
  if (scene == "steppers") return {"activity", "limiter", "suspension", "switch", "plan"};
  if (scene == "chart") return {"chart"};
  if (scene == "plan-hover" || scene == "plan-open") return {"plan"};
  if (scene == "hover") return {"button"};
  if (scene == "help-tip") return {"tip"};
  if (scene == "select") return {"choice", "plan", "coloured", "empty", "placeholder"};
  if (scene == "select-open") return {"field", "below"};
  if (scene == "select-above") return {"field"};
  if (scene == "flow") return {"hover", "check", "section", "menu"};
  if (scene == "status") return {"efficiency", "by_time", "inactive"};
  if (scene == "status-engine") return {"engine"};
  if (scene == "sidebar") return {"sidebar", "found"};
  if (scene == kPickerScene) return {kPickerFieldId};
  return {"looks", "more", "nav", "segments", "compact"};
}

// Where the pointer goes and what it presses, in the scene's own coordinates. These points are
// tied to the layouts above, so a changed padding or width there can make them miss. Scenes not
// named here keep the default script.
SceneScript widget_script(const std::string& scene) {
  SceneScript script;
  if (scene == "popover") {
    // The swatch button spans x from 16 to 48. Its top lies below the padding, the text line and a
    // gap of 10, so y = 60 hits it for any line height from 2 to 34.
    script.pointer = Point{30, 60};
    script.right_press = true;
  } else if (scene == "plan-hover" || scene == "plan-open") {
    script.pointer = kPlanPickerField;
    script.left_press = scene == "plan-open";
  } else if (scene == "chart") {
    // Thirty samples make 29 gaps over the 440 px of the chart, which starts at x = 16. Sample 27,
    // counted from 0, is at 16 + 409.7 = 425.7, near the right end, where a tip has little room
    // beside it.
    script.pointer = Point{16 + 440.0f * 27 / 29, 80};
  } else if (scene == "hover") {
    script.pointer = Point{60, 30};
  } else if (scene == "help-tip") {
    // The middle of the 18-pixel icon at the row's right end.
    script.pointer = Point{kHelpTipRow.right() - 9, kHelpTipRow.center().y};
  } else if (scene == "select-open") {
    // The field starts at the padding of 16 and is 200 wide, so x = 100 is well inside it and y =
    // 32 is 16 px below its top.
    script.pointer = Point{100, 32};
    script.left_press = true;
  } else if (scene == "select-above") {
    script.pointer = Point{100, kSelectAboveFieldY + 16};
    script.left_press = true;
  } else if (scene == kPickerScene) {
    script.pointer = kPickerFieldPoint;
    script.left_press = true;
  }
  return script;
}

// The apps are built once and kept, so repeated calls cost only the table itself. The locale isn't
// set here, unlike in widgets_view, so the caller has to choose it first. The id lets the
// scrolling area be found from outside.
Element rule_table_bench_view(int rows) {
  static const std::vector<RunningApp> apps = quellmark::testing::sample_running_apps(300);
  return Scrollable(Container(quellmark::testing::sample_rule_table(rows, apps, text_paths()))
                        .padding(Padding::all(16))
                        .width(Length::fill()))
      .width(Length::fill())
      .height(Length::fill())
      .id(WidgetId{"rule-table-scroll"});
}

}  // namespace quellmark::gallery
