#include "features/failure_summary.h"

#include <gtest/gtest.h>

#include <functional>

namespace quellmark {
namespace {

class FixedClock final : public Clock {
 public:
  Instant now() const override { return Instant{}; }
  WallTime wall_now() const override {
    return WallTime{} + std::chrono::milliseconds(1'700'000'000'000);
  }
};

using Recorder = std::function<void(FailureSummary&, std::string_view verb, std::uint32_t pid,
                                    std::string_view name, const ControlError&, ActionLog&)>;

struct Variant {
  const char* label;
  ActionLogFeature feature;
  Recorder record;
};

std::vector<Variant> variants() {
  return {
      {"process priority", ActionLogFeature::process_priority, record_process_priority_failure},
      {"thread priority", ActionLogFeature::thread_priority,
       [](FailureSummary& s, std::string_view verb, std::uint32_t pid, std::string_view name,
          const ControlError& e,
          ActionLog& log) { record_thread_priority_failure(s, verb, pid, name, e.text(), log); }},
      {"priority boost", ActionLogFeature::dynamic_priority_boost, record_priority_boost_failure},
      {"io priority", ActionLogFeature::io_priority, record_io_priority_failure},
      {"gpu priority", ActionLogFeature::gpu_priority, record_gpu_priority_failure},
      {"memory priority", ActionLogFeature::memory_priority,
       [](FailureSummary& s, std::string_view verb, std::uint32_t pid, std::string_view name,
          const ControlError& e, ActionLog& log) {
         record_memory_priority_failure(s, ActionLogFeature::memory_priority, verb, pid, name, e,
                                        log);
       }},
      {"adaptive memory priority", ActionLogFeature::adaptive_engine,
       [](FailureSummary& s, std::string_view verb, std::uint32_t pid, std::string_view name,
          const ControlError& e, ActionLog& log) {
         record_memory_priority_failure(s, ActionLogFeature::adaptive_engine, verb, pid, name, e,
                                        log);
       }},
  };
}

TEST(FailureSummaryTest, FirstMessageKeptCountRaisedFailLogged) {
  for (const Variant& v : variants()) {
    SCOPED_TRACE(v.label);
    FixedClock clock;
    ActionLog log{clock};
    FailureSummary summary;
    v.record(summary, "Apply", 42, "game.exe", ControlError::failed("Boom."), log);
    v.record(summary, "Restore", 43, "tool.exe", ControlError::access_denied(), log);

    EXPECT_EQ(summary, (FailureSummary{"Apply game.exe (42): Boom.", 2}));
    const auto entries = action_log_entries(log);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].feature, v.feature);
    EXPECT_EQ(entries[0].result, ActionResult::Fail);
    EXPECT_EQ(entries[0].process_id, 42u);
    EXPECT_EQ(entries[0].process_name, "game.exe");
    EXPECT_EQ(entries[0].reason, "Boom.");
    EXPECT_EQ(entries[1].feature, v.feature);
    EXPECT_EQ(entries[1].process_id, 43u);
    EXPECT_EQ(entries[1].process_name, "tool.exe");
    EXPECT_EQ(entries[1].reason, "Access denied.");
    EXPECT_EQ(log.summaries.at(v.feature).failure_count, 2u);
  }
}

TEST(FailureSummaryTest, ExitedProcessReadsProcessExited) {
  for (const Variant& v : variants()) {
    SCOPED_TRACE(v.label);
    FixedClock clock;
    ActionLog log{clock};
    FailureSummary summary;
    // An exited-kind error whose own message is stale must still read as exited.
    ControlError gone = ControlError::process_exited();
    gone.message = "stale text";
    v.record(summary, "Apply", 7, "gone.exe", gone, log);
    EXPECT_EQ(summary.first_message, "Apply gone.exe (7): Process exited.");
    ASSERT_EQ(action_log_entries(log).size(), 1u);
    EXPECT_EQ(action_log_entries(log)[0].reason, "Process exited.");
  }
}

TEST(FailureSummaryTest, ThreadReasonIsTakenUnchanged) {
  FixedClock clock;
  ActionLog log{clock};
  FailureSummary summary;
  record_thread_priority_failure(summary, "Restore", 9, "app.exe", "  thread 12: denied ", log);
  EXPECT_EQ(summary.first_message, "Restore app.exe (9):   thread 12: denied ");
  EXPECT_EQ(action_log_entries(log).at(0).reason, "  thread 12: denied ");
}

TEST(FailureSummaryTest, LoggedEvenWhenTheModeKeepsEntriesOut) {
  FixedClock clock;
  ActionLog log{clock};
  log.mode = ActionLogMode::Off;
  FailureSummary summary;
  record_io_priority_failure(summary, "Apply", 1, "a.exe", ControlError::failed("x"), log);
  EXPECT_EQ(summary.count, 1u);
  EXPECT_TRUE(action_log_entries(log).empty());
  EXPECT_EQ(log.summaries.at(ActionLogFeature::io_priority).failure_count, 1u);
}

}  // namespace
}  // namespace quellmark
