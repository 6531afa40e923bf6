#include "program_entry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "core/paths.h"
#include "recovery/crash_recovery_message.h"
#include "runtime/visibility_hook.h"
#include "settings/settings.h"
#include "settings/settings_writer.h"
#include "support/fake_program.h"
#include "support/temp_dir.h"

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using testing::FakeProgram;

const std::string kExe = "quellmark.exe";

TEST(ProgramEntry, OnlyTheExactFirstArgumentCounts) {
  EXPECT_TRUE(first_argument_is({kExe, "--quellmark-elevated-relaunch"}, kElevatedRelaunchSwitch));
  EXPECT_FALSE(
      first_argument_is({kExe, "x", "--quellmark-elevated-relaunch"}, kElevatedRelaunchSwitch));
  EXPECT_FALSE(first_argument_is({kExe, "--QUELLMARK-ELEVATED-RELAUNCH"}, kElevatedRelaunchSwitch));
  EXPECT_FALSE(first_argument_is({kExe}, kElevatedRelaunchSwitch));
}

TEST(ProgramEntry, SecondStartSignalsTheRunningInstance) {
  FakeProgram program;
  auto& fake = program.base;
  fake.session_objects.owned_mutexes.insert(std::string(kSingleInstanceMutexName));
  fake.session_objects.event_signals[std::string(kRestoreEventName)] = 0;

  EXPECT_EQ(run_program_entry({kExe}, program.services), 0);
  EXPECT_EQ(fake.session_objects.event_signals[std::string(kRestoreEventName)], 1);
  ASSERT_EQ(fake.session_objects.waits.size(), 1u);
  EXPECT_FALSE(fake.session_objects.waits[0].without_limit);
  EXPECT_TRUE(fake.self.relaunch_arguments.empty());
}

// Names another program made first: nothing is signalled, the user is told, the start fails.
TEST(ProgramEntry, AForeignRestoreEventStopsTheStartWithAMessage) {
  FakeProgram program;
  auto& fake = program.base;
  fake.session_objects.owned_mutexes.insert(std::string(kSingleInstanceMutexName));
  fake.session_objects.event_signals[std::string(kRestoreEventName)] = 0;
  fake.session_objects.foreign_events.insert(std::string(kRestoreEventName));

  EXPECT_EQ(run_program_entry({kExe}, program.services), 1);
  EXPECT_EQ(fake.session_objects.event_signals[std::string(kRestoreEventName)], 0);
  EXPECT_EQ(fake.session_objects.refusals,
            std::vector<std::string>{std::string(kForeignInstanceMessage)});
  EXPECT_TRUE(fake.self.relaunch_arguments.empty());
}

TEST(ProgramEntry, RelaunchCopyWaitsWithoutLimitAndNeverSignals) {
  FakeProgram program;
  auto& fake = program.base;
  fake.session_objects.mutex_create_failures.insert(std::string(kSingleInstanceMutexName));
  fake.session_objects.event_signals[std::string(kRestoreEventName)] = 0;

  EXPECT_EQ(run_program_entry({kExe, "--quellmark-elevated-relaunch"}, program.services), 0);
  ASSERT_EQ(fake.session_objects.waits.size(), 1u);
  EXPECT_TRUE(fake.session_objects.waits[0].without_limit);
  EXPECT_EQ(fake.session_objects.event_signals[std::string(kRestoreEventName)], 0);
}

TEST(ProgramEntry, SwitchAsSecondArgumentIsANormalStart) {
  FakeProgram program;
  auto& fake = program.base;
  fake.session_objects.mutex_create_failures.insert(std::string(kSingleInstanceMutexName));
  fake.session_objects.event_signals[std::string(kRestoreEventName)] = 0;

  EXPECT_EQ(run_program_entry({kExe, "other", "--quellmark-elevated-relaunch"}, program.services),
            0);
  EXPECT_FALSE(fake.session_objects.waits.at(0).without_limit);
  EXPECT_EQ(fake.session_objects.event_signals[std::string(kRestoreEventName)], 1);
}

