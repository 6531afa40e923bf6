// The process list page's update: the refresh cycle, selection and the pressed row, the context
// menu, column resizing, and the hand-off of actions and details edits.

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_set>
#include <utility>

#include "core/windows_path.h"
#include "ui/pages/process_details/process_details_update.h"
#include "ui/pages/process_list/process_actions.h"
#include "ui/pages/process_list/process_details_loading.h"
#include "ui/pages/process_list/process_rows.h"
#include "ui/tasks/ui_query.h"
#include "ui/widgets/icons.h"

namespace quellmark {

namespace {

using Message = ProcessListMessage;
using toolkit::Task;

// The id through which a changed search text sends the table's scrollable back to the top.
inline constexpr const char* kProcessListScrollId = "process-list";

// Two missing times count as equal, while one missing and one known time differ. A process whose
// creation time cannot be read therefore still matches its own earlier entry.
bool same_creation_time(const ProcessSnapshotEntry& a, const ProcessSnapshotEntry& b) {
  if (!a.creation_time || !b.creation_time) return !a.creation_time && !b.creation_time;
  return *a.creation_time == *b.creation_time;
}

// Compares position by position, so the same processes in another order are unequal. The creation
// time is part of the test because Windows reuses process ids: pid 400 started at another time is
// another process. DetailsLoaded relies on this to tell whether an answer belongs to the present
// selection.
bool process_rows_equal(const std::vector<ProcessSnapshotEntry>& a,
                        const std::vector<ProcessSnapshotEntry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const ProcessSnapshotEntry& x = a[i];
    const ProcessSnapshotEntry& y = b[i];
    if (x.pid != y.pid || x.can_set_information != y.can_set_information ||
        !same_creation_time(x, y) || x.parent_pid != y.parent_pid ||
        x.session_id != y.session_id || x.image_path != y.image_path ||
        x.service_account != y.service_account || x.critical != y.critical || x.name != y.name ||
        x.user_name != y.user_name) {
      return false;
    }
  }
  return true;
}

// An index from the view means something only for the generation of rows it was drawn from. A
// click sent before clear_process_list_snapshot raised the generation gives null here instead of
// hitting another row. The pointer leads into display_rows, so it must not be kept across a
// rebuild.
const ProcessListRow* row_at(const ProcessListPageState& state, std::size_t index,
                             std::uint64_t generation) {
  if (generation != state.generation || index >= state.display_rows.size()) return nullptr;
  return &state.display_rows[index];
}

// The machine's processors, read the first time the Rulesets tab may need them.
void read_processors(ProcessListPageState& state, const ProcessListServices& services) {
  if (state.processors) return;
  // Without the system service one default processor stands in, so state.processors holds a value
  // after every call. The Details handler dereferences it without a check of its own.
  if (services.system == nullptr) {
    state.processors = std::vector<LogicalProcessor>{LogicalProcessor{}};
    return;
  }
  state.processors = list_logical_processors(*services.system);
  state.processor_groups = services.system->active_processor_group_count();
}

// A stale index changes nothing, and the earlier selection stays. Otherwise whatever belonged to
// the earlier selection is dropped before the query starts, so the old process's priorities are
// not shown under the new one; current_values stays empty and the efficiency state unknown until
// DetailsLoaded arrives. The context menu is closed here too, so a caller that wants it open has
// to set its position afterwards.
Task select_row(ProcessListPageState& state, std::size_t index, std::uint64_t generation,
                const Settings& settings, const ProcessListServices& services) {
  const ProcessListRow* row = row_at(state, index, generation);
  if (row == nullptr) return Task::none();
  state.selection = process_selection_of(state, *row);
  state.context_menu_at.reset();
  state.pending_stop.reset();
  state.current_values.clear();
  state.efficiency_state = kMarkUnknown;
  state.rule_details_open = false;
  read_processors(state, services);
  return spawn_process_details_query(services, *state.selection,
                                     settings.general.allow_cross_session_process_control);
}

Task refresh(ProcessListPageState& state, const ProcessListServices& services) {
  // One load runs at a time: a refresh asked for meanwhile is dropped, not queued. The flag falls
  // again when SnapshotLoaded is handled, whether the list is live or paused.
  if (state.snapshot_loading) return Task::none();
  state.snapshot_loading = true;
  // The job gets its own copy of the paths and never touches the page state, which may change
  // while it runs. Paths whose entry holds no icon are included, as take_snapshot records those
  // with an empty value.
  std::unordered_set<std::string> known;
  for (const auto& [path, icon] : state.icons) known.insert(path);
  return spawn_mapped_query(
      services.threads,
      [snapshot = services.snapshot, known = std::move(known)]() mutable {
        return load_process_snapshot(snapshot, std::move(known));
      },
      [](Result<ProcessListSnapshot, std::string> loaded) {
        return ProcessListMessage{Message::SnapshotLoaded{
            std::make_shared<Result<ProcessListSnapshot, std::string>>(std::move(loaded))}};
      });
}

void take_snapshot(ProcessListPageState& state, ProcessListSnapshot snapshot,
                   const ProcessListServices& services) {
  const std::uint32_t processors =
      services.system != nullptr ? services.system->logical_processor_count() : 1;
  // Has to run before usage_samples is overwritten below, because the percentages come from
  // comparing the new usage with the samples of the previous snapshot.
  compute_cpu_percentages(snapshot.usage, state.usage_samples, processors, state.cpu_percent);
  state.rows = std::move(snapshot.processes);
  state.total_memory = snapshot.total_physical_memory;
  state.usage_samples = std::move(snapshot.usage);
  // Merges into the icons already held, so paths the snapshot brings no entry for keep theirs. A
  // path that came without an icon is stored as empty, which still marks it as looked up for the
  // next refresh.
  for (auto& [path, icon] : snapshot.icons) {
    state.icons[path] = icon ? std::optional<toolkit::Image>(ui::app_icon_image(*icon))
                             : std::optional<toolkit::Image>();
  }
  // The views point into the strings of state.rows, so the rows must not change until the pruning
  // below is done. An icon whose path no listed process uses any more is dropped, which keeps the
  // map from growing with every program ever run.
  std::unordered_set<std::string_view> listed;
  for (const ProcessSnapshotEntry& row : state.rows)
    if (row.image_path) listed.insert(row.image_path->text);
  std::erase_if(state.icons, [&](const auto& entry) { return listed.count(entry.first) == 0; });
  // Entry i belongs to rows[i], so the list is built anew whenever the rows are replaced, and
  // before the rebuild that follows.
  state.haystacks.clear();
  state.haystacks.reserve(state.rows.size());
  for (const ProcessSnapshotEntry& row : state.rows) state.haystacks.push_back(process_haystack(row));
  state.notice.reset();
  // Comes last, since the displayed rows are derived from everything set above and describe the
  // previous snapshot until this call.
  rebuild_process_rows(state, services.text);
}

// The press does not tell where the pointer was, so the first drag message only sets the anchor
// and leaves the width as it was. With a start width of 120, a first x of 300 gives 120 and a
// later x of 340 gives 160; moving to x 100 would give -80, so the column's minimum is used.
void resize_column(ProcessListPageState& state, float x) {
  if (state.drag_state == ColumnDragState::Idle) return;
  if (state.drag_state == ColumnDragState::Armed) {
    state.drag_anchor_x = x;
    state.drag_state = ColumnDragState::Dragging;
  }
  // ColumnResizeStarted stores the column unchecked; the remainder keeps it inside both arrays.
  const std::size_t column = state.drag_column % kProcessListColumnCount;
  const float minimum = kColumnMinimumWidths[column];
  const float wanted = state.drag_start_width + x - state.drag_anchor_x;
  // The NaN test is needed because std::max returns its first argument when the comparison is
  // false, so a NaN would otherwise become the stored width.
  state.column_widths[column] = std::isnan(wanted) ? minimum : std::max(wanted, minimum);
}

void toggle_group(ProcessListPageState& state, const std::string& key,
                  const ProcessListServices& services) {
  // erase returns how many keys it removed: 0 means the group was collapsed, so it is added and
  // thereby expanded.
  if (!state.expanded_groups.erase(key)) state.expanded_groups.insert(key);
  rebuild_process_rows(state, services.text);
}

// The visitor for one message: std::visit picks the overload for the alternative held, and the
// returned task is the work to start next. It holds references only, so it must not outlive the
// call to update_process_list. A new message alternative needs an overload here, or the visit does
// not compile.
struct Update {
  ProcessListPageState& state;
  SettingsStore& store;
  ProcessCommandQueue& runtime;
  const ProcessListServices& services;

