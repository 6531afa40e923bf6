/*
 * Builds the process list and process details scenes from eight fixed sample processes, and times
 * whole-window frames of the process list page. A scene starts from default settings, takes its
 * rows, usage and icons from the samples, then changes the parts of the state its name calls for
 * before the view is built. The state behind each scene is kept after the view is returned. The
 * timing path shares none of those samples: it fills a real application state with generated
 * processes and draws the same window repeatedly inside one offscreen render.
 */
#include "windows/gallery/process_scenes.h"

#include <algorithm>
#include <deque>
#include <memory>

#include "platform/path_resolver.h"
#include "platform/windows/dwrite_text.h"
#include "platform/windows/offscreen_png.h"
#include "runtime/runtime_status.h"
#include "settings/settings.h"
#include "support/many_processes.h"
#include "toolkit/user_interface.h"
#include "toolkit/widgets.h"
#include "ui/pages/process_details/process_details_view.h"
#include "ui/pages/process_list/process_rows.h"
#include "ui/shell/frame.h"
#include "ui/pages/process_list/process_list_views.h"
#include "ui/strings/strings.h"
#include "windows/gallery/root_scenes.h"
#include "windows/support/real_ui_services.h"

namespace quellmark::gallery {

namespace {

// Paths compare by their text alone; the scenes name no real file.
class TextPaths final : public platform::PathResolver {
 public:
  platform::OsResult<std::string> final_path(std::string_view path) override {
    return std::string(path);
  }
  platform::PathKind path_kind(std::string_view) override { return platform::PathKind::File; }
};

// A 32 by 32 icon: a rounded square in one colour with a lighter band.
toolkit::Image sample_icon(std::uint32_t rgb) {
  // Starts as all zeros, so the corner pixels skipped below stay fully transparent.
  auto pixels = std::make_shared<std::vector<std::uint8_t>>(32 * 32 * 4, 0);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      // Cuts a 3 by 3 block from each corner: columns and rows 0 to 2 and 29 to 31.
      const bool corner = (x < 3 || x > 28) && (y < 3 || y > 28);
      if (corner) continue;
      const bool band = y > 10 && y < 16;
      // Rows run from the top with four bytes a pixel: x = 1, y = 2 starts at byte (2 * 32 + 1) *
      // 4 = 260.
      const std::size_t at = static_cast<std::size_t>((y * 32 + x) * 4);
      // The lowest byte of the colour is stored first, so 0x2B7DE9 becomes E9, 7D, 2B and then
      // alpha. In the band each channel gains 80 but stops at 255: 0xE9 is 233, and 313 would wrap
      // to 57 in a byte.
      const auto channel = [&](int shift) {
        const int v = static_cast<int>((rgb >> shift) & 0xFF);
        return static_cast<std::uint8_t>(band ? std::min(255, v + 80) : v);
      };
      (*pixels)[at + 0] = channel(0);
      (*pixels)[at + 1] = channel(8);
      (*pixels)[at + 2] = channel(16);
      (*pixels)[at + 3] = 255;
    }
  }
  return toolkit::Image{32, 32, std::move(pixels)};
}

// One fixture process; fill_list splits it into a snapshot row and a usage sample under the same
// pid.
struct Sample {
  const char* name;
  const char* path;  // empty: none
  std::uint32_t pid;
  std::optional<std::uint32_t> parent;
  bool can_set;
  std::uint8_t critical;
  const char* user;
  std::uint32_t session;
  float cpu;
  std::uint64_t memory_mib;
  bool efficiency;
};

// The order matters: fill_list and group_selection pick rows by position, with the three
// chrome.exe rows at 0 to 2 and code.exe at 3. Add new samples at the end. The pid 6020 of
// game.exe is also repeated in fill_list's suspended sets.
const Sample kSamples[] = {
    {"chrome.exe", "C:\\Program Files\\Chrome\\chrome.exe", 4120, 900, true, 0, "alice", 1, 6.5f, 412, false},
    {"chrome.exe", "C:\\Program Files\\Chrome\\chrome.exe", 4188, 4120, true, 0, "alice", 1, 2.1f, 188, false},
    {"chrome.exe", "C:\\Program Files\\Chrome\\chrome.exe", 4240, 4120, true, 0, "alice", 1, 0.4f, 96, false},
    {"code.exe", "C:\\Tools\\Editor\\code.exe", 5312, 900, true, 0, "alice", 1, 3.2f, 640, true},
    {"game.exe", "D:\\Games\\Sky\\game.exe", 6020, 900, true, 0, "alice", 1, 0.0f, 1530, false},
    {"updater.exe", "C:\\Program Files\\Updater\\updater.exe", 7004, 600, true, 2, "SYSTEM", 0, 0.1f, 24, false},
    {"svchost.exe", "C:\\Windows\\System32\\svchost.exe", 1012, 600, false, 0, "SYSTEM", 0, 0.3f, 38, false},
    {"csrss.exe", "C:\\Windows\\System32\\csrss.exe", 612, 500, true, 1, "SYSTEM", 1, 0.2f, 6, false},
};

