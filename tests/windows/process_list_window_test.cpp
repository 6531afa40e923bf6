// The real application in a window of this test's own on the virtual display, over the Win32
// seams and a runtime whose gate trusts a ping.exe child the test started, driven by xdotool as
// a user would: what quellmark.exe cannot do under Wine, where the gate refuses every process.
// The child's context menu opens its details; the Rulesets tab's CPU Limiter switch, discarded,
// leaves settings.toml as it was and, saved, adds the child's rule; Delete and Kill end it.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/paths.h"
#include "observation/process_path.h"
#include "observation/dashboard_metrics.h"
#include "platform/windows/duty_cycle_timer.h"
#include "platform/windows/input_devices.h"
#include "platform/windows/process_termination.h"
#include "platform/windows/suspension_control.h"
#include "platform/windows/system_info.h"
#include "platform/windows/system_metrics.h"
#include "platform/windows/wide.h"
#include "platform/windows/window_host.h"
#include "runtime/command_executor.h"
#include "settings/core_mask.h"
#include "settings/settings_compare.h"
#include "settings/settings_file.h"
#include "settings/settings_reader.h"
#include "support/fake_settings_store.h"
#include "support/temp_dir.h"
#include "toolkit/operation.h"
#include "toolkit/runtime.h"
#include "toolkit/user_interface.h"
#include "ui/app/app.h"
#include "ui/shell/frame.h"
#include "ui/pages/process_list/process_list_views.h"
#include "ui/shell/root_view.h"
#include "ui/strings/strings.h"
#include "windows/support/child_process.h"
#include "windows/support/gallery_runs.h"
#include "windows/support/program_window.h"
#include "windows/support/real_runtime.h"
#include "windows/support/real_ui_services.h"
#include "windows/support/unix_program.h"
#include "test_paths.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
namespace pw = platform::windows;

// Drives the application through real pointer and key input and checks the result in its state, in
// the settings file and on the child process. A test names a widget by id; press finds its
// laid-out bounds, drive turns them into screen pixels for xdotool, and run_until pumps the
// window's messages until a condition holds or time runs out. SetUp writes the settings file
// before the store opens it, then builds the runtime and the window on top. Both tests begin with
// open_rulesets, which clears the status dialogs and records the child's row for later clicks.
constexpr const wchar_t* kPing = L"C:\\windows\\system32\\ping.exe -n 120 127.0.0.1";
constexpr const char* kPingPath = "C:\\windows\\system32\\ping.exe";
constexpr const char* kDetailsContentId = "process_list.details.content";
constexpr const char* kCpuLimiterSwitchId = "process_list.rulesets.cpu_limiter";

// The containers and scrollables with an id, where layout puts them (scrolling aside).
class Regions final : public toolkit::CollectingOperation {
 public:
  // A widget without an id cannot be looked up and is passed over; if an id comes twice, the later
  // bounds replace the earlier.
  void container(const toolkit::WidgetId* id, const toolkit::Rectangle& bounds) override {
    if (id != nullptr) found[id->name] = bounds;
  }
  // Container bounds ignore scrolling, so the offset is kept beside the viewport for a caller to
  // subtract.
  void scrollable(toolkit::ScrollableState& state, const toolkit::WidgetId* id,
                  const toolkit::Rectangle& bounds, const toolkit::Rectangle&) override {
    if (id != nullptr) scrolls[id->name] = Scroll{bounds, state.offset()};
  }
  void finish() override {}

  struct Scroll {
    toolkit::Rectangle bounds;
    toolkit::Vector offset;
  };
  std::map<std::string, toolkit::Rectangle> found;
  std::map<std::string, Scroll> scrolls;
};

// Home's dashboard samples the machine as in the program.
UiServices with_metrics(UiServices services, MetricsSources& sources) {
  // The lambda holds a reference, so the sources must outlive the services; in the fixture
  // metrics_ is declared before ui_ for this.
  services.start_metrics_sampler = [&sources] { return start_metrics_sampler(sources); };
  return services;
}

class ProcessListWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and the test body is not run, so a machine without a display
    // reports a skip and not a failure.
    if (!testing::xdotool_available()) GTEST_SKIP() << "no xdotool or no X display";
    ASSERT_TRUE(child_.started());
    set_current_locale("en");
    // The bytes are kept in original_ as the reference for both the Discard and the Save check.
    original_ = testing::read_file(std::filesystem::path(pw::to_wide(QUELLMARK_SOURCE_DIR)) /
                                   "tests" / "settings" / "golden" / "no_update_check.toml");
    testing::write_file(settings_file(), original_);
    real_.processes.trust(child_.pid());

    ReportedExecutableMerge merge;
    merge.every_processor_mask = core_mask_for_processor_count(std::thread::hardware_concurrency());
    // The lambda captures the fixture and moves into the store, which ends up inside host_; host_
    // is destroyed before real_, so real_.paths stays valid for it.
    merge.paths_match = [this](std::string_view a, std::string_view b) {
      return process_paths_match(real_.paths, a, b);
    };
    BootContext context;
    context.settings_store.emplace(open_settings_store(
        std::make_unique<SettingsFilePersistence>(path_to_utf8(folder_.path())),
        std::make_unique<testing::FakeStartupRegistration>(), std::move(merge)));
    ASSERT_FALSE(context.settings_store->load_error());
    // The runtime starts from the store's first published snapshot with that snapshot's generation
    // and revision, so the two agree from the beginning.
    const PublishedSettings first = context.settings_store->publish_settings_snapshot();
    auto shared = std::make_shared<RuntimeShared>(
        RuntimeSharedStart{first.snapshot, first.generation, first.persisted_revision},
        platform::system_wake_words(), system_clock());
    RunnerServices services = real_.services();
    services.execute_commands = execute_runtime_commands;
    services.seams.suspension = &pw::system_suspension_control();
    // The seams take plain pointers to fixture members, which must therefore outlive the runtime.
    services.seams.duty_cycle = &timers_;
    services.seams.termination = &termination_;
    context.runtime = std::make_shared<AutomationRuntime>(shared, std::move(services),
                                                          real_.self_power, real_.own_power,
                                                          nullptr);

    pw::WindowOptions options;
    options.title = "Quellmark process list";
    options.size = {1120, 760};
    auto opened = pw::WindowHost::open(make_application(std::move(context), ui_), options);
    ASSERT_TRUE(opened) << opened.error().message;
    host_ = std::move(opened).value();
    // Raises the window and puts it at the screen's origin so that pointer events land on it;
    // SWP_NOSIZE makes the zero width and height be ignored.
    SetWindowPos(host_->hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
    // With no condition, run_until simply pumps messages for the given time, here so that the
    // window can settle before a test looks for widgets.
    host_->run_until(nullptr, 300ms);
  }

  std::filesystem::path settings_file() const { return folder_.path() / "settings.toml"; }
  AppState& state() {
    // The cast is unchecked: it holds only while make_application returns a Program over exactly
    // AppState and AppMessage.
    auto& program =
        static_cast<toolkit::Program<AppState, AppMessage>&>(host_->runtime().application());
    return const_cast<AppState&>(program.state());
  }
  ProcessListPageState& page() { return state().process_list_page; }
  // Walks the widget tree anew on each call, so the result describes that moment only; it is empty
  // while there is no user interface.
  Regions regions() {
    Regions found;
    if (auto* view = host_->runtime().user_interface()) view->operate(found);
    return found;
  }
  // Empty when no container with that id is laid out, so callers also use it to ask whether a card
  // or bar is present. The bounds leave scrolling out.
  std::optional<toolkit::Rectangle> region(const std::string& id) {
    const Regions found = regions();
    const auto at = found.found.find(id);
    if (at == found.found.end()) return std::nullopt;
    return at->second;
  }
  // Logical units are scaled to client pixels, then moved by the window's client origin. At scale
  // 1.5 the point (100, 40) becomes client pixel (150, 60).
  POINT screen(toolkit::Point logical) {
    const float scale = host_->scale();
    POINT p{static_cast<LONG>(logical.x * scale), static_cast<LONG>(logical.y * scale)};
    ClientToScreen(host_->hwnd(), &p);
    return p;
  }
  // Starts xdotool on the pointer at `at` and keeps the window's messages flowing until `done`
  // holds.
  bool drive(toolkit::Point at, const std::string& then, const std::function<bool()>& done) {
    const POINT p = screen(at);
    // xdotool runs chained commands in order, so "mousemove 230 140 click 1" moves first and
    // clicks there.
    const std::string line = "mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) +
                             " " + then;
    if (!testing::start_unix_program(std::wstring(testing::kXdotool) + L" " +
                                     pw::to_wide(line)))
      return false;
    // The condition, not the exit of xdotool, ends the wait; false means it did not hold within
    // five seconds.
    return host_->run_until(done, 5s);
  }
  // Left-clicks the middle of the widget. It suits widgets outside a scrollable or in one still at
  // its start, since region does not subtract the scroll offset.
  bool press(const std::string& id, const std::function<bool()>& done) {
    const auto at = region(id);
    if (!at) {
      ADD_FAILURE() << "no " << id << " in the window";
      return false;
    }
    return drive(at->center(), "click 1", done);
  }
  // The display row of the child once the page lists it.
  std::optional<std::size_t> child_row() {
    // One display row can stand for several processes, so the search goes through its row_indices
    // and returns the display index, which is what process_row_id takes.
    const ProcessListPageState& p = page();
    for (std::size_t i = 0; i < p.display_rows.size(); ++i)
      for (std::size_t index : p.display_rows[i].row_indices)
        if (p.rows[index].pid == child_.pid()) return i;
    return std::nullopt;
  }
  bool status_shown() { return !state().status.empty(); }
  // Done on the status dialog, which a page listing power plans brings up under Wine.
  void done_on_status() {
    ASSERT_TRUE(host_->run_until([this] { return status_shown(); }, 5s));
    // EXPECT lets a different text be reported while the dialog is still dismissed; left open, it
    // would be in the way of later clicks.
    EXPECT_EQ(state().status, "PowerEnumerate failed at index 0 with error code 120.");
    ASSERT_TRUE(press(exit_prompt_button_id("common.done"), [this] { return !status_shown(); }));
  }

  // The Process List page with the child listed and its details open on the Rulesets tab.
  void open_rulesets() {
    ASSERT_TRUE(press(nav_entry_id(Page::ProcessList),
                      [this] { return state().current_page == Page::ProcessList; }));
    done_on_status();
    // A fatal assertion in a void helper returns from that helper alone, so the caller has to ask
    // before going on.
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(host_->run_until([this] { return child_row().has_value(); }, 10s))
        << "the trusted child is not listed";
    const auto row = region(process_row_id(*child_row()));
    ASSERT_TRUE(row);
    // Kept because the Delete test clicks this row again after the details are closed.
    row_ = *row;
    // X button 3 is the right button. The point lies 80 logical units in from the row's left edge,
    // at its middle height.
    ASSERT_TRUE(drive({row_.x + 80, row_.center().y}, "click 3",
                      [this] { return page().context_menu_at.has_value(); }));
    ASSERT_TRUE(page().selection);
    EXPECT_EQ(page().selection->executable_path, kPingPath);
    // Waits for the menu to be gone and the details to be laid out as well as for the flag, since
    // the next step looks up a widget inside them.
    ASSERT_TRUE(press("process_list.menu.process_list.open_rule_details", [this] {
      return page().rule_details_open && !page().context_menu_at && region("process_list.details");
    }));
    // The plans failed on the way in, so the power section offers to list them again; Wine
    // refuses again.
    EXPECT_FALSE(status_shown());
    ASSERT_TRUE(press("process_list.rulesets.refresh_plans", [this] { return status_shown(); }));
    done_on_status();
  }

  // Turns the wheel over the details until the CPU Limiter's switch shows; its middle.
  std::optional<toolkit::Point> scrolled_to_cpu_limiter() {
    // Bounded, so a switch that never shows gives an empty result instead of an endless loop;
    // missing details or a missing switch end it at once.
    for (int turn = 0; turn < 20; ++turn) {
      const Regions now = regions();
      const auto content = now.scrolls.find(kDetailsContentId);
      const auto toggle = now.found.find(kCpuLimiterSwitchId);
      if (content == now.scrolls.end() || toggle == now.found.end()) return std::nullopt;
      const toolkit::Rectangle& view = content->second.bounds;
      const toolkit::Vector offset = content->second.offset;
      // Layout position less scroll offset gives the place on screen: a switch laid out at y 900
      // with an offset of 400 shows at y 500.
      const toolkit::Rectangle shown = toggle->second.translated({-offset.x, -offset.y});
      // The centre must be inside the viewport and the lower edge at least 4 units above its end,
      // so a switch cut off at the bottom is scrolled further.
      if (view.contains(shown.center()) && shown.bottom() <= view.bottom() - 4)
        return shown.center();
      // X button 5 is one wheel notch down, sent three times 60 ms apart. The offset is captured
      // by value to compare with the position before the turn; the result is ignored because the
      // next turn measures again.
      drive(view.center(), "click --repeat 3 --delay 60 5", [this, offset] {
        return details_offset() && details_offset()->y != offset.y;
      });
      // The first notch ends the wait; the later ones still scroll, and a switch found before
      // they land would be clicked where it no longer is.
      for (int wait = 0; wait < 10; ++wait) {
        // Scrolling counts as settled once two readings 200 ms apart agree, with ten tries at
        // most, about two seconds.
        const auto before = details_offset();
        host_->run_until(nullptr, 200ms);
        if (details_offset() == before) break;
      }
    }
    return std::nullopt;
  }
  std::optional<toolkit::Vector> details_offset() {
    const Regions now = regions();
    const auto scroll = now.scrolls.find(kDetailsContentId);
    if (scroll == now.scrolls.end()) return std::nullopt;
    return scroll->second.offset;
  }
  // Counts in the unsaved draft, not in the file, so a click on the switch shows here before Save.
  std::size_t child_rules() {
    std::size_t n = 0;
    for (const CpuLimiterRule& rule : state().settings.draft().cpu_limiter.rules)
      if (process_paths_match(real_.paths, rule.executable_path, kPingPath)) ++n;
    return n;
  }
  // The Save button's presence stands for the bar of unsaved changes.
  bool unsaved_bar() { return region("button.common.save").has_value(); }
  std::string saved() { return testing::read_file(settings_file()); }

  // About two minutes of pings, since waits of several seconds each can add up before the child is
  // needed for the last time.
  testing::ChildProcess child_{kPing};
  testing::TempDir folder_;
  std::string original_;
  testing::RealRuntime real_{default_settings()};
  pw::WindowsDutyCycleTimers timers_;
  pw::WindowsProcessTermination termination_;
  testing::RealUiServices real_ui_;
  pw::WindowsPerformanceCounters counters_;
  pw::WindowsNetworkInterfaces network_;
  pw::WindowsLastInput last_input_;
  pw::WindowsGameControllers controllers_;
  MetricsSources metrics_{real_ui_.system_info, counters_,   real_ui_.memory, network_,
                          last_input_,          controllers_, system_clock()};
  UiServices ui_ = with_metrics(
      testing::reading_processes(real_ui_, real_.processes, real_.control, real_.threads),
      metrics_);
  // Declared after the services, metrics and seams that the application uses, so the window and
  // the runtime inside it are destroyed first.
  std::unique_ptr<pw::WindowHost> host_;
  toolkit::Rectangle row_;
};