  const Settings& settings() const { return store.edited_settings(); }
  void rebuild() { rebuild_process_rows(state, services.text); }

  Task operator()(Message::SetPopulationPaused m) {
    // Only the flag changes. The rows stay on screen until the next Refresh or SnapshotLoaded,
    // which update_process_list then answers by emptying the list.
    state.population_paused = m.paused;
    return Task::none();
  }
  Task operator()(Message::Refresh) { return refresh(state, services); }
  Task operator()(Message::SnapshotLoaded m) {
    // Cleared ahead of the early returns, because a failed load that left it set would block every
    // later refresh. A failure shows its error as the notice and leaves the rows of the last good
    // snapshot in place.
    state.snapshot_loading = false;
    if (!m.result) return Task::none();
    if (!*m.result) {
      state.notice = m.result->error();
      return Task::none();
    }
    // The message's own copy when no other holds it; copies share the snapshot.
    ProcessListSnapshot snapshot =
        m.result.use_count() == 1 ? std::move(*m.result).value() : m.result->value();
    take_snapshot(state, std::move(snapshot), services);
    return Task::none();
  }
  Task operator()(Message::SearchChanged m) {
    state.search_text = std::move(m.text);
    // The stored offset and the scrollable's own position go back to the top together; a search
    // may leave far fewer rows than the old offset assumed.
    state.scroll_offset.set(0);
    rebuild();
    return toolkit::scroll_to_task(toolkit::WidgetId{kProcessListScrollId}, {0, 0});
  }
  Task operator()(Message::TableScrolled m) {
    state.scroll_offset.set(m.offset);
    return Task::none();
  }
  Task operator()(Message::ColumnResizeStarted m) {
    state.drag_start_width = m.width;
    state.drag_column = m.column;
    state.drag_state = ColumnDragState::Armed;
    return Task::none();
  }
  Task operator()(Message::ColumnResizeDragged m) {
    resize_column(state, m.x);
    return Task::none();
  }
  Task operator()(Message::ColumnResizeEnded) {
    state.drag_state = ColumnDragState::Idle;
    return Task::none();
  }
  Task operator()(Message::ColumnAutoFit m) {
    // Ends the drag first, so a drag message that is still to come cannot overwrite the fitted
    // width.
    state.drag_state = ColumnDragState::Idle;
    if (m.column < kProcessListColumnCount && services.text != nullptr) {
      state.column_widths[m.column] =
          column_auto_fit_width(state, static_cast<ProcessListColumn>(m.column), *services.text);
    }
    return Task::none();
  }
  Task operator()(Message::SetHideInaccessible m) {
    state.hide_inaccessible = m.hide;
    rebuild();
    return Task::none();
  }
  Task operator()(Message::SetGroupByApp m) {
    state.group_by_app = m.group;
    rebuild();
    return Task::none();
  }
  Task operator()(Message::SetMetricsAsPercentage m) {
    state.metrics_as_percentage = m.percentage;
    return Task::none();
  }
  Task operator()(Message::ToggleGroupExpanded m) {
    toggle_group(state, m.group_key, services);
    return Task::none();
  }
  Task operator()(Message::SortBy m) {
    // The stored column is later cast to ProcessListColumn, so a value outside the table is
    // refused here.
    if (m.column >= kProcessListColumnCount) return Task::none();
    if (m.column == state.sort_column) {
      state.sort_descending = !state.sort_descending;
    } else {
      state.sort_column = m.column;
      const auto column = static_cast<ProcessListColumn>(m.column);
      // A newly chosen column sorts ascending, except CPU and memory, which start with the largest
      // values on top. Choosing CPU gives descending, and choosing it again turns it to ascending.
      state.sort_descending = column == ProcessListColumn::Cpu || column == ProcessListColumn::Memory;
    }
    rebuild();
    return Task::none();
  }
  Task operator()(Message::SetColumnVisible m) {
    if (m.column < kProcessListColumnCount) state.column_visible[m.column] = m.visible;
    return Task::none();
  }
  Task operator()(Message::SelectRow m) {
    return select_row(state, m.index, m.generation, settings(), services);
  }
  Task operator()(Message::RowPressed m) {
    // Keeps the pressed processes themselves instead of the index, so a double click or the Delete
    // key still means them after the table has been rebuilt. A stale press leaves the earlier
    // pressed row as it was.
    if (const ProcessListRow* row = row_at(state, m.index, m.generation))
      state.pressed_row = PressedProcessRow{row->group_key, row->is_child, process_selection_of(state, *row)};
    return Task::none();
  }
  Task operator()(Message::RowDoubleClicked) {
    if (state.pressed_row && !state.pressed_row->is_child &&
        state.pressed_row->target.rows.size() >= 2) {
      // Only a group's own row with at least two processes gets here. The key is copied, so
      // toggle_group works on a string of its own while the rows are rebuilt.
      toggle_group(state, std::string(state.pressed_row->group_key), services);
    }
    return Task::none();
  }
  Task operator()(Message::DeleteKeyPressed) {
    // Delete acts only while nothing is selected and no stop awaits an answer, so it cannot
    // replace the target of an open dialog or confirmation. A pressed row without a process that
    // may be acted on is ignored too.
    if (state.selection || state.pending_stop || !state.pressed_row ||
        !any_actionable_process(state.pressed_row->target.rows, state.own_process_id)) {
      return Task::none();
    }
    // request_process_stop is handed no target, only the state, so the selection has to be set
    // first.
    state.selection = state.pressed_row->target;
    request_process_stop(state, false);
    return Task::none();
  }
  Task operator()(Message::RowRightPressed m) {
    // Checked here as well as in select_row, whose empty task would not reveal a stale row;
    // without this the menu would open over the earlier selection.
    if (row_at(state, m.index, m.generation) == nullptr) return Task::none();
    Task details = select_row(state, m.index, m.generation, settings(), services);
    // Set after select_row, which clears the position. The cursor was last reported by
    // CursorMoved.
    state.context_menu_at = state.cursor_position;
    state.context_submenu = 7;
    return details;
  }
  Task operator()(Message::CursorMoved m) {
    state.cursor_position = m.position;
    return Task::none();
  }
  Task operator()(Message::OpenRuleDetails) {
    state.context_menu_at.reset();
    state.rule_details_open = true;
    return Task::none();
  }
  Task operator()(Message::SetRuleDetailsOpen m) {
    state.rule_details_open = m.open;
    return Task::none();
  }
  Task operator()(Message::SetContextSubmenu m) {
    state.context_submenu = m.submenu;
    return Task::none();
  }
  Task operator()(Message::ContextMenuAction m) {
    // The chosen action runs before the selection is cleared, because actions such as Details work
    // on it. pending_stop is left alone, so a stop requested from the menu still gets its
    // confirmation. An empty action just closes the menu.
    Task task = m.action ? std::visit(*this, Message::Value(m.action->value)) : Task::none();
    state.selection.reset();
    state.context_menu_at.reset();
    return task;
  }
  Task operator()(Message::DetailsLoaded m) {
    if (!m.result) return Task::none();
    if (!*m.result) {
      state.notice = m.result->error();
      return Task::none();
    }
    const ProcessDetails& details = m.result->value();
    // Answers can arrive late: if A is selected and then B, the answer for A carries other rows
    // than the selection and is dropped, so B never shows A's values.
    if (!state.selection || !process_rows_equal(state.selection->rows, details.selection.rows))
      return Task::none();
    state.current_values = details.current_values;
    state.efficiency_state = details.efficiency_state;
    return Task::none();
  }
  Task operator()(Message::CloseDetails) {
    state.selection.reset();
    state.context_menu_at.reset();
    state.pending_stop.reset();
    return Task::none();
  }
  Task operator()(Message::QuickAction m) {
    return process_quick_action(state, m.kind, m.level, settings(), runtime, services);
  }
  Task operator()(Message::RequestStop m) {
    request_process_stop(state, m.tree);
    return Task::none();
  }
  Task operator()(Message::ConfirmStop) { return confirm_process_stop(state, runtime, services); }
  Task operator()(Message::CancelStop) {
    state.pending_stop.reset();
    return Task::none();
  }
  Task operator()(Message::StopTargetsResolved m) {
    if (!m.result) return Task::none();
    return stop_process_request(state, runtime, services, *m.result);
  }
  Task operator()(Message::ActionFinished m) {
    process_action_finished(state, m.error, m.name);
    return Task::none();
  }
  Task operator()(Message::OpenProcessLocation) { return open_selected_location(state, services); }
  Task operator()(Message::OpenProperties) { return open_selected_properties(state, services); }
  Task operator()(Message::Details m) {
    if (!state.selection) return Task::none();
    // Makes sure state.processors has a value before it is dereferenced below.
    read_processors(state, services);
    const std::string path = state.selection->executable_path;
    // The edit captures local variables by reference, so it has to run before edit_profile
    // returns.
    store.edit_profile([&](Settings& edited) {
      update_process_details(edited, path, m.message, services.paths, *state.processors);
    });
    return Task::none();
  }
};

}  // namespace

