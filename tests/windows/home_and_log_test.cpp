// The home page and the action log's export on the real system: the dashboard fed by the real
// sampler in a window of this test's own, and the CSV written by the shell into real folders
// and over a file another program holds open.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "platform/windows/input_devices.h"
#include "platform/windows/system_info.h"
#include "platform/windows/system_metrics.h"
#include "platform/windows/window_host.h"
#include "platform/windows/wide.h"
#include "support/temp_dir.h"
#include "ui/app/app_message.h"
#include "ui/app/app_state.h"
#include "ui/pages/action_log/state.h"
#include "ui/pages/home/dashboard.h"
#include "ui/strings/strings.h"
#include "ui/ui_fixture.h"
#include "windows/support/real_metrics_sources.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
namespace pw = platform::windows;

ActionLogEntry entry(std::uint64_t sequence, std::string name, std::string reason) {
  ActionLogEntry e;
  e.sequence = sequence;
  e.batch = sequence;
  e.timestamp_ms = 1'741'327'509'026 + sequence;
  e.feature = ActionLogFeature::process_priority;
  e.process_id = static_cast<std::uint32_t>(100 + sequence);
  e.process_name = std::move(name);
  e.result = ActionResult::Fail;
  e.reason = std::move(reason);
  return e;
}

class LogExport : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_locale("en");
    ui.start(testing::quiet_ui_options());
    ui.state().snapshot.action_log_entries = std::make_shared<const std::vector<ActionLogEntry>>(
        std::vector<ActionLogEntry>{entry(1, "game.exe", "Access is denied, at once"),
                                    entry(2, "=cmd|' /C calc'!A0", "\"quoted\"\nsecond line")});
  }
  std::string expected() {
    // The local time zone of this machine, as the export reads it.
    return export_action_log_csv(*ui.state().snapshot.action_log_entries,
                                 ui.services().local_time);
  }
  testing::UiFixture ui;
  testing::TempDir dir;
};

TEST_F(LogExport, IntoAFolderThatDoesNotExistYet) {
  const std::filesystem::path target = dir.path() / "new" / "deeper" / "log.csv";
  ui.send(msg::ActionLog{{ActionLogMessage::ExportPathChosen{pw::to_utf8(target.wstring())}}});
  EXPECT_TRUE(ui.state().status.empty()) << ui.state().status;
  EXPECT_EQ(testing::read_file(target), expected());
}

TEST_F(LogExport, AFileHeldOpenWithoutSharingKeepsItsBytesAndTheFailureIsShown) {
  const std::filesystem::path target = dir.path() / "held.csv";
  {
    std::FILE* f = _wfopen(target.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    std::fputs("old bytes\n", f);
    std::fclose(f);
  }
  HANDLE held = CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::string path = pw::to_utf8(target.wstring());
  ui.send(msg::ActionLog{{ActionLogMessage::ExportPathChosen{path}}});
  CloseHandle(held);
  const std::string status = ui.state().status;
  const std::string prefix = "Failed to export log to " + path + ": ";
  EXPECT_EQ(status.rfind(prefix, 0), 0u) << status;
  EXPECT_GT(status.size(), prefix.size()) << "the write error's text follows";
  std::printf("shown: %s\n", status.c_str());
  EXPECT_EQ(testing::read_file(target), "old bytes\n");
  // No temporary file is left beside it.
  std::size_t files = 0;
  for (const auto& item : std::filesystem::directory_iterator(dir.path())) {
    (void)item;
    ++files;
  }
  EXPECT_EQ(files, 1u);
}

// The home page in a window of this test's own, fed by the real "quellmark-dashboard" thread.
TEST(HomeWindow, TheRealSamplerFillsTheCpuAndMemoryCardsWhileDiskStaysCollecting) {
  set_current_locale("en");
  testing::RealMetricsSources real;
  MetricsSources& sources = real.sources;
  testing::UiFixture ui;
  testing::UiOptions options = testing::quiet_ui_options();
  options.before_boot = [&sources](testing::UiFixture& f) {
    f.services().start_metrics_sampler = [&sources] { return start_metrics_sampler(sources); };
  };
  pw::WindowOptions window;
  window.title = "Quellmark home";
  window.size = {1280, 800};
  auto opened = pw::WindowHost::open(ui.build_application(options), window);
  ASSERT_TRUE(opened) << opened.error().message;
  auto host = std::move(opened).value();
  AppState& state = testing::UiFixture::state_of(host->runtime().application());

  const auto start = std::chrono::steady_clock::now();
  const auto filled = [&] {
    const SystemMetricsSample& s = state.home_page.dashboard.latest_sample;
    return s.cpu.usage_percent.has_value() && s.memory_load_percent.has_value();
  };
  while (!filled() && std::chrono::steady_clock::now() - start < 15s) {
    // The interface's clock is the fixture's: it moves on as the window's time passes.
    ui.clock.advance(250ms);
    host->run_until(nullptr, 250ms);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("CPU and memory values after %.2f s\n", seconds);
  ASSERT_TRUE(filled()) << "no CPU and memory values within 15 s";
  const SystemMetricsSample& s = state.home_page.dashboard.latest_sample;
  EXPECT_NE(format_percent(s.cpu.usage_percent), collecting_text());
  EXPECT_NE(memory_usage_text(s.memory_used_bytes, s.memory_total_bytes), collecting_text());
  // Wine answers no disk counters: that card keeps its collecting text.
  EXPECT_EQ(format_byte_rate(s.disk_total_bytes_per_sec), collecting_text());
  EXPECT_TRUE(state.home_page.dashboard.disk_history.empty());
  EXPECT_FALSE(state.home_page.dashboard.cpu_history.empty());
}

}  // namespace
}  // namespace quellmark