TEST(ProgramEntry, UnelevatedStartRelaunchesThenReleasesTheMutex) {
  for (bool relaunch_succeeds : {true, false}) {
    FakeProgram program;
    auto& fake = program.base;
    fake.self.elevated = false;
    fake.self.relaunch_succeeds = relaunch_succeeds;
    bool owned_during_relaunch = false;
    fake.self.on_relaunch = [&] {
      owned_during_relaunch = fake.session_objects.owned(std::string(kSingleInstanceMutexName));
    };

    EXPECT_EQ(run_program_entry({kExe}, program.services), 0);
    EXPECT_EQ(fake.self.relaunch_arguments,
              std::vector<std::string>{"--quellmark-elevated-relaunch"});
    EXPECT_TRUE(owned_during_relaunch);
    EXPECT_FALSE(fake.session_objects.owned(std::string(kSingleInstanceMutexName)));
    // No restore event exists for an instance that never started.
    EXPECT_EQ(fake.session_objects.event_signals.count(std::string(kRestoreEventName)), 0u);
  }
}

}  // namespace
}  // namespace quellmark

namespace quellmark {
namespace {

// The full start writes the process-wide log, so it runs in a child process.
TEST(ProgramEntryDeathTest, ElevatedStartLogsItsStartAndOrderlyExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::TempDir dir("entry-run");
  EXPECT_EXIT(
      {
        FakeProgram program;
        auto& fake = program.base;
        fake.self.executable = path_to_utf8(dir / "quellmark.exe");
        const int code = run_program_entry({kExe}, program.services);
        const bool released = !fake.session_objects.owned(std::string(kSingleInstanceMutexName));
        const bool watchdog_tried =
            program.children.started ==
            std::vector<std::string>{fake.self.executable + " --quellmark-recovery-watchdog"};
        const bool message_kept =
            crash_recovery_message() ==
            "Crash recovery protection is unavailable: Failed to start the recovery watchdog: "
            "child processes are not available here";
        std::exit(code == 0 && released && watchdog_tried && message_kept &&
                          fake.self.relaunch_arguments.empty()
                      ? 0
                      : 1);
      },
      ::testing::ExitedWithCode(0), "");
  const std::string log = testing::read_file(dir / "quellmark-diagnostics.log");
  EXPECT_EQ(log.find("[START] pid=4242 Quellmark 0.9.1-alpha (windows, x86_64)\n"),
            log.find(' ') + 1)
      << log;
  // No watchdog could be started: one ERROR record, and the program still ran to its end.
  const std::string unavailable =
      "[ERROR] pid=4242 Crash recovery protection is unavailable: Failed to start the recovery "
      "watchdog: child processes are not available here\n";
  EXPECT_NE(log.find(unavailable), std::string::npos) << log;
  EXPECT_EQ(log.find(unavailable), log.rfind(unavailable)) << log;
  const std::string last_record = "[INFO] pid=4242 Application exit completed.\n";
  ASSERT_GE(log.size(), last_record.size());
  EXPECT_EQ(log.substr(log.size() - last_record.size()), last_record) << log;
}

// A held name with an instance behind it ends the start silently; one that nobody answers for
// is logged with its reason and ends with a failure.
TEST(ProgramEntryDeathTest, AHeldNameThatNobodyAnswersForIsLogged) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool instance_answers : {true, false}) {
    SCOPED_TRACE(instance_answers ? "an instance answers" : "nobody answers");
    testing::TempDir dir("entry-held-name");
    EXPECT_EXIT(
        {
          FakeProgram program;
          auto& fake = program.base;
          fake.self.executable = path_to_utf8(dir / "quellmark.exe");
          fake.session_objects.owned_mutexes.insert(std::string(kSingleInstanceMutexName));
          if (instance_answers)
            fake.session_objects.event_signals[std::string(kRestoreEventName)] = 0;
          const int code = run_program_entry({kExe}, program.services);
          // Only the start nobody answers for tells the user, in its message box.
          const std::vector<std::string> told =
              instance_answers ? std::vector<std::string>{}
                               : std::vector<std::string>{std::string(kUnansweredStartMessage)};
          const int expected_code = instance_answers ? 0 : kRefusedStartExitCode;
          std::exit(code == expected_code && program.children.started.empty() &&
                            fake.session_objects.refusals == told
                        ? 0
                        : 1);
        },
        ::testing::ExitedWithCode(0), "");
    const fs::path log_file = dir / "quellmark-diagnostics.log";
    if (instance_answers) {
      EXPECT_FALSE(fs::exists(log_file));
      continue;
    }
    const std::string log = testing::read_file(log_file);
    // Windows' own reason follows, so a user can tell a squatter from a broken event.
    EXPECT_NE(log.find("[ERROR] pid=4242 " + std::string(kUnansweredStartMessage) +
                       " Failed to open the event \"" + std::string(kRestoreEventName) +
                       "\": The system cannot find the file specified.\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find(std::string(kExitCompletedMessage)), std::string::npos) << log;
  }
}

// The running instance makes its restore event just after it takes the name. A second start
// that comes in between asks again every 50 ms for 2 s of the program's clock before it gives
// up; an event another program made is never asked twice.
TEST(ProgramEntryDeathTest, ASecondStartAsksAgainForAWhileBeforeItGivesUp) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string unanswered(kUnansweredStartMessage);
  const std::string foreign(kForeignInstanceMessage);
  const struct {
    const char* name;
    int event_after_pauses;  // the restore event appears after this many waits; -1: never
    bool foreign;
    int code;
    int attempts;
    std::string refusal;
  } cases[] = {
      {"there at once", 0, false, 0, 1, ""},
      {"made half a second later", 10, false, 0, 11, ""},
      {"made as the time runs out", 40, false, 0, 41, ""},
      {"never made", -1, false, kRefusedStartExitCode, 41, unanswered},
      {"made by another program", 0, true, kRefusedStartExitCode, 1, foreign},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir("entry-retry");
    EXPECT_EXIT(
        {
          FakeProgram program;
          auto& objects = program.base.session_objects;
          program.base.self.executable = path_to_utf8(dir / "quellmark.exe");
          objects.owned_mutexes.insert(std::string(kSingleInstanceMutexName));
          const std::string event(kRestoreEventName);
          if (c.foreign) objects.foreign_events.insert(event);
          if (c.event_after_pauses == 0) objects.event_signals[event] = 0;
          const Instant started = program.clock.now();
          program.services.pause = [&](std::chrono::milliseconds wait) {
            program.pauses.push_back(wait);
            program.clock.advance(wait);
            if (static_cast<int>(program.pauses.size()) == c.event_after_pauses)
              objects.event_signals[event] = 0;
          };
          const int code = run_program_entry({kExe}, program.services);
          const auto waited = program.clock.now() - started;
          const std::vector<std::chrono::milliseconds> pauses(c.attempts - 1,
                                                              kRestoreSignalRetryPause);
          const std::vector<std::string> told =
              c.refusal.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.refusal};
          const int signalled = objects.event_signals.count(event) ? objects.event_signals[event] : 0;
          if (code != c.code || objects.signal_attempts != c.attempts ||
              program.pauses != pauses || objects.refusals != told ||
              signalled != (c.refusal.empty() ? 1 : 0) ||
              waited > kRestoreSignalPatience || !program.children.started.empty()) {
            std::fprintf(stderr, "code %d, %d attempts, %lld ms waited, %d signals, %zu refusals\n",
                         code, objects.signal_attempts,
                         static_cast<long long>(
                             std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()),
                         signalled, objects.refusals.size());
            std::exit(1);
          }
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    const fs::path log_file = dir / "quellmark-diagnostics.log";
    if (c.refusal.empty()) {
      EXPECT_FALSE(fs::exists(log_file));
    } else {
      EXPECT_NE(testing::read_file(log_file).find("[ERROR] pid=4242 " + c.refusal),
                std::string::npos);
    }
  }
}

// The restore event the first start makes: one another program made first is refused (every
// later start would find it foreign and give up); one that cannot be made leaves the program
// running without it, and says so.
TEST(ProgramEntryDeathTest, TheFirstStartRefusesARestoreEventThatIsNotItsOwn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* name;
    bool foreign;  // else its creation fails for lack of resources
    int code;
    std::string logged;
    bool refused;
  } cases[] = {
      {"made by another program", true, kRefusedStartExitCode,
       std::string(kForeignInstanceMessage) + " The event \"" + std::string(kRestoreEventName) +
           "\" was made by a process without administrator rights.\n",
       true},
      {"cannot be made", false, 0,
       std::string(kUnreachableWindowMessage) + " Failed to create the event \"" +
           std::string(kRestoreEventName) + "\": Insufficient system resources",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir("entry-own-event");
    EXPECT_EXIT(
        {
          FakeProgram program;
          auto& fake = program.base;
          fake.self.executable = path_to_utf8(dir / "quellmark.exe");
          (c.foreign ? fake.session_objects.foreign_events
                     : fake.session_objects.event_create_failures)
              .insert(std::string(kRestoreEventName));
          const int code = run_program_entry({kExe}, program.services);
          const std::vector<std::string> told =
              c.refused ? std::vector<std::string>{std::string(kForeignInstanceMessage)}
                        : std::vector<std::string>{};
          const bool released = !fake.session_objects.owned(std::string(kSingleInstanceMutexName));
          // A refused start gets no further than the event: no watchdog, no settings read.
          const bool went_on = !program.children.started.empty();
          std::exit(code == c.code && fake.session_objects.refusals == told && released &&
                            went_on == !c.refused && fake.session_objects.signal_attempts == 0
                        ? 0
                        : 1);
        },
        ::testing::ExitedWithCode(0), "");
    const std::string log = testing::read_file(dir / "quellmark-diagnostics.log");
    EXPECT_NE(log.find("[ERROR] pid=4242 " + c.logged), std::string::npos) << log;
    EXPECT_EQ(log.find(std::string(kExitCompletedMessage)) == std::string::npos, c.refused)
        << log;
  }
}

TEST(ProgramEntryDeathTest, BrokenSettingsFileIsReportedAndLeftAlone) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::TempDir dir("entry-broken-settings");
  const std::string broken = "[general]\ntheme_mode = \"Dark\"\n[[[\n";
  testing::write_file(dir / "settings.toml", broken);
  EXPECT_EXIT(
      {
        FakeProgram program;
        program.base.self.executable = path_to_utf8(dir / "quellmark.exe");
        std::exit(run_program_entry({kExe}, program.services));
      },
      ::testing::ExitedWithCode(0), "");
  const std::string log = testing::read_file(dir / "quellmark-diagnostics.log");
  const std::string notice = "[ERROR] pid=4242 Failed to parse ";
  ASSERT_NE(log.find(notice), std::string::npos) << log;
  EXPECT_EQ(log.find(notice), log.rfind(notice)) << log;
  EXPECT_NE(log.find("TOML parse error at line 3"), std::string::npos) << log;
  EXPECT_EQ(testing::read_file(dir / "settings.toml"), broken);
}

TEST(ProgramEntryDeathTest, EveryStartupProblemIsLoggedOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (bool broken_settings : {false, true}) {
    SCOPED_TRACE(broken_settings);
    testing::TempDir dir(broken_settings ? "entry-notice-broken" : "entry-notice-plans");
    if (broken_settings) testing::write_file(dir / "settings.toml", "[[[\n");
    EXPECT_EXIT(
        {
          FakeProgram program;
          program.base.self.executable = path_to_utf8(dir / "quellmark.exe");
          program.power.enumerate_code = 5;
          std::exit(run_program_entry({kExe}, program.services));
        },
        ::testing::ExitedWithCode(0), "");
    const std::string log = testing::read_file(dir / "quellmark-diagnostics.log");
    const std::string plan_notice = "[ERROR] pid=4242 Adaptive power-plan recovery failed: ";
    const std::string parse_notice = "[ERROR] pid=4242 Failed to parse ";
    // Not fatal: the death test's child runs this loop again up to its own case.
    EXPECT_NE(log.find(plan_notice), std::string::npos) << log;
    EXPECT_EQ(log.find(plan_notice), log.rfind(plan_notice)) << log;
    EXPECT_EQ(log.find(parse_notice) != std::string::npos, broken_settings) << log;
    EXPECT_EQ(log.find(parse_notice), log.rfind(parse_notice)) << log;
  }
}

// A copy that lies too deep for Windows to start its watchdog says what the user can do about
// it, in the interface's language, and the log says it in English. A short path that fails to
// start only gives the system's reason.
TEST(ProgramEntryDeathTest, AWatchdogThatCannotStartFromALongPathAdvisesAShorterFolder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    std::size_t folder_characters;  // of the folder's last component
    Language language;
    const char* advice;             // expected in the message cell; empty: no advice
  };
  const Case cases[] = {
      {"short path", 10, Language::English, ""},
      {"long path", 240, Language::English, "Move the Quellmark folder to a place with a shorter path"},
      {"long path, zh-TW", 240, Language::ZhTw, "請將 Quellmark 資料夾移到路徑較短的位置"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir("entry-long-path");
    const fs::path folder = dir / std::string(c.folder_characters, 'd');
    fs::create_directories(folder);
    Settings settings = default_settings();
    settings.general.check_for_updates = false;
    settings.general.language = c.language;
    testing::write_file(folder / "settings.toml", *settings_toml_text(settings));
    const std::string advice = c.advice;
    EXPECT_EXIT(
        {
          FakeProgram program;
          program.base.self.executable = path_to_utf8(folder / "quellmark.exe");
          if (run_program_entry({kExe}, program.services) != 0) std::exit(2);
          const std::string shown = crash_recovery_message().value_or("");
          const bool starts_plainly = shown.starts_with(
              "Crash recovery protection is unavailable: Failed to start the recovery watchdog: "
              "child processes are not available here");
          const bool advised = !advice.empty() && shown.find(advice) != std::string::npos;
          std::exit(starts_plainly && advised == !advice.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    const std::string log = testing::read_file(folder / "quellmark-diagnostics.log");
    const bool logged_advice =
        log.find("Move the Quellmark folder to a place with a shorter path") != std::string::npos;
    EXPECT_EQ(logged_advice, c.folder_characters > 100) << log;
    EXPECT_EQ(log.find("請將"), std::string::npos) << log;
  }
}

// The runtime starts from the saved settings and is stopped in order before the exit record;
// without a watchdog nothing may be changed.
TEST(ProgramEntryDeathTest, RuntimeRunsTheSavedRulesAndStopsBeforeExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::TempDir dir("entry-runtime");
  testing::write_file(dir / "settings.toml",
                      "[process_priority]\nenabled = true\nforeground_detection_enabled = false\n"
                      "background_priority = \"idle\"\n");
  EXPECT_EXIT(
      {
        FakeProgram program;
        program.base.self.executable = path_to_utf8(dir / "quellmark.exe");
        program.machine_system.processes.add(4242, "quellmark.exe", "C:\\Q\\quellmark.exe");
        program.machine_system.processes.add(300, "tool.exe", "C:\\Tools\\tool.exe").creation_time =
            9;
        const int code = run_program_entry({kExe}, program.services);
        const bool untouched = program.process_control.writes == 0;
        const bool hook_cleared = window_visibility_hook() == nullptr;
        std::exit(code == 0 && untouched && hook_cleared ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  const std::string log = testing::read_file(dir / "quellmark-diagnostics.log");
  const std::string last_record = "[INFO] pid=4242 Application exit completed.\n";
  ASSERT_GE(log.size(), last_record.size());
  EXPECT_EQ(log.substr(log.size() - last_record.size()), last_record) << log;
}

TEST(ProgramEntryDeathTest, WatchdogSwitchRunsOnlyTheWatchdog) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::TempDir dir("entry-watchdog");
  EXPECT_EXIT(
      {
        FakeProgram program;
        program.base.self.executable = path_to_utf8(dir / "quellmark.exe");
        const int code =
            run_program_entry({kExe, "--quellmark-recovery-watchdog"}, program.services);
        const bool untouched =
            program.base.session_objects.waits.empty() && program.children.started.empty();
        std::exit(code == 0 && untouched ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(std::filesystem::exists(dir / "quellmark-recovery.log"));
  EXPECT_FALSE(std::filesystem::exists(dir / "quellmark-diagnostics.log"));
}

}  // namespace
}  // namespace quellmark