bool ProcessListMessage::requests_power_plans() const {
  const auto* details = std::get_if<Details>(&value);
  return details != nullptr &&
         std::holds_alternative<ProcessDetailsMessage::LoadPowerPlans>(details->message.value);
}

// The order of the checks matters. A request for power plans goes to the shell and never reaches
// the Details handler. While the population is paused, a refresh or an arriving snapshot empties
// the list instead of filling it, so a load begun before the pause is discarded. All else goes to
// the visitor.
PageOutcome update_process_list(ProcessListPageState& state, ProcessListMessage message,
                                SettingsStore& settings, ProcessCommandQueue& runtime,
                                const ProcessListServices& services) {
  if (message.requests_power_plans()) return PageOutcome::ask(shell_request::LoadPowerPlans{});
  const bool snapshot = std::holds_alternative<ProcessListMessage::Refresh>(message.value) ||
                        std::holds_alternative<ProcessListMessage::SnapshotLoaded>(message.value);
  if (snapshot && state.population_paused) {
    clear_process_list_snapshot(state, message);
    return PageOutcome::none();
  }
  // Set before the visit, because the handlers compare processes with it to keep the program's own
  // process apart.
  state.own_process_id = services.own_process_id;
  // The message is moved all the way into the handler, so that SnapshotLoaded can find itself the
  // only holder and move the snapshot out instead of copying it.
  return PageOutcome::of(
      std::visit(Update{state, settings, runtime, services}, std::move(message.value)));
}