struct Scene {
  TextPaths paths;
  Settings settings = default_settings();
  RuntimeStatus status;
  // fill_rules takes the guid at index 2, High performance, for its foreground rule.
  std::vector<PowerPlanInfo> plans = {
      {"{381b4222-f694-41f0-9685-ff5bb260df2e}", "Balanced", true},
      {"{a1841308-3541-4fab-bc81-f71556f20b4a}", "Power saver", false},
      {"{8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c}", "High performance", false}};
  ProcessListPageState state;
};

// Holds every scene built so far and is never trimmed, so a scene's state outlives the element
// made from it. Each Scene is on the heap, so its address stays the same as more are added.
std::deque<std::unique_ptr<Scene>>& scenes() {
  static std::deque<std::unique_ptr<Scene>> kept;
  return kept;
}

void fill_list(Scene& s) {
  ProcessListPageState& state = s.state;
  state.hide_inaccessible = false;
  state.own_process_id = 1;
  // 16 GiB. The shift is done in 64 bits because 16 << 30 does not fit an int. Against this total,
  // the 1530 MiB of game.exe is about 9.3 percent.
  state.total_memory = std::uint64_t{16} << 30;
  // One fixed instant for all the samples, so the usage data does not vary with the clock.
  const Instant at = Instant{} + std::chrono::hours(1);
  for (const Sample& sample : kSamples) {
    ProcessSnapshotEntry row;
    row.pid = sample.pid;
    row.name = sample.name;
    // Made from the pid, so it differs per process (4120 gives 1004120), and copied into the usage
    // sample below so that both describe the same process.
    row.creation_time = 1000000 + sample.pid;
    // An empty path leaves the row without an image path rather than with an empty one.
    if (sample.path[0] != '\0') row.image_path = platform::NativePath{sample.path, true, {}};
    row.parent_pid = sample.parent;
    row.session_id = sample.session;
    row.user_name = sample.user;
    row.can_set_information = sample.can_set;
    row.critical = sample.critical;
    // The conversion to a string makes this compare text; two char pointers would compare
    // addresses.
    row.service_account = std::string(sample.user) == "SYSTEM" ? kMarkYes : kMarkNo;
    state.rows.push_back(row);
    ProcessUsageSample usage;
    usage.pid = sample.pid;
    usage.memory_valid = true;
    // MiB to bytes: 412 becomes 432013312.
    usage.working_set_bytes = sample.memory_mib << 20;
    usage.sampled_at = at;
    usage.creation_time = *row.creation_time;
    usage.efficiency_mode = sample.efficiency ? kMarkYes : kMarkNo;
    state.usage_samples[sample.pid] = usage;
    state.cpu_percent[sample.pid] = sample.cpu;
  }
  // The keys must match the samples' paths letter for letter. Paths left out here, such as
  // svchost.exe's, have no icon entry.
  state.icons["C:\\Program Files\\Chrome\\chrome.exe"] = sample_icon(0x2B7DE9);
  state.icons["C:\\Tools\\Editor\\code.exe"] = sample_icon(0x2E9E5B);
  state.icons["D:\\Games\\Sky\\game.exe"] = sample_icon(0xE07B22);
  // The page and the runtime status each keep their own suspended set, so game.exe is entered in
  // both.
  state.suspended_pids = {6020};
  s.status.app_suspension.suspended_pids = {6020};
  state.expanded_groups.insert("C:\\Program Files\\Chrome\\chrome.exe");
  state.sort_column = static_cast<std::uint8_t>(ProcessListColumn::Cpu);
  state.sort_descending = true;
  // One haystack per row in the same order, so this has to follow the loop that adds the rows.
  for (const ProcessSnapshotEntry& row : state.rows) state.haystacks.push_back(process_haystack(row));
  // Comes after the rows, usage, sort order and expanded group are set, since the displayed rows
  // are built from the state as it stands here.
  rebuild_process_rows(state, nullptr);
  // The editor's row as pressed, so the highlight shows.
  state.pressed_row =
      PressedProcessRow{"C:\\Tools\\Editor\\code.exe", false,
                        ProcessSelection{{state.rows[3]}, "C:\\Tools\\Editor\\code.exe", "code.exe", false}};
}

