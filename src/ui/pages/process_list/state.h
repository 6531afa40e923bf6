#pragma once

// The process list page as the shell holds it: its state, its message and the calls the shell
// makes. The page's own code lives in src/ui/pages/process_list/ and src/ui/pages/process_details/.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/flat_map.h"
#include "core/result.h"
#include "observation/process_snapshot.h"
#include "observation/processor_topology.h"
#include "observation/process_usage.h"
#include "platform/path_resolver.h"
#include "platform/process_control.h"
#include "platform/processes.h"
#include "platform/shell.h"
#include "platform/system_info.h"
#include "platform/system_metrics.h"
#include "platform/thread.h"
#include "platform/thread_control.h"
#include "recovery/power_plans.h"
#include "runtime/process_command_queue.h"
#include "runtime/runtime_status.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "toolkit/geometry.h"
#include "toolkit/renderer.h"
#include "toolkit/task.h"
#include "toolkit/text.h"
#include "toolkit/widget.h"
#include "ui/page_outcome.h"
#include "ui/pages/process_details/state.h"
#include "ui/tasks/process_jobs.h"
#include "ui/widgets/priority_choice.h"

namespace quellmark {

// The table's columns, by their index in messages.
enum class ProcessListColumn : std::uint8_t { Name = 0, Pid = 1, Status = 2, Cpu = 3, Memory = 4, User = 5 };
inline constexpr std::size_t kProcessListColumnCount = 6;

// The selected process or app: copies of the snapshot rows of one display row.
struct ProcessSelection {
  std::vector<ProcessSnapshotEntry> rows;
  std::string executable_path;  // the first row's image path; empty without one
  std::string name;             // the first row's file name
  bool is_child = false;        // an expanded member row of a group

  friend bool operator==(const ProcessSelection&, const ProcessSelection&) = default;
};

struct PressedProcessRow {
  std::string group_key;
  bool is_child = false;
  ProcessSelection target;
};

struct PendingStopConfirmation {
  ProcessSelection target;
  bool tree = false;
};

enum class ColumnDragState : std::uint8_t { Armed, Dragging, Idle };

// One display row of the table: indices into the snapshot rows (a group lists all of its
// processes in snapshot order, a child row one).
struct ProcessListRow {
  std::vector<std::size_t> row_indices;
  std::string group_key;
  bool is_child = false;

  friend bool operator==(const ProcessListRow&, const ProcessListRow&) = default;
};

// What the details job read of the selection's processes.
struct ProcessDetails {
  ProcessSelection selection;
  std::vector<ui::PriorityChoice> current_values;  // at most one per kind, in kind order
  std::uint8_t efficiency_state = kMarkUnknown;     // 0 off, 1 on, 2 undetermined
};

// Where the table's vertical scroll stands. The page state owns the cell; the table's scroll
// window writes it as the list scrolls, so scrolling inside the rows already built needs no
// message.
class ScrollOffsetCell {
 public:
  float get() const { return *value_; }
  void set(float value) const { *value_ = value; }

