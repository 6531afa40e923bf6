// The process list page: the search box, the count, the population and refresh buttons, the
// notice and the table, and over them the stop confirmation or the context menu; the details
// dialog of the selection, which the shell lays over the whole window.

#include <algorithm>
#include <cmath>
#include <limits>

#include "observation/process_lists.h"
#include "toolkit/tooltip.h"
#include "ui/pages/process_list/process_list_views.h"
#include "ui/pages/process_list/process_rows.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/icons.h"

namespace quellmark {

using namespace toolkit;

namespace {

using Message = ProcessListMessage;

// The factor 1.3 on a text size of 14 gives a line height of 18.2.
Element line_text(std::string text) { return Text(std::move(text)).line_height(1.3f * 14); }

Element tip(Element content, std::string_view key, TooltipPosition position) {
  return Tooltip(std::move(content), line_text(translate_or_key(key)), position)
      .gap(0)
      .padding(5)
      .snap_within_viewport(true);
}

// The search field gives up width before the count and the buttons do, so the refresh button,
// the only control that empties a paused list, is drawn at the window's least size too.
constexpr float kSearchWidth = 280;
// Below this width the field is no longer squeezed beside the count and the buttons; it moves to a
// line of its own.
constexpr float kLeastSearchWidth = 140;
constexpr float kHeaderSpacing = 8;

// Measures the count and the population label in the current language, then decides between one
// line and two. With texts of 80 and 120 the others need 80 + 120 + 20 + 38 + 32 = 290. At a width
// of 600 the field gets its full 280, at 480 it gets 190, and at 400 only 110 would remain, so it
// is stacked.
Element header_row(const ProcessListPageState& state, float width, TextMeasurer& text) {
  const std::string count = fill_placeholders(translate_or_key("process_list.count"), {"count"},
                                              {std::to_string(state.rows.size())});
  const std::string population_label = translate_or_key(
      state.population_paused ? "process_list.resume_population" : "process_list.pause_population");
  const TextStyle style = default_text_style();
  // An infinite width without wrapping gives the natural width of the text, rounded up so that a
  // fraction of a pixel is not lost from the sum. The elements below switch wrapping off too, or
  // the measurement would not fit what is drawn.
  auto one_line = [&](const std::string& s) {
    return std::ceil(text.measure(s, style, std::numeric_limits<float>::infinity(),
                                  TextWrap::None)
                         .width);
  };
  // Buttons pad their content by 10 on each side; the refresh icon is 18 wide.
  const float others = one_line(count) + one_line(population_label) + 20 + (18 + 20) +
                       4 * kHeaderSpacing;
  // Where even its least would crowd the others, the field takes a line of its own above them.
  const bool stacked = width - others < kLeastSearchWidth;
  // On its own line the field is bounded only by the page and its usual width: 280 at a page width
  // of 400, and 250 at 250.
  const float search_width = stacked ? std::min(width, kSearchWidth)
                                     : std::clamp(width - others, kLeastSearchWidth, kSearchWidth);
  Element input = ui::text_field(translate_or_key("process_list.search_placeholder"),
                                 state.search_text)
                      .on_input([](std::string text) {
                        return ProcessListMessage{Message::SearchChanged{std::move(text)}};
                      })
                      .size(14)
                      .padding(Padding{5, 32, 5, 5})
                      .width(Length::fixed(search_width));
  // Stays empty while there is no search text, so the field has no clear action then. Clearing
  // sends the same message as typing, so the list is rebuilt and scrolled to the top in the same
  // way.
  ui::MessageFn clear;
  if (!state.search_text.empty()) clear = send_process_list(Message::SearchChanged{std::string()});
  Element search = ui::search_field_with_clear(std::move(input), std::move(clear),
                                               WidgetId{"process_list.clear_search"});
  // The button sends the opposite of the present state, in step with its label: while paused it
  // reads as resume and sends false.
  Element population =
      ui::AnimatedButton(Text(population_label).line_height(1.3f * 14).wrap(TextWrap::None))
          .on_press(send_process_list(Message::SetPopulationPaused{!state.population_paused}))
          .into_element();
  Element refresh = ui::AnimatedButton(ui::ui_icon("icons/refresh-cw.svg"))
                        .on_press(send_process_list(Message::Refresh{}))
                        .into_element();
  Element count_text = Text(count).line_height(1.3f * 14).wrap(TextWrap::None);
  Element population_box =
      Container(std::move(population)).id(WidgetId{"process_list.population"});
  Element refresh_box =
      Container(tip(std::move(refresh), "settings.refresh", TooltipPosition::Bottom))
          .id(WidgetId{"process_list.refresh"});
  if (stacked) {
    // The leading space takes the spare width and pushes the count and the buttons to the right
    // edge, where they also stand in the single line.
    Element controls = Row(elements(Space::with_width(Length::fill()), std::move(count_text),
                                    std::move(population_box), std::move(refresh_box)))
                           .spacing(kHeaderSpacing)
                           .width(Length::fill())
                           .align_items(Alignment::Center);
    return Column(elements(std::move(search), std::move(controls)))
        .spacing(kHeaderSpacing)
        .width(Length::fill());
  }
  // Five children make four gaps, which is the 4 * kHeaderSpacing counted above. Adding a child
  // here means adding its width and gap to that sum.
  return Row(elements(std::move(search), Space::with_width(Length::fill()),
                      std::move(count_text), std::move(population_box), std::move(refresh_box)))
      .spacing(kHeaderSpacing)
      .width(Length::fill())
      .align_items(Alignment::Center);
}

// Both responsive parts capture the state by reference, so it must outlive the element built here.
Element page_body(const ProcessListPageState& state) {
  Column column;
  // The header fills the width but takes only the height it needs, whether that is one line or
  // two, and the table gets what remains.
  column.add(Responsive([&state](Size size, TextMeasurer& text) {
                return header_row(state, size.width, text);
              })
                 .stable(true)
                 .lengths({Length::fill(), Length::shrink()}));
  if (state.notice)
    column.add(Container(line_text(*state.notice)).id(WidgetId{"process_list.notice"}));
  column.add(Responsive([&state](Size size, TextMeasurer& text) {
    return process_list_view(state, size.width, size.height, text);
  }));
  // The cursor is kept relative to this body, where the context menu opens.
  return Container(
             MouseArea(std::move(column).spacing(8).width(Length::fill()).height(Length::fill()))
                 .on_move([](Point p) { return ProcessListMessage{Message::CursorMoved{p}}; }))
      .id(WidgetId{"process_list.body"})
      .width(Length::fill())
      .height(Length::fill());
}

// Must be called only while pending_stop holds a value, which process_list_page_view checks. The
// name comes from the pending target and not from the selection, because a stop chosen in the
// context menu has its selection cleared right after. The page is still drawn beneath an opaque
// backdrop, so it stays visible but takes no clicks.
Element stop_confirmation(const ProcessListPageState& state) {
  const PendingStopConfirmation& pending = *state.pending_stop;
  const std::string& name = pending.target.name;
  Element title = Text(fill_placeholders(translate_or_key("process_list.kill_confirm_title"),
                                         {"name"}, {name}))
                      .family("Segoe UI")
                      .weight(600)
                      .size(24)
                      .width(Length::fill());
  // The warning differs for a whole tree, since confirming then stops more than the named process.
  Element warning = Text(fill_placeholders(
                             translate_or_key(pending.tree ? "process_list.stop_tree_confirm"
                                                           : "process_list.stop_confirm"),
                             {"name"}, {name}))
                        .line_height(1.3f * 14)
                        .width(Length::fill());
  Element kill = Container(ui::AnimatedButton(line_text(translate_or_key("process_list.kill")))
                               .danger()
                               .on_press(send_process_list(Message::ConfirmStop{}))
                               .into_element())
                     .id(WidgetId{"process_list.kill"});
  Element cancel = Container(ui::AnimatedButton(line_text(translate_or_key("common.cancel")))
                                 .secondary()
                                 .on_press(send_process_list(Message::CancelStop{}))
                                 .into_element())
                       .id(WidgetId{"process_list.cancel_stop"});
  Element card = Container(Column(elements(std::move(title), std::move(warning),
                                           Row(elements(std::move(kill), std::move(cancel)))
                                               .spacing(8)))
                               .spacing(16)
                               .width(Length::fill()))
                     .id(WidgetId{"process_list.stop_card"})
                     .padding(Padding::all(16))
                     .width(Length::fixed(460))
                     .themed(ui::panel_style);
  // The page's tips and menus stay beneath the dialog.
  return Stack(elements(page_body(state), Opaque(ui::dialog_backdrop()),
                        ui::centred_dialog_card(std::move(card), 12)))
      .top_overlays_only(true)
      .width(Length::fill())
      .height(Length::fill());
}

// A parent id alone proves little, as Windows may give the id of an ended process to a new one. A
// child cannot be older than its parent: for a process created at 50, a row naming it as parent
// counts if created at 60 but not at 40. The search covers all loaded rows, including those a
// filter hides from the table.
bool has_child_process(const ProcessListPageState& state, const ProcessSnapshotEntry& selected) {
  return std::any_of(state.rows.begin(), state.rows.end(), [&](const ProcessSnapshotEntry& row) {
    // A row that names itself as its parent is not its own child.
    if (row.pid == selected.pid || row.parent_pid != selected.pid) return false;
    // With either time unknown the age cannot be compared, so the parent id decides and the row
    // counts as a child.
    if (!selected.creation_time || !row.creation_time) return true;
    return *row.creation_time >= *selected.creation_time;
  });
}

}  // namespace

// Decides what the menu and the details dialog offer for a selection. Most answers need just one
// fitting process, so a group can be controlled even if some of its members cannot. The suspended
// ids come from the caller, not from the state.
ProcessActionAvailability process_action_availability(const ProcessListPageState& state,
                                                      const ProcessSelection& selection,
                                                      const std::vector<std::uint32_t>& suspended) {
  ProcessActionAvailability a;
  const std::uint32_t own = state.own_process_id;
  a.can_control = any_actionable_process(selection.rows, own);
  // One and the same process must meet all conditions: actionable, in a known session other than
  // 0, surely not a service account, and not protected from freezing. An unknown session or an
  // unknown account mark counts against it.
  a.can_suspend = std::any_of(selection.rows.begin(), selection.rows.end(),
                              [&](const ProcessSnapshotEntry& row) {
                                return is_actionable_process(row, own) && row.session_id &&
                                       *row.session_id != 0 && row.service_account == kMarkNo &&
                                       !is_freeze_protected_process(row.name);
                              });
  // One suspended process is enough: with one of three suspended, the selection counts as
  // suspended and the label offers to resume.
  a.is_suspended = std::any_of(selection.rows.begin(), selection.rows.end(),
                               [&](const ProcessSnapshotEntry& row) {
                                 return std::find(suspended.begin(), suspended.end(), row.pid) !=
                                        suspended.end();
                               });
  a.single = selection.rows.size() == 1;
  // A child row or a group of two or more always counts as a tree; a single process does if a
  // child is found among the rows. The test of a.single comes before front(), which must not be
  // called on an empty selection.
  a.has_tree = selection.is_child || selection.rows.size() >= 2 ||
               (a.single && has_child_process(state, selection.rows.front()));
  a.stop_label_key =
      selection.rows.size() >= 2 ? "process_list.stop_process_tree" : "process_list.stop_process";
  a.suspend_label_key =
      a.is_suspended ? "process_list.resume_process" : "process_list.suspend_process";
  return a;
}

// At most one layer lies over the page, and the confirmation wins: while a stop awaits its answer,
// neither the menu nor its availability is worked out. An absent or empty selection shows the
// plain page, even if a menu position is set.
Element process_list_page_view(const ProcessListPageState& state,
                               const ProcessListViewInputs& inputs) {
  if (state.pending_stop) return stop_confirmation(state);
  if (!state.selection || state.selection->rows.empty()) return page_body(state);
  const ProcessSelection& selection = *state.selection;
  if (state.context_menu_at) {
    const ProcessActionAvailability availability =
        process_action_availability(state, selection, inputs.status.app_suspension.suspended_pids);
    // The fields are filled by position, and the last five are all flags, so two of them swapped
    // would still compile. Keep the order in step with the struct.
    const ProcessContextMenuInput menu{availability.suspend_label_key,
                                       selection,
                                       state,
                                       inputs.settings,
                                       *state.context_menu_at,
                                       availability.is_suspended,
                                       availability.can_suspend,
                                       availability.can_control,
                                       availability.single,
                                       availability.has_tree};
    // The menu is laid over the body at the stored position, which is relative to that body.
    return Stack(elements(page_body(state),
                          context_menu_layer(process_context_menu(menu), *state.context_menu_at)))
        .width(Length::fill())
        .height(Length::fill());
  }
  // The details dialog stands over the whole window, as the editors do (the frame lays it there).
  return page_body(state);
}

// Gives no dialog while a confirmation or the context menu is open, so it never stands together
// with either. Cancelling a stop clears only pending_stop, so a dialog whose selection is still
// set comes back afterwards.
std::optional<Element> process_details_dialog_view(const ProcessListPageState& state,
                                                   const ProcessListViewInputs& inputs) {
  if (state.pending_stop || state.context_menu_at || !state.selection ||
      state.selection->rows.empty())
    return std::nullopt;
  // Worked out from the state on each call, so the buttons follow a process that has been
  // suspended or resumed while the dialog is open.
  const ProcessActionAvailability availability = process_action_availability(
      state, *state.selection, inputs.status.app_suspension.suspended_pids);
  return process_details_dialog_card(state, inputs, availability);
}

}  // namespace quellmark
