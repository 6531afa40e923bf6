// The entry and the interface: the settings it is told ahead, what it is handed, the
// start-with-Windows notice after a clean load, and an interface that cannot start.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "core/paths.h"
#include "settings/settings_writer.h"
#include "support/fake_program.h"
#include "support/temp_dir.h"

namespace quellmark {
namespace {

class RecordingInterface final : public InterfaceLauncher {
 public:
  explicit RecordingInterface(std::optional<std::string> failure) : failure_(std::move(failure)) {}
  void prepare(const Settings& settings) override {
    ++prepares;
    prepared = settings;
  }
  Result<void> run(BootContext context) override {
    prepared_before_run = prepares == 1;
    handed = context.settings_store.has_value() && context.runtime != nullptr;
    notices = context.startup_notices;
    if (failure_) return fail(*failure_);
    return {};
  }
  bool handed = false;
  std::vector<std::string> notices;
  int prepares = 0;
  bool prepared_before_run = false;
  std::optional<Settings> prepared;

 private:
  std::optional<std::string> failure_;
};

// 0 when the interface was handed the store and the runtime, and its notices were `expected`.
int run_with_interface(const std::filesystem::path& executable,
                       std::optional<std::string> failure,
                       const std::vector<std::string>& expected) {
  testing::FakeProgram program;
  program.base.self.executable = path_to_utf8(executable);
  program.power.enumerate_code = 5;  // the plan clean-up fails too, ranked after the others
  RecordingInterface launcher(std::move(failure));
  ProgramServices services = program.services;
  services.interface_launcher = &launcher;
  const int code = run_program_entry({"quellmark.exe"}, services);
  return code == 0 && launcher.handed && launcher.notices == expected ? 0 : 1;
}

// Writes settings.toml in `dir`: the defaults without the update check, as `adjust` leaves them.
Settings write_quiet_settings(const testing::TempDir& dir,
                              const std::function<void(Settings&)>& adjust = {}) {
  Settings settings = default_settings();
  settings.general.check_for_updates = false;
  if (adjust) adjust(settings);
  testing::write_file(dir / "settings.toml", *settings_toml_text(settings));
  return settings;
}

TEST(EntryInterfaceDeathTest, StartWithWindowsIsReconciledAfterACleanLoadAndItsFailureNoticed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::TempDir dir("entry-startup-registration");
  write_quiet_settings(dir, [](Settings& s) { s.general.startup_with_windows = true; });
  // The fake file system cannot resolve the executable, so the registration fails; the plan
  // clean-up fails too, and both reach the user in the order of the start.
  const std::string notice =
      "Startup registration reconciliation failed: failed to resolve Quellmark executable path: "
      "not found";
  const std::string plan_notice =
      "Adaptive power-plan recovery failed: PowerEnumerate failed at index 0 with error code 5.";
  EXPECT_EXIT(
      std::exit(run_with_interface(dir / "quellmark.exe", std::nullopt, {notice, plan_notice})),
      ::testing::ExitedWithCode(0), "");
  const std::string log = testing::read_file(dir / "quellmark-diagnostics.log");
  EXPECT_NE(log.find("[ERROR] pid=4242 " + notice + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[ERROR] pid=4242 " + plan_notice + "\n"), std::string::npos) << log;
}

TEST(EntryInterfaceDeathTest, ThePlanCleanUpNoticeSpeaksTheInterfacesLanguageAndLogsEnglish) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string english =
      "Adaptive power-plan recovery failed: PowerEnumerate failed at index 0 with error code 5.";
  struct Case {
    Language language;
    const char* dir;
    std::string shown;
  };
  const Case cases[] = {
      {Language::English, "entry-plan-notice-en", english},
      {Language::ZhTw, "entry-plan-notice-zh",
       "調適型電源計劃復原失敗：PowerEnumerate failed at index 0 with error code 5."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    testing::TempDir dir(c.dir);
    write_quiet_settings(dir, [&](Settings& s) { s.general.language = c.language; });
    EXPECT_EXIT(std::exit(run_with_interface(dir / "quellmark.exe", std::nullopt, {c.shown})),
                ::testing::ExitedWithCode(0), "");
    const std::string log = testing::read_file(dir / "quellmark-diagnostics.log");
    EXPECT_NE(log.find("[ERROR] pid=4242 " + english + "\n"), std::string::npos) << log;
  }
}

// 0 when the interface was told the settings once, before it ran, as `written` holds them.
int run_with_prepare(const std::filesystem::path& executable, const Settings& written) {
  testing::FakeProgram program;
  program.base.self.executable = path_to_utf8(executable);
  RecordingInterface launcher(std::nullopt);
  ProgramServices services = program.services;
  services.interface_launcher = &launcher;
  if (run_program_entry({"quellmark.exe"}, services) != 0) return 1;
  if (launcher.prepares != 1 || !launcher.prepared_before_run || !launcher.prepared) return 2;
  const GeneralSettings& seen = launcher.prepared->general;
  if (seen.language != written.general.language ||
      seen.start_minimized != written.general.start_minimized ||
      seen.check_for_updates != written.general.check_for_updates)
    return 3;
  return 0;
}

TEST(EntryInterfaceDeathTest, TheInterfaceIsToldTheSettingsReadOnceBeforeItRuns) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* dir;
    Language language;
    bool start_minimized;
  };
  const Case cases[] = {
      {"entry-prepare-en", Language::English, false},
      {"entry-prepare-zh-hidden", Language::ZhTw, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    testing::TempDir dir(c.dir);
    const Settings settings = write_quiet_settings(dir, [&](Settings& s) {
      s.general.language = c.language;
      s.general.start_minimized = c.start_minimized;
    });
    EXPECT_EXIT(std::exit(run_with_prepare(dir / "quellmark.exe", settings)),
                ::testing::ExitedWithCode(0), "");
  }
}

TEST(EntryInterfaceDeathTest, AnInterfaceThatCannotStartIsLoggedAndTheExitStillCompletes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::TempDir dir("entry-interface-failure");
  write_quiet_settings(dir);
  // Off is reconciled without a word; the plan clean-up's failure is the notice then.
  EXPECT_EXIT(std::exit(run_with_interface(dir / "quellmark.exe",
                                           "the application window could not be created",
                                           {"Adaptive power-plan recovery failed: PowerEnumerate "
                                            "failed at index 0 with error code 5."})),
              ::testing::ExitedWithCode(0), "the application window could not be created\n");
  const std::string log = testing::read_file(dir / "quellmark-diagnostics.log");
  EXPECT_NE(log.find("[ERROR] pid=4242 the application window could not be created\n"),
            std::string::npos)
      << log;
  EXPECT_TRUE(log.ends_with("[INFO] pid=4242 Application exit completed.\n")) << log;
}

}  // namespace
}  // namespace quellmark