// The whole Chrome group as a selection; valid only after fill_list, which puts its three
// processes in rows 0 to 2.
ProcessSelection group_selection(const ProcessListPageState& state) {
  return ProcessSelection{{state.rows[0], state.rows[1], state.rows[2]},
                          "C:\\Program Files\\Chrome\\chrome.exe", "chrome.exe", false};
}

// Gives the Chrome path one rule of each kind below, so a scene that selects that group has rules
// to show. It also supplies the processors, which the full rulesets scene dereferences.
void fill_rules(Scene& s) {
  const std::string path = "C:\\Program Files\\Chrome\\chrome.exe";
  ProcessExclusionRule priority;
  priority.enabled = true;
  priority.executable_path = path;
  priority.process_foreground_priority = PriorityClass::AboveNormal;
  priority.process_background_priority = PriorityClass::BelowNormal;
  s.settings.process_priority.exclusions.push_back(priority);
  s.settings.by_foreground.rules.push_back(
      ByForegroundRule{true, "chrome.exe", path, s.plans[2].guid});
  s.settings.cpu_sets_soft.rules.push_back(CpuAllocationRule{true, path, 0xFF, 0x0F, 0x03});
  s.settings.cpu_limiter.rules.push_back(CpuLimiterRule{true, path, TriState::Default,
                                                        TriState::Enabled, TriState::Disabled, 50,
                                                        35, 50});
  s.settings.cpu_allocation_presets.push_back(CpuAllocationPreset{"Two cores", 0x3});
  std::vector<LogicalProcessor> processors;
  // Eight logical processors in pairs by i / 2: 0 and 1 share 0, 6 and 7 share 3. The first four
  // are performance cores and the rest efficiency cores, so processor 5 is {5, 2, 0, Efficiency}.
  for (std::uint64_t i = 0; i < 8; ++i)
    processors.push_back({i, i / 2, static_cast<std::uint8_t>(i < 4 ? 1 : 0),
                          i < 4 ? CoreKind::Performance : CoreKind::Efficiency});
  s.state.processors = processors;
}

}  // namespace

// A name also needs its branch in process_scene_view; one without a branch, like "process-list",
// shows the plain page.
std::vector<std::string> process_scene_names() {
  return {"process-list",     "process-filters",  "process-menu",         "process-details",
          "process-rulesets", "process-stop",     "process-rulesets-all"};
}

// By name: the process priority page's scene shares the prefix.
bool is_process_scene(const std::string& scene) {
  const auto names = process_scene_names();
  return std::find(names.begin(), names.end(), scene) != names.end();
}

toolkit::Size process_scene_size(const std::string& scene) {
  if (scene == "process-filters") return {300, 560};
  if (scene == "process-rulesets-all") return {960, 1640};
  return {1120, 760};
}

toolkit::Element process_scene_view(const std::string& scene, bool chinese) {
  // Set before any view is built, and not restored afterwards.
  set_current_locale(chinese ? "zh-TW" : "en");
  auto kept = std::make_unique<Scene>();
  // Refers to the heap object, so it stays valid when the pointer moves into the list on the next
  // line.
  Scene& s = *kept;
  scenes().push_back(std::move(kept));
  fill_list(s);
  if (scene == "process-filters") {
    s.state.metrics_as_percentage = true;
    s.state.column_visible[5] = false;
    return toolkit::Container(process_list_filters_view(s.state))
        .padding(toolkit::Padding{12, 0, 12, 0})
        .width(toolkit::Length::fill())
        .height(toolkit::Length::fill());
  }
  if (scene == "process-rulesets-all") {
    // The whole tab, taller than the dialog shows it at once.
    fill_rules(s);
    PowerPlanListView plans;
    plans.status = PowerPlanListView::Status::Loaded;
    plans.plans = s.plans;
    // front() and the processors read below both depend on fill_rules having run.
    const std::string& path = s.settings.cpu_limiter.rules.front().executable_path;
    const ProcessDetailsViewInputs panel{s.settings, path, plans, s.paths, *s.state.processors, 2};
    return toolkit::Container(process_details_view(panel))
        .padding(toolkit::Padding::all(16))
        .width(toolkit::Length::fill())
        .height(toolkit::Length::fill());
  }
  if (scene == "process-menu") {
    s.state.selection = group_selection(s.state);
    s.state.context_menu_at = toolkit::Point{1040, 700};
    // Close to the bottom right of the 1120 by 760 scene, 80 from the right edge and 60 from the
    // bottom.
    s.state.context_submenu = 0;
    s.state.current_values = {{0, 4}};
  }
  // The two scenes share their state and differ only in whether the rule details are open.
  if (scene == "process-details" || scene == "process-rulesets") {
    s.state.selection = group_selection(s.state);
    s.state.current_values = {{0, 4}, {1, 4}, {3, 4}, {5, 1}};
    s.state.efficiency_state = kMarkNo;
    s.state.rule_details_open = scene == "process-rulesets";
    fill_rules(s);
  }
  if (scene == "process-stop") {
    s.state.pending_stop = PendingStopConfirmation{group_selection(s.state), true};
  }
  PowerPlanListView plans;
  plans.status = PowerPlanListView::Status::Loaded;
  plans.plans = s.plans;
  const ProcessListViewInputs inputs{s.settings, s.status, plans, s.paths};
  toolkit::Element page = toolkit::Container(process_list_page_view(s.state, inputs))
                              .padding(toolkit::Padding::all(20))
                              .width(toolkit::Length::fill())
                              .height(toolkit::Length::fill());
  // The details dialog over the window, as the frame lays it.
  if (auto dialog = process_details_dialog_view(s.state, inputs))
    return modal_layers(std::move(page), std::move(*dialog));
  return page;
}

