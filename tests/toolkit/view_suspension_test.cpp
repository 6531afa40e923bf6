// While the window shows nothing the runtime builds no view: messages, tasks and subscriptions go
// on, and the first processing after it resumes builds the view once.

#include <gtest/gtest.h>

#include "support/toolkit/headless.h"
#include "toolkit/controls.h"
#include "toolkit/runtime.h"

namespace quellmark::toolkit {
namespace {

// Runs small programs in a headless runtime whose view and subscription callbacks bump shared
// counters, so each test can tell how often the runtime asked for them. The first test suspends
// the view while a timer feeds messages; the second pushes messages through a channel and marks
// some as changing nothing shown. Both take the count after start as a baseline and compare
// against it, so they do not depend on how many builds the start itself takes.
struct Bump {};
struct State {
  int bumps = 0;
};

TEST(ViewSuspension, MessagesGoOnWithoutViewsUntilResumed) {
  auto views = std::make_shared<int>(0);
  auto program = std::make_unique<Program<State, Bump>>(
      [] { return std::pair{State{}, Task::none()}; },
      [](State& s, Bump) {
        ++s.bumps;
        return Task::none();
      },
      [views](const State& s) {
        ++*views;
        return Element(Text(std::to_string(s.bumps)));
      },
      [](const State&) {
        return Subscription::every(std::chrono::milliseconds(100)).map<Instant, Bump>(
            +[](Instant) { return Bump{}; });
      });
  // Taken before the move: the harness owns the program from then on, so this pointer is good only
  // while `headless` lives.
  auto* raw = program.get();
  testing::Headless headless(std::move(program));
  const int built = *views;
  headless.runtime().set_view_suspended(true);
  // Two steps of 100 ms against a 100 ms timer give one Bump each, hence the 2 expected below.
  headless.advance(std::chrono::milliseconds(100));
  headless.advance(std::chrono::milliseconds(100));
  EXPECT_EQ(raw->state().bumps, 2);
  EXPECT_EQ(*views, built);
  EXPECT_FALSE(headless.runtime().needs_frame());
  EXPECT_FALSE(headless.frame());
  headless.send({WindowResized{{300, 200}}});
  EXPECT_EQ(*views, built);

  headless.runtime().set_view_suspended(false);
  // Lifting the suspension comes first, then processing does the build. It is one build, although
  // two bumps and a resize came in meanwhile.
  headless.process();
  EXPECT_EQ(*views, built + 1);
  EXPECT_TRUE(headless.frame());
  EXPECT_NE(std::find(headless.renderer.calls.begin(), headless.renderer.calls.end(),
                      std::string("text '2' 0,0 7x18.2")),
            headless.renderer.calls.end())
      << ::testing::PrintToString(headless.renderer.calls);
}

}  // namespace
}  // namespace quellmark::toolkit

namespace quellmark::toolkit {
namespace {

struct Quiet {
  bool quiet;
};
struct QuietState {
  bool last_quiet = false;
  int changes = 0;
};

TEST(ViewSuspension, AnUpdateThatChangedNothingShownKeepsTheViewAndTheSubscription) {
  auto views = std::make_shared<int>(0);
  auto subscriptions = std::make_shared<int>(0);
  auto program = std::make_unique<Program<QuietState, Quiet>>(
      [] { return std::pair{QuietState{}, Task::none()}; },
      [](QuietState& s, Quiet m) {
        s.last_quiet = m.quiet;
        if (!m.quiet) ++s.changes;
        return Task::none();
      },
      [views](const QuietState& s) {
        ++*views;
        return Element(Text(std::to_string(s.changes)));
      },
      [subscriptions](const QuietState&) {
        ++*subscriptions;
        return Subscription::none();
      });
  // Judged from the state an update leaves behind. In the batch quiet, changing, quiet the last
  // message sets the flag again, so asking only after the whole batch would lose the rebuild.
  program->with_view_unchanged([](const QuietState& s) { return s.last_quiet; });
  auto stream_pair = bounded_channel<Quiet>(8);
  auto sender = std::make_shared<ChannelSender<Quiet>>(std::move(stream_pair.first));
  auto stream = std::make_shared<Task>(
      std::move(stream_pair.second).into_stream([](Quiet q) { return q; }));
  // Passes everything on to the inner program and adds the channel's stream to its boot task. Boot
  // moves the stream out, so it can run once only. Without the `view_unchanged` override the
  // predicate set on the inner program would not be reached.
  struct WithStream final : Application {
    std::unique_ptr<Application> inner;
    std::shared_ptr<Task> extra;
    Task boot() override { return Task::batch({inner->boot(), std::move(*extra)}); }
    Task update(AnyMessage m) override { return inner->update(std::move(m)); }
    Element view() override { return inner->view(); }
    Subscription subscription() override { return inner->subscription(); }
    bool view_unchanged() override { return inner->view_unchanged(); }
  };
  auto app = std::make_unique<WithStream>();
  app->inner = std::move(program);
  app->extra = stream;
  testing::Headless headless(std::move(app));
  // Draws the first frame, so that `needs_frame()` being false later is down to the quiet message.
  headless.frame();
  const int built = *views;
  const int asked = *subscriptions;
  sender->try_send(Quiet{true});
  headless.process();
  EXPECT_EQ(*views, built);
  EXPECT_EQ(*subscriptions, asked);
  EXPECT_FALSE(headless.runtime().needs_frame());
  // One changing message among quiet ones rebuilds, and the subscription is asked for again.
  sender->try_send(Quiet{true});
  sender->try_send(Quiet{false});
  sender->try_send(Quiet{true});
  headless.process();
  EXPECT_EQ(*views, built + 1);
  EXPECT_EQ(*subscriptions, asked + 1);
  EXPECT_TRUE(headless.runtime().needs_frame());
  // So is it for a view suspended: messages that change the state still steer it.
  headless.frame();
  headless.runtime().set_view_suspended(true);
  sender->try_send(Quiet{false});
  headless.process();
  EXPECT_EQ(*views, built + 1);
  EXPECT_EQ(*subscriptions, asked + 2);
}

}  // namespace
}  // namespace quellmark::toolkit
