// The status panel over the real power status, elevation and local time calls as Wine answers
// them: a desktop on mains power keeps the main profile, and the relaunch offer follows the
// token's elevation.

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/windows/power_source.h"
#include "platform/windows/self_process.h"
#include "platform/windows/ui_services.h"
#include "ui/widgets/status_panel.h"

namespace quellmark {
namespace {

namespace pw = platform::windows;

TEST(StatusPanelSystem, TheRealPowerStatusAndElevationFeedThePanel) {
  pw::WindowsPowerSource power;
  pw::WindowsSelfProcess self;
  pw::WindowsLocalTime local_time;
  const std::optional<platform::AcLine> line = power.ac_line();
  ASSERT_TRUE(line.has_value());
  EXPECT_NE(*line, platform::AcLine::Offline);

  Settings settings;
  settings.background_efficiency.enabled = true;
  Settings battery = settings;
  battery.background_efficiency.enabled = false;
  settings.on_battery.emplace(std::move(battery));
  RuntimeStatus status = initial_runtime_status();
  status.background_efficiency.access_denied_processes = 2;
  RuntimeSnapshot snapshot;
  snapshot.status_generation = 1;
  snapshot.status = std::make_shared<const RuntimeStatus>(status);

  const auto model = ui::status_panel_model(Page::BackgroundEfficiency, settings, snapshot, {},
                                            {power, self, local_time});
  ASSERT_TRUE(model);
  EXPECT_EQ(model->status, ui::FeatureStatus::Blocked);  // the main profile, not the battery's
  EXPECT_EQ(model->relaunch, !self.is_elevated());
}

TEST(StatusPanelSystem, LogTimesUseTheSystemsTimeZone) {
  pw::WindowsLocalTime local_time;
  const std::uint64_t ms = 1767225600000ull + (10 * 3600 + 20 * 60 + 30) * 1000ull;
  // Windows's own conversion of the same instant.
  ULARGE_INTEGER ticks;
  ticks.QuadPart = (ms + 11644473600000ull) * 10000ull;
  FILETIME utc{ticks.LowPart, ticks.HighPart};
  SYSTEMTIME utc_time, local;
  ASSERT_TRUE(FileTimeToSystemTime(&utc, &utc_time));
  ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc_time, &local));
  char expected[16];
  std::snprintf(expected, sizeof expected, "%02u:%02u:%02u", local.wHour, local.wMinute,
                local.wSecond);
  EXPECT_EQ(ui::format_log_time(ms, local_time), expected);
}

}  // namespace
}  // namespace quellmark