TEST_F(ProcessListWindow, TheRulesetsCpuLimiterSwitchDiscardedAndSaved) {
  open_rulesets();
  ASSERT_FALSE(HasFatalFailure());
  const auto toggle = scrolled_to_cpu_limiter();
  ASSERT_TRUE(toggle) << "the CPU Limiter switch never came into view";

  // On, then Discard: the draft goes back and the file is left byte for byte.
  ASSERT_TRUE(drive(*toggle, "click 1", [this] { return child_rules() == 1 && unsaved_bar(); }));
  ASSERT_TRUE(press("button.common.discard", [this] { return !unsaved_bar(); }));
  EXPECT_EQ(child_rules(), 0u);
  // Leaves a second for a delayed write to reach the file before it is compared.
  host_->run_until(nullptr, 1s);
  EXPECT_EQ(saved(), original_) << "Discard wrote the file";

  // On again, then Save: the file holds the child's rule and nothing else changed.
  const auto again = scrolled_to_cpu_limiter();
  // The position is worked out again instead of reusing the first, which a layout change since
  // then could have made stale.
  ASSERT_TRUE(again);
  ASSERT_TRUE(drive(*again, "click 1", [this] { return child_rules() == 1 && unsaved_bar(); }));
  // Waits for the bar to go and for the file to differ, so the read that follows does not pick up
  // the old contents.
  ASSERT_TRUE(press("button.common.save", [this] { return !unsaved_bar() && saved() != original_; }));
  const std::string file = saved();
  // The section's empty list gives way to the rule's table; not a byte else moves.
  std::string expected = original_;
  // The header is matched with its line breaks and the list is searched from there on, so an empty
  // rules list of an earlier section is not the one replaced.
  const std::size_t section = expected.find("\n[cpu_limiter]\n");
  ASSERT_NE(section, std::string::npos);
  const std::size_t list = expected.find("rules = []\n", section);
  ASSERT_NE(list, std::string::npos);
  // The path stands in single quotes, a TOML literal string, so its backslashes are written once
  // and not escaped.
  expected.replace(list, std::string("rules = []\n").size(),
                   "\n[[cpu_limiter.rules]]\nenabled = true\n"
                   "executable_path = 'C:\\windows\\system32\\ping.exe'\n"
                   "focus_mode = \"default\"\nvisible_window_mode = \"default\"\n"
                   "background_mode = \"default\"\nfocus_allowed_cpu_time_percent = 50\n"
                   "visible_window_allowed_cpu_time_percent = 50\n"
                   "background_allowed_cpu_time_percent = 50\n");
  EXPECT_EQ(file, expected);
  auto before = parse_settings_toml("settings.toml", original_);
  auto after = parse_settings_toml("settings.toml", file);
  ASSERT_TRUE(before && after);
  // Beyond the bytes, the saved file must read back as the original settings plus this one rule:
  // enabled, path, three default modes and three limits of 50 percent.
  before->cpu_limiter.rules.push_back(CpuLimiterRule{true, kPingPath, TriState::Default,
                                                     TriState::Default, TriState::Default, 50, 50,
                                                     50});
  EXPECT_TRUE(settings_eq(*before, *after)) << file;
}

