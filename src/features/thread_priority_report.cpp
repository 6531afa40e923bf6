#include "features/thread_priority_report.h"

namespace quellmark {

FailureSummary log_thread_priority_restore_report(const ThreadRestoreReport& report, ActionLog& log,
                                                  std::string_view reason) {
  FailureSummary summary;
  for (const ThreadPriorityFailure& failure : report.failures) {
    record_thread_priority_failure(
        summary, "Restore", failure.process_id, failure.process_name,
        "Thread " + std::to_string(failure.thread_id) + ": " + failure.error.text(), log);
  }
  if (report.restored != 0) {
    record_action_without_pid(log, ActionLogFeature::thread_priority, "", ActionResult::Restore,
                              "Restored thread priority for " + std::to_string(report.restored) +
                                  " thread(s): " + std::string(reason) + ".");
  }
  return summary;
}

ThreadPriorityStatus thread_priority_paused_status(const FailureSummary& release_summary) {
  ThreadPriorityStatus status;
  status.status_text = "Paused: visible windows are unavailable.";
  status.enabled = true;
  status.first_failure = release_summary.first_message;
  status.failed_actions = release_summary.count;
  return status;
}

}  // namespace quellmark
