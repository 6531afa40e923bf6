/*
 * Checks how replies from the runtime become the text shown to the user, where an empty optional
 * means there is nothing to report. The summary tests pass reports straight to the functions that
 * word them. The last test sends whole replies through one-shot channels and waits on the
 * receiving end, covering success, an error reply and a sender destroyed without sending.
 */
#include "ui/tasks/runner_jobs.h"

#include <gtest/gtest.h>

#include <thread>

namespace quellmark {
namespace {

// Sets the outcome alone; the other fields of the row keep their defaults.
StopProcessesRow row(StopOutcome outcome) {
  StopProcessesRow r;
  r.outcome = std::move(outcome);
  return r;
}

TEST(RunnerJobs, StopReplySummaries) {
  struct Case {
    const char* name;
    StopProcessesReport reply;
    std::optional<std::string> text;
  };
  const auto ok = StopOutcome::terminated();
  const auto no = StopOutcome::not_attempted();
  // The second member of each reply marks a refusal at preflight. A reply without rows is answered
  // before that flag is looked at. In a partial stop each row that was not terminated counts as
  // failed, attempted or not, and the first non-empty failure text is quoted, or a fixed sentence
  // if there is none.
  const Case cases[] = {
      {"no rows, even refused at preflight", {{}, true}, "No process targets were available."},
      {"all stopped", {{row(ok), row(ok)}, false}, std::nullopt},
      {"second and third failed",
       {{row(ok), row(StopOutcome::failed("B")), row(StopOutcome::failed("C"))}, false},
       "Stopped 1 of 3 processes; 2 failed: B"},
      {"partial stop whose failures carry no text",
       {{row(ok), row(StopOutcome::failed(""))}, false},
       "Stopped 1 of 2 processes; 1 failed: The process could not be stopped."},
      {"partial stop whose rows were not attempted",
       {{row(ok), row(no)}, false},
       "Stopped 1 of 2 processes; 1 failed: The process could not be stopped."},
      {"a wordless failure gives way to the next one's text",
       {{row(StopOutcome::failed("")), row(StopOutcome::failed("C")), row(ok)}, false},
       "Stopped 1 of 3 processes; 2 failed: C"},
      {"preflight with a text",
       {{row(no), row(StopOutcome::failed("denied"))}, true},
       "Process termination preflight failed; no processes were stopped: denied"},
      {"preflight without a text",
       {{row(no), row(no)}, true},
       "Process termination preflight failed; no processes were stopped: A process target could "
       "not be validated."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(summarize_stop_reply(c.reply), c.text);
  }
}

TEST(RunnerJobs, ActionReplySummaries) {
  // Each element is the error of one action, empty when it succeeded.
  EXPECT_EQ(summarize_action_reply({std::nullopt, std::nullopt}), std::nullopt);
  EXPECT_EQ(summarize_action_reply({std::nullopt, std::string("A")}),
            "1 of 2 process actions failed: A");
  // An empty list is not taken for success, although no action in it failed.
  EXPECT_EQ(summarize_action_reply({}),
            "0 of 0 process actions failed: No process targets were available.");
}

TEST(RunnerJobs, RepliesErrorsAndClosedChannels) {
  {
    auto [sender, receiver] = make_one_shot<RuntimeCommandReply>();
    // A reply that arrives before the job waits is there when it does.
    sender.send(RuntimeCommandSuccess(ProcessActionOutcomes{std::nullopt}));
    EXPECT_EQ(await_process_action_reply(std::move(receiver)), std::nullopt);
  }
  {
    auto [sender, receiver] = make_one_shot<RuntimeCommandReply>();
    sender.send(Err<RuntimeRequestError>{RuntimeRequestError::worker_exited()});
    EXPECT_EQ(await_stop_processes_reply(std::move(receiver)),
              "The automation worker exited before processing the request.");
  }
  {
    auto [sender, receiver] = make_one_shot<RuntimeCommandReply>();
    // The sender has to move into the thread, since its destruction is what closes the channel.
    // The lambda is mutable because it moves the sender on from its own capture.
    std::thread runner([sender = std::move(sender)]() mutable {
      auto dropped = std::move(sender);  // the runner ends without answering
    });
    // The thread may drop the sender before or during this wait, and the text must be the same
    // either way.
    EXPECT_EQ(await_memory_trim_reply(std::move(receiver)), "receiving on a closed channel");
    runner.join();
  }
  {
    // Whatever the report holds, success is silent.
    auto [sender, receiver] = make_one_shot<RuntimeCommandReply>();
    // The stop summary words a report without rows as "No process targets were available."; this
    // wait does not pass that on.
    sender.send(RuntimeCommandSuccess(StopProcessesReport{}));
    EXPECT_EQ(await_app_suspension_reply(std::move(receiver)), std::nullopt);
  }
}

}  // namespace
}  // namespace quellmark