 private:
  std::shared_ptr<float> value_ = std::make_shared<float>(0.0f);
};

// An executable's icon as the table draws it; none when it could not be read.
using ProcessIconCache = std::unordered_map<std::string, std::optional<toolkit::Image>>;

// CPU use in percent by process id, refilled in place each refresh.
using ProcessCpuPercent = FlatMap<std::uint32_t, float, std::less<>>;

struct ProcessListPageState {
  std::optional<std::uint64_t> total_memory;
  std::vector<ProcessSnapshotEntry> rows;
  std::vector<ProcessListRow> display_rows;
  std::vector<float> row_offsets{0.0f};
  // One per display row, kept with them so that a frame of a long list costs its window only.
  std::vector<std::uint64_t> row_keys;
  std::vector<std::uint32_t> suspended_pids;
  std::string search_text;
  std::vector<ui::PriorityChoice> current_values;
  std::optional<std::string> notice;
  std::optional<ProcessSelection> selection;
  std::optional<PressedProcessRow> pressed_row;
  std::optional<PendingStopConfirmation> pending_stop;
  std::array<std::optional<float>, kProcessListColumnCount> column_widths{};
  float drag_start_width = 0;
  std::uint8_t drag_column = 0;
  ColumnDragState drag_state = ColumnDragState::Idle;
  float drag_anchor_x = 0;
  ProcessCpuPercent cpu_percent;
  ProcessIconCache icons;
  std::set<std::string> expanded_groups;
  std::uint64_t generation = 0;
  std::map<std::uint32_t, ProcessUsageSample> usage_samples;
  toolkit::Point cursor_position;
  std::optional<toolkit::Point> context_menu_at;
  ScrollOffsetCell scroll_offset;
  std::array<bool, kProcessListColumnCount> column_visible{true, true, true, true, true, true};
  bool population_paused = false;
  bool snapshot_loading = false;
  bool hide_inaccessible = true;
  bool group_by_app = true;
  bool metrics_as_percentage = false;
  bool sort_descending = false;
  bool rule_details_open = false;
  std::uint8_t efficiency_state = kMarkUnknown;
  std::uint8_t sort_column = 0;
  std::uint8_t context_submenu = 7;
  // Each snapshot row's search text, lower-cased once when the snapshot arrives.
  std::vector<std::string> haystacks;
  // The machine's processors and active processor groups, read once by the update for the
  // Rulesets tab, so its view asks the system nothing.
  std::optional<std::vector<LogicalProcessor>> processors;
  std::uint32_t processor_groups = 1;
  // The program's own process, which the page never offers to act on; set by the update.
  std::uint32_t own_process_id = 0;
};

struct ProcessListMessage;
using BoxedProcessListMessage = std::shared_ptr<const ProcessListMessage>;

struct ProcessListMessage {
  // No member initialiser here: the first alternative must count as default-constructible
  // inside this struct, and the variant value-initialises it.
  struct SetPopulationPaused {
    bool paused;
  };
  struct Refresh {};
  struct SnapshotLoaded {
    // Shared so the message copies cheaply; the update moves the snapshot out.
    std::shared_ptr<Result<ProcessListSnapshot, std::string>> result;
  };
  struct SearchChanged {
    std::string text;
  };
  struct TableScrolled {
    float offset = 0;
  };
  struct ColumnResizeStarted {
    std::uint8_t column = 0;
    float width = 0;
  };
  struct ColumnResizeDragged {
    float x = 0;
  };
  struct ColumnResizeEnded {};
  struct ColumnAutoFit {
    std::uint8_t column = 0;
  };
  struct SetHideInaccessible {
    bool hide = true;
  };
  struct SetGroupByApp {
    bool group = true;
  };
  struct SetMetricsAsPercentage {
    bool percentage = false;
  };
  struct ToggleGroupExpanded {
    std::string group_key;
  };
  struct SortBy {
    std::uint8_t column = 0;
  };
  struct SetColumnVisible {
    std::uint8_t column = 0;
    bool visible = true;
  };
  struct SelectRow {
    std::size_t index = 0;
    std::uint64_t generation = 0;
  };
  struct RowPressed {
    std::size_t index = 0;
    std::uint64_t generation = 0;
  };
  struct RowDoubleClicked {};
  struct DeleteKeyPressed {};
  struct RowRightPressed {
    std::size_t index = 0;
    std::uint64_t generation = 0;
  };
  struct CursorMoved {
    toolkit::Point position;
  };
  struct OpenRuleDetails {};
  struct SetRuleDetailsOpen {
    bool open = false;
  };
  struct SetContextSubmenu {
    std::uint8_t submenu = 7;
  };
  struct ContextMenuAction {
    BoxedProcessListMessage action;
  };
  struct DetailsLoaded {
    std::shared_ptr<const Result<ProcessDetails, std::string>> result;
  };
  struct CloseDetails {};
  struct QuickAction {
    std::uint8_t kind = 0;
    std::uint8_t level = 0;
  };
  struct RequestStop {
    bool tree = false;
  };
  struct ConfirmStop {};
  struct CancelStop {};
  struct StopTargetsResolved {
    std::shared_ptr<const Result<std::vector<ProcessActionTarget>, std::string>> result;
  };
  struct ActionFinished {
    std::optional<std::string> error;
    std::string name;
  };
  struct OpenProcessLocation {};
  struct OpenProperties {};
  struct Details {
    ProcessDetailsMessage message;
  };