// Draws frames + 1 passes and reports the first apart from the medians of the others. A failure to
// create the text engine or to render is returned as the error.
Result<ProcessListFrameTimes> time_process_list_frames(std::size_t processes, int frames) {
  namespace pw = platform::windows;
  using clock = std::chrono::steady_clock;
  auto text = pw::DWriteText::create("en-us");
  if (!text) return err(text.error());
  set_current_locale("en");
  const auto theme = root_theme(false);
  testing::RealUiServices real;
  AppState state(real.services, SettingsStore(default_settings(), std::nullopt, nullptr, nullptr, {}));
  testing::show_page(state, Page::ProcessList);
  state.process_list_page = testing::many_processes(processes);
  ProcessListPageState& page = state.process_list_page;
  // Fills the row offsets that the next line reads, so it must come first. Half the last offset
  // then scrolls the list to its middle.
  rebuild_process_rows(page, nullptr);
  page.scroll_offset.set(page.row_offsets.back() / 2);

  constexpr toolkit::Size kWindow{1120, 760};
  pw::OffscreenOptions options;
  options.background = theme->palette.background;
  options.text = text->get();
  const auto file = std::filesystem::temp_directory_path() / "quellmark-gallery-process-list.png";
  ProcessListFrameTimes t{processes, 0, 0, 0, 0, frames};
  std::vector<double> totals, layouts;
  auto drawn = pw::render_to_png(
      file, kWindow, 1,
      [&](toolkit::Renderer& renderer) {
        toolkit::ThemeScope scope(theme);
        // Lives across all passes, as the tree cache does, so later frames can reuse text measured
        // by earlier ones.
        toolkit::CachedTextMeasurer measurer(**text);
        toolkit::Tree cache;
        // Pass 0 is the extra one: frames = 3 runs four passes and collects three times. With
        // frames = 0 only the first is timed and both medians are 0.
        for (int i = 0; i <= frames; ++i) {
          // Reset on every pass, so the count read after the loop is that of the last frame alone.
          process_table_rows_built() = 0;
          const auto start = clock::now();
          // The cache is moved in here and taken back after drawing; without that round trip each
          // pass would start from an empty tree.
          toolkit::UserInterface ui(app_view(state, kWindow.width), kWindow, std::move(cache),
                                    measurer);
          // Splits the pass: view and layout before this point, drawing and taking back the cache
          // after it.
          const auto laid_out = clock::now();
          ui.draw(renderer, toolkit::Cursor::unavailable());
          cache = std::move(ui).into_cache();
          const auto end = clock::now();
          const double ms = std::chrono::duration<double, std::milli>(end - start).count();
          if (i == 0) {
            t.first_ms = ms;
          } else {
            totals.push_back(ms);
            layouts.push_back(std::chrono::duration<double, std::milli>(laid_out - start).count());
          }
        }
        t.rows_built = process_table_rows_built();
      },
      options);
  std::error_code ignored;
  // The image is only a by-product of the timing, so it is removed before the result is checked,
  // on failure too, and an error in removing it is ignored.
  std::filesystem::remove(file, ignored);
  if (!drawn) return err(drawn.error());
  // Takes a copy because it sorts. For an even count it gives the upper of the two middle values:
  // 1, 2, 3, 4 gives 3.
  const auto median = [](std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0.0 : ms[ms.size() / 2];
  };
  // The two medians are found separately, so they may come from different frames.
  t.median_ms = median(std::move(totals));
  t.median_layout_ms = median(std::move(layouts));
  return t;
}

}  // namespace quellmark::gallery
