// quellmark.exe started beside a settings file with every preset list at the most it may hold
// and Processor Affinity (Hard) rules whose drop-downs offer every CPU preset: the page opens
// from the sidebar, and the window answers each message within a second all the while.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/paths.h"
#include "platform/windows/offscreen_png.h"
#include "settings/reader_values.h"
#include "settings/settings_file.h"
#include "settings/settings_writer.h"
#include "ui/app/app.h"
#include "ui/pages/cpu_allocation/state.h"
#include "ui/shell/frame.h"
#include "windows/support/program_flow.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using testing::ShownWindow;

// Asks the window something every 100 ms from its own thread until stopped, and keeps the
// longest wait and whether any went unanswered within a second.
class AnswerProbe {
 public:
  explicit AnswerProbe(HWND window)
      : thread_([this, window] {
          while (!stop_) {
            DWORD_PTR answer = 0;
            const auto asked = std::chrono::steady_clock::now();
            const LRESULT answered =
                SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer);
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - asked);
            if (answered == 0) ++unanswered_;
            if (took.count() > longest_ms_) longest_ms_ = took.count();
            ++asked_;
            std::this_thread::sleep_for(100ms);
          }
        }) {}
  ~AnswerProbe() { stop(); }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int asked() const { return asked_; }
  int unanswered() const { return unanswered_; }
  long long longest_ms() const { return longest_ms_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> asked_{0};
  std::atomic<int> unanswered_{0};
  std::atomic<long long> longest_ms_{0};
  std::thread thread_;
};

class ProgramPresetBounds : public testing::ProgramFlow {
 protected:
  void SetUp() override {
    auto loaded = load_settings_file(path_to_utf8(program_.dir.path()));
    ASSERT_TRUE(loaded) << loaded.error().message;
    Settings settings = std::move(*loaded);
    settings.advanced.show_advanced_controls = true;
    settings.processor_affinity_hard.enabled = true;
    for (std::size_t i = 0; i < kMaxPresetRecords; ++i) {
      settings.cpu_allocation_presets.push_back({"CPU preset number " + std::to_string(i), 1});
      AdaptiveEnginePreset adaptive;
      adaptive.name = "Adaptive preset " + std::to_string(i);
      settings.adaptive_engine_presets.push_back(std::move(adaptive));
      settings.advanced_power_plan_tuning_presets.push_back(
          {"Tuning preset " + std::to_string(i), {}});
    }
    for (int i = 0; i < 40; ++i)
      settings.processor_affinity_hard.rules.push_back(
          {true, "C:\\Apps\\app" + std::to_string(i) + ".exe", 1, 1, 1});
    auto text = settings_toml_text(settings);
    ASSERT_TRUE(text) << text.error().message;
    testing::write_file(program_.settings_file(), *text);
    written_ = *text;
    testing::ProgramFlow::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(close_startup_notice());
  }
  ShownWindow on(Page page) const {
    return shown(page, [page](AppState& s) {
      // The CPU allocation pages show the processors read when they opened.
      if (page == Page::ProcessorAffinityHard)
        s.cpu_processors = cpu_allocation_processors(s.services->system_info);
    });
  }
  bool press(const ShownWindow& where, const std::string& id) {
    const bool done = click(where, id);
    std::this_thread::sleep_for(400ms);
    return done;
  }
  std::string written_;
};

TEST_F(ProgramPresetBounds, ProcessorAffinityOpensWithEveryPresetAndTheWindowAnswersThroughout) {
  AnswerProbe probe(window_);
  ASSERT_TRUE(press(on(Page::Home), nav_entry_id(Page::CpuControl)));
  ASSERT_TRUE(press(on(Page::CpuControl), nav_entry_id(Page::ProcessorAffinityHard)));
  // The page is up: its search field takes a click where the program's own layout puts it.
  std::this_thread::sleep_for(2s);
  ASSERT_TRUE(press(on(Page::ProcessorAffinityHard), kCpuAllocationSearchId));
  std::this_thread::sleep_for(2s);
  probe.stop();
  EXPECT_GE(probe.asked(), 30);
  EXPECT_EQ(probe.unanswered(), 0);
  EXPECT_LT(probe.longest_ms(), 1000);
  EXPECT_TRUE(running()) << "the program ended";
  if (const auto shot = testing::client_shot(window_)) {
    EXPECT_TRUE(platform::windows::write_png(
        testing::shots_folder() / L"preset-bounds-processor-affinity.png", *shot));
  }
  // Nothing was edited: the file stays as it was written.
  EXPECT_EQ(saved(), written_);
}

}  // namespace
}  // namespace quellmark