TEST_F(ProcessListWindow, DeleteOnTheChildsRowAndKillEndIt) {
  open_rulesets();
  ASSERT_FALSE(HasFatalFailure());
  // Closing the details drops the selection, so the Delete key below acts on the row pressed by
  // the next click and not on one left over from the menu.
  ASSERT_TRUE(press("process_list.details.close", [this] { return !page().selection; }));

  ASSERT_TRUE(drive(row_.center(), "click 1", [this] { return page().pressed_row.has_value(); }));
  // Delete brings up the confirmation card and nothing more; the kill waits for the button on it.
  ASSERT_TRUE(drive(row_.center(), "key Delete", [this] { return region("process_list.stop_card").has_value(); }));
  ASSERT_TRUE(page().pending_stop);
  EXPECT_FALSE(page().pending_stop->tree);
  // A zero wait that times out means the process has not ended.
  EXPECT_EQ(WaitForSingleObject(child_.handle(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
      << "stopped before the confirmation";
  // The child's own handle is the condition, so the test passes on the process really ending and
  // not on what the page reports.
  ASSERT_TRUE(press("process_list.kill", [this] {
    return WaitForSingleObject(child_.handle(), 0) == WAIT_OBJECT_0;
  })) << "the child still runs";
}

}  // namespace
}  // namespace quellmark
