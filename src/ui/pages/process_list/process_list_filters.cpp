// The side panel of the process list: which processes and columns the table shows, and how
// memory is shown.

#include "toolkit/scrollable.h"
#include "ui/pages/process_list/process_list_views.h"
#include "ui/pages/process_list/process_rows.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/select.h"

namespace quellmark {

using namespace toolkit;

namespace {

using Message = ProcessListMessage;

Element heading(std::string_view key) {
  return Text(translate_or_key(key)).family("Segoe UI").weight(600).size(13);
}

// The box is drawn from checked alone and nothing here writes the page state. A toggle only sends
// the message that make builds from the new value, so the mark changes for good once the update
// has stored that value and the view is built again.
Element checkbox(std::string label, bool checked, std::function<ProcessListMessage(bool)> make,
                 std::string id) {
  return Container(ui::AnimatedCheckbox(checked)
                       .label(std::move(label))
                       .on_toggle([make = std::move(make)](bool v) { return AnyMessage(make(v)); })
                       .into_element())
      .id(WidgetId{std::move(id)});
}

}  // namespace

// Reads the state and never changes it: each control answers with a message that the page's update
// handles. The options are gathered in one column first, because that column is moved into the
// scrollable further down and nothing can be added to it afterwards.
Element process_list_filters_view(const ProcessListPageState& state) {
  Column options;
  options.add(heading("process_list.filter"));
  options.add(checkbox(translate_or_key("process_list.hide_inaccessible_processes"),
                       state.hide_inaccessible,
                       [](bool v) { return ProcessListMessage{Message::SetHideInaccessible{v}}; },
                       "process_list.filter.hide_inaccessible"));
  options.add(heading("process_list.grouping"));
  options.add(checkbox(translate_or_key("process_list.group_by_app"), state.group_by_app,
                       [](bool v) { return ProcessListMessage{Message::SetGroupByApp{v}}; },
                       "process_list.filter.group_by_app"));
  options.add(heading("process_list.columns"));
  // Starts at 1, so column 0 gets no checkbox and cannot be hidden from this panel. The callback
  // captures c by value, since it runs long after the loop has ended; the box for column 3 sends 3
  // and carries the id process_list.filter.column.3.
  for (std::uint8_t c = 1; c < kProcessListColumnCount; ++c) {
    options.add(checkbox(column_header_label(static_cast<ProcessListColumn>(c)),
                         state.column_visible[c],
                         [c](bool v) { return ProcessListMessage{Message::SetColumnVisible{c, v}}; },
                         "process_list.filter.column." + std::to_string(c)));
  }
  options.add(heading("process_list.metrics"));
  const std::string value = translate_or_key("process_list.metric_value");
  const std::string percentage = translate_or_key("process_list.metric_percentage");
  // The list works on the translated texts themselves, so the choice is recognised by comparing it
  // with the captured percentage label. The two translations must therefore differ in every
  // language, or either choice would be read as the percentage.
  Element metric = ui::Select<std::string>({value, percentage},
                                           state.metrics_as_percentage ? percentage : value,
                                           [percentage](std::string chosen) {
                                             return process_list_message(
                                                 Message::SetMetricsAsPercentage{chosen == percentage});
                                           })
                       .width(Length::fixed(140));
  options.add(Row(elements(Text(translate_or_key("process_list.memory_usage")).line_height(1.3f * 14),
                           Container(std::move(metric)).id(WidgetId{"process_list.filter.metric"})))
                  .spacing(8)
                  .align_items(Alignment::Center));
  // The title is kept out of the scrollable, so it stays in place at its height of 40 while the
  // options below it scroll.
  Element title = Container(Text(translate_or_key("nav.settings")).family("Segoe UI").weight(600).size(18))
                      .width(Length::fill())
                      .height(Length::fixed(40))
                      .padding(Padding{0, 12, 0, 12})
                      .align_y(Alignment::Center);
  Element list = Scrollable(Container(std::move(options).spacing(12).width(Length::fill()))
                                .padding(Padding{0, 12, 0, 12})
                                .width(Length::fill()))
                     .scrollbar(10, 10, 0)
                     .width(Length::fill())
                     .height(Length::fill());
  return Column(elements(std::move(title), std::move(list)))
      .spacing(12)
      .width(Length::fill())
      .height(Length::fill());
}

}  // namespace quellmark