// The message tells whether a load has just ended. On Refresh an earlier load may still be
// running, so its flag stays set and no second one starts beside it. Search text, sorting and
// column widths survive the clearing.
void clear_process_list_snapshot(ProcessListPageState& state, const ProcessListMessage& message) {
  if (std::holds_alternative<ProcessListMessage::SnapshotLoaded>(message.value))
    state.snapshot_loading = false;
  // Makes row indexes from views already drawn stale, so row_at refuses them.
  ++state.generation;
  state.rows.clear();
  state.haystacks.clear();
  state.display_rows.clear();
  // An empty list still has one offset, 0, instead of an empty vector.
  state.row_offsets.assign(1, 0.0f);
  state.row_keys.clear();
  state.usage_samples.clear();
  state.cpu_percent.clear();
  state.icons.clear();
  state.expanded_groups.clear();
  state.pressed_row.reset();
  state.selection.reset();
  state.pending_stop.reset();
  state.context_menu_at.reset();
  state.scroll_offset.set(0);
}

void set_suspended_process_ids(ProcessListPageState& state,
                               const std::vector<std::uint32_t>& pids) {
  if (state.suspended_pids == pids) return;
  state.suspended_pids = pids;
  // Suspension affects the row order only when sorting by status, so other sortings skip the
  // rebuild. Equal lists returned earlier; that test is order-sensitive, so the same ids in
  // another order count as a change.
  if (static_cast<ProcessListColumn>(state.sort_column) == ProcessListColumn::Status)
    rebuild_process_rows(state, nullptr);
}

}  // namespace quellmark