  using Value =
      std::variant<SetPopulationPaused, Refresh, SnapshotLoaded, SearchChanged, TableScrolled,
                   ColumnResizeStarted, ColumnResizeDragged, ColumnResizeEnded, ColumnAutoFit,
                   SetHideInaccessible, SetGroupByApp, SetMetricsAsPercentage,
                   ToggleGroupExpanded, SortBy, SetColumnVisible, SelectRow, RowPressed,
                   RowDoubleClicked, DeleteKeyPressed, RowRightPressed, CursorMoved,
                   OpenRuleDetails, SetRuleDetailsOpen, SetContextSubmenu, ContextMenuAction,
                   DetailsLoaded, CloseDetails, QuickAction, RequestStop, ConfirmStop,
                   CancelStop, StopTargetsResolved, ActionFinished, OpenProcessLocation,
                   OpenProperties, Details>;
  Value value;

  // The details panel's request for the power plan list, which the shell loads.
  bool requests_power_plans() const;
};

static_assert(std::variant_size_v<ProcessListMessage::Value> == 36);

// What the page's update reaches besides its state: the threads its jobs run on, the machine
// they read, and the measurer the column fitting uses (none: columns keep their default widths).
struct ProcessListServices {
  platform::ThreadStarter& threads;
  ProcessSnapshotServices snapshot;
  platform::ShellServices& shell;
  platform::PathResolver& paths;
  platform::SystemInfo* system = nullptr;
  // What the details job reads through; without them every value stays unknown.
  platform::ProcessControl* process_control = nullptr;
  platform::ThreadControl* thread_control = nullptr;
  std::uint32_t own_process_id = 0;
  toolkit::TextMeasurer* text = nullptr;
};

// Applies one message. `settings` is the store whose edited profile the page reads and, for the
// details panel's messages, edits; `runtime` queues the process actions. The details panel's
// plan list is the shell's to load, and while population is paused a snapshot or a refresh only
// empties the page.
PageOutcome update_process_list(ProcessListPageState& state, ProcessListMessage message,
                                SettingsStore& settings, ProcessCommandQueue& runtime,
                                const ProcessListServices& services);

// While population is paused Refresh and SnapshotLoaded come here: the page empties.
void clear_process_list_snapshot(ProcessListPageState& state, const ProcessListMessage& message);

// The runtime's suspended process ids, whenever the shell takes a new snapshot.
void set_suspended_process_ids(ProcessListPageState& state, const std::vector<std::uint32_t>& pids);

// What the details panel's power plan selects stand on.
struct PowerPlanListView {
  enum class Status : std::uint8_t { Loading, NotLoaded, Loaded };
  Status status = Status::NotLoaded;
  std::span<const PowerPlanInfo> plans;
};

// What the page's views read beyond the page state.
struct ProcessListViewInputs {
  const Settings& settings;  // the settings being edited
  const RuntimeStatus& status;
  PowerPlanListView plans;
  platform::PathResolver& paths;
};

toolkit::Element process_list_page_view(const ProcessListPageState& state,
                                        const ProcessListViewInputs& inputs);
// The details dialog of the selection while it shows; the shell lays it over the whole window.
std::optional<toolkit::Element> process_details_dialog_view(const ProcessListPageState& state,
                                                            const ProcessListViewInputs& inputs);
toolkit::Element process_list_filters_view(const ProcessListPageState& state);

}  // namespace quellmark
