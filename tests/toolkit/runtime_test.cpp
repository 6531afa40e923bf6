/*
 * Drives the toolkit's runtime without a real window and checks which messages an application
 * gets, in what order, and when timers and frames fall due. A test fills in Hooks and calls
 * Fixture::start(), which builds the Program around them and runs the boot task. Messages from
 * tasks, subscriptions and widgets are first logged in State as text and then passed to the update
 * hook, so most assertions compare that log. Time moves only when a test advances the manual
 * clock, which makes deadlines exact. The thread tests instead wait with process_until(), as their
 * outputs arrive at no fixed moment.
 */
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <variant>

#include "platform/thread.h"
#include "support/toolkit/headless.h"
#include "toolkit/scrollable.h"
#include "toolkit/widgets.h"

namespace quellmark::toolkit {
namespace {

using testing::Headless;
using testing::Probe;
using testing::ProbeState;

struct Echo {
  int n;
};
struct Loaded {
  std::string label;
  Result<int, std::string> result;
};
struct Tick {
  Instant at;
};
struct Wake {};
// Also carries the status of mouse presses in the listener test, which is why a click is logged
// there as "key captured" or "key ignored".
struct KeyMessage {
  EventStatus status;
};
struct Closing {
  WindowId id;
};
struct Window {
  WindowId id;
};
struct Pressed {};
using Message = std::variant<Echo, Loaded, Tick, Wake, KeyMessage, Closing, Window, Pressed>;

// The hooks and the view steer each other through these fields. A fast_ms of 0 means no fast
// timer, animate is handed to the second probe at each view pass, and quiet tells whether the last
// message was a tick.
struct State {
  std::vector<std::string> log;
  int views = 0;
  bool ticking = false;
  int animate = 0;
  bool scroll_view = false;
  int fast_ms = 0;
  bool quiet = false;
};

// The defaults do nothing, so a test sets only the hooks it needs. The boot hook has to be set
// before start(); the others may be replaced later.
struct Hooks {
  std::function<Task()> boot = [] { return Task::none(); };
  std::function<Task(State&, Message&)> update = [](State&, Message&) { return Task::none(); };
  std::function<Subscription(const State&)> subscription = [](const State&) {
    return Subscription::none();
  };
};

// Gives the exact text the assertions compare. A Loaded labelled "fast" holding 2 becomes "fast ok
// 2", and one holding an error ends in that error's text.
std::string describe(const Message& m) {
  struct {
    std::string operator()(const Echo& e) { return "echo " + std::to_string(e.n); }
    std::string operator()(const Loaded& l) {
      return l.label + (l.result ? " ok " + std::to_string(*l.result) : " err " + l.result.error());
    }
    // The instant is left out, so ticks at different times log the same line and can be counted by
    // comparing it.
    std::string operator()(const Tick&) { return "tick"; }
    std::string operator()(const Wake&) { return "wake"; }
    std::string operator()(const KeyMessage& k) {
      return k.status == EventStatus::Captured ? "key captured" : "key ignored";
    }
    std::string operator()(const Closing& c) { return "closing " + std::to_string(c.id); }
    std::string operator()(const Window& w) { return "window " + std::to_string(w.id); }
    std::string operator()(const Pressed&) { return "pressed"; }
  } visit;
  return std::visit(visit, m);
}

// The application of these tests: logs every message; each test supplies the rest.
std::unique_ptr<Program<State, Message>> make_app(Hooks& hooks) {
  // The lambdas refer to the caller's hooks and do not copy them. The hooks must therefore outlive
  // the program and stay at the same address, and a hook replaced during a test is used from the
  // next call on.
  return std::make_unique<Program<State, Message>>(
      [&hooks] { return std::pair<State, Task>(State{}, hooks.boot()); },
      [&hooks](State& s, Message m) {
        // Logged before the hook runs, so a message whose update throws still shows in the log,
        // and lines the hook adds come after it.
        s.log.push_back(describe(m));
        return hooks.update(s, m);
      },
      [](const State& s) -> Element {
        const_cast<State&>(s).views++;  // counting view passes is the point here
        // Twenty rows 50 high in a viewport 100 high leave enough room to scroll by the 120 the
        // scroll test asks for.
        if (s.scroll_view) {
          Column rows;
          for (int i = 0; i < 20; ++i)
            rows.add(Probe::fixed(100, 50));
          return Scrollable(std::move(rows)).id(WidgetId{"rows"}).height(Length::fixed(100));
        }
        // The pressable probe comes first, so a press at (10, 10) hits it while one at (10, 300)
        // is below both. The animated probe is child 1 of the tree, where the frame test looks for
        // its state.
        return Column(elements(Probe::fixed(50, 50).capture_presses().on_press(Message{Pressed{}}),
                               Probe::fixed(50, 50).animate_frames(s.animate)));
      },
      [&hooks](const State& s) { return hooks.subscription(s); });
}

// The order of the members matters: they are destroyed in reverse, so the headless runtime and its
// program go before the hooks they refer to. The fixture must not be copied or moved once started.
struct Fixture {
  Hooks hooks;
  std::unique_ptr<Headless> headless;
  Program<State, Message>* program = nullptr;

  void start() {
    auto app = make_app(hooks);
    // Taken before ownership moves into the headless runtime; the pointer stays good as long as
    // that runtime lives.
    program = app.get();
    headless = std::make_unique<Headless>(std::move(app));
    // Runs last, so that if an update throws here both pointers are already set and the test can
    // go on using the fixture.
    headless->process();
  }
  const State& state() const { return program->state(); }
  // Returns a copy, which suits comparisons. A condition polled often over a long log reads
  // state().log instead.
  std::vector<std::string> log() const { return state().log; }
};

TEST(ToolkitRuntime, BootTaskRunsOnceTheWindowIsOpen) {
  Fixture f;
  int boots = 0;
  f.hooks.boot = [&boots] {
    ++boots;
    return Task::batch(
        {main_window_id().map<WindowId>([](WindowId id) { return Message{Window{id}}; }),
         Task::done(Message{Echo{1}})});
  };
  f.start();
  EXPECT_EQ(boots, 1);
  // The batch's outputs arrive in the order its tasks were listed, and 42 is the id of the
  // headless window.
  EXPECT_EQ(f.log(), (std::vector<std::string>{"window 42", "echo 1"}));
  // The window was built from the booted state once, and again after the messages.
  EXPECT_EQ(f.state().views, 2);
}

TEST(ToolkitRuntime, OutputsAreNeverDeliveredInsideTheUpdateThatMadeThem) {
  Fixture f;
  f.hooks.update = [&f](State& s, Message& m) -> Task {
    if (auto* e = std::get_if<Echo>(&m); e && e->n == 1) {
      // The task is made before the key is queued, yet its outputs are expected after the key's
      // message: they can start only once this update has returned the task.
      Task t = Task::batch({Task::done(Message{Echo{2}}), Task::done(Message{Echo{3}})});
      // Arriving input during an update waits for it, and so does a nested process().
      f.headless->runtime().queue_event(KeyPressed{Key::named(NamedKey::Enter), {}, ""});
      // This nested call must come back without delivering the key. Otherwise "key ignored" would
      // be logged ahead of "end of update 1".
      f.headless->process();
      s.log.push_back("end of update 1");
      return t;
    }
    return Task::none();
  };
  f.hooks.subscription = [](const State&) {
    return Subscription::listen_with(
        [](const Event& e, EventStatus status, WindowId) -> std::optional<AnyMessage> {
          if (!std::holds_alternative<KeyPressed>(e)) return std::nullopt;
          return AnyMessage(Message{KeyMessage{status}});
        });
  };
  f.hooks.boot = [] { return Task::done(Message{Echo{1}}); };
  f.start();
  EXPECT_EQ(f.log(), (std::vector<std::string>{"echo 1", "end of update 1", "key ignored", "echo 2",
                                               "echo 3"}));
}

TEST(ToolkitRuntime, AnUpdateThatThrowsLeavesTheRuntimeWorking) {
  Fixture f;
  f.hooks.update = [](State&, Message& m) -> Task {
    // Only the first message throws, so the close request sent later shows whether updates still
    // get through.
    if (auto* e = std::get_if<Echo>(&m); e && e->n == 1) throw std::runtime_error("update failed");
    return Task::none();
  };
  f.hooks.subscription = [](const State&) {
    return Subscription::close_requests().map(+[](WindowId id) { return Message{Closing{id}}; });
  };
  f.hooks.boot = [] { return Task::done(Message{Echo{1}}); };
  // The exception passes out of process() and start() to the caller instead of being swallowed by
  // the runtime.
  EXPECT_THROW(f.start(), std::runtime_error);
  f.headless->send({CloseRequested{}});
  EXPECT_EQ(f.log(), (std::vector<std::string>{"echo 1", "closing 42"}));
}

TEST(ToolkitRuntime, ListenersSeeWhetherAWidgetCapturedTheEvent) {
  Fixture f;
  f.hooks.subscription = [](const State&) {
    return Subscription::listen_with(
        [](const Event& e, EventStatus status, WindowId) -> std::optional<AnyMessage> {
          if (!std::holds_alternative<ButtonPressed>(e)) return std::nullopt;
          return AnyMessage(Message{KeyMessage{status}});
        });
  };
  f.start();
  // The press lands on the first probe, which captures it. The widget's own message is logged
  // before the listener's.
  f.headless->send({CursorMoved{{10, 10}}, ButtonPressed{MouseButton::Left}});
  f.headless->send({CursorMoved{{10, 300}}, ButtonPressed{MouseButton::Left}});
  // With the cursor outside the window no widget can be hit, but the listener still hears of the
  // press, as ignored.
  f.headless->send({CursorLeft{}, ButtonPressed{MouseButton::Left}});
  EXPECT_EQ(f.log(),
            (std::vector<std::string>{"pressed", "key captured", "key ignored", "key ignored"}));
}

TEST(ToolkitRuntime, QueriesAnswerInCompletionOrderOnNamedThreads) {
  Fixture f;
  // Held by a shared pointer because std::function needs copyable captures and a promise can only
  // be moved.
  auto release_slow = std::make_shared<std::promise<void>>();
  std::shared_future<void> slow_may_finish = release_slow->get_future().share();
  f.hooks.boot = [slow_may_finish] {
    // Listed first but blocked until the update for "fast" releases it. This fixes the order of
    // completion, which would otherwise depend on how the threads are scheduled.
    auto slow = perform_on_thread(platform::system_thread_starter(), "quellmark-ui-query", 0, [slow_may_finish] {
      slow_may_finish.wait();
      return 1;
    });
    // A job owns its inputs, move-only ones too.
    auto fast = perform_on_thread(platform::system_thread_starter(), "quellmark-ui-query", 0,
                                  [input = std::make_unique<int>(2)] { return *input; });
    return Task::batch(
        {std::move(slow).map<Result<int, std::string>>([](Result<int, std::string> r) {
           return Message{Loaded{"slow", std::move(r)}};
         }),
         std::move(fast).map<Result<int, std::string>>([](Result<int, std::string> r) {
           return Message{Loaded{"fast", std::move(r)}};
         })});
  };
  f.hooks.update = [release_slow](State&, Message& m) {
    // Must run once only, as setting a promise a second time throws. One "fast" message arrives,
    // so it does.
    if (auto* l = std::get_if<Loaded>(&m); l && l->label == "fast") release_slow->set_value();
    return Task::none();
  };
  f.start();
  // The answers come from other threads, so a single process() could run before either is there.
  ASSERT_TRUE(f.headless->process_until([&f] { return f.log().size() == 2; }));
  EXPECT_EQ(f.log(), (std::vector<std::string>{"fast ok 2", "slow ok 1"}));
}

TEST(ToolkitRuntime, AJobThatFaultsAnswersOneshotCanceled) {
  Fixture f;
  f.hooks.boot = [] {
    return perform_on_thread(platform::system_thread_starter(), "quellmark-ui-query", 0,
                             []() -> int { throw std::runtime_error("job failed"); })
        .map<Result<int, std::string>>([](Result<int, std::string> r) {
          return Message{Loaded{"job", std::move(r)}};
        });
  };
  f.start();
  ASSERT_TRUE(f.headless->process_until([&f] { return !f.log().empty(); }));
  // The text "job failed" does not reach the application. A job that ends without a value is
  // reported as a canceled answer, in the error side of the result.
  EXPECT_EQ(f.log(), (std::vector<std::string>{"job err oneshot canceled"}));
}

TEST(ToolkitRuntime, OneshotSendFailsOnceTheReceiverIsGone) {
  // Moving the receiver into the inner scope destroys it at the closing brace, so the send that
  // follows has nobody to reach and returns false.
  auto [sender, receiver] = oneshot<int>();
  { auto dropped = std::move(receiver); }
  EXPECT_FALSE(sender.send(3));

  auto [sender2, receiver2] = oneshot<std::string>();
  // The receiver is still alive here, and that is enough for the send to succeed though nothing
  // reads the value.
  EXPECT_TRUE(sender2.send("kept"));

  // A task over the receiver that is dropped unrun no longer waits either.
  auto [sender3, receiver3] = oneshot<int>();
  { Task unrun = std::move(receiver3).into_task(); }
  EXPECT_FALSE(sender3.send(5));
}

TEST(ToolkitRuntime, WakeStreamHoldsAtMostTwoPendingSignalsAndEndsWithItsSenders) {
  Fixture f;
  auto [sender, receiver] = bounded_channel<int>(1);
  auto stream =
      std::make_shared<Task>(std::move(receiver).into_stream([](int) { return Message{Wake{}}; }));
  // Moves the task out of the shared pointer, so this hook can serve one boot only.
  f.hooks.boot = [stream] { return std::move(*stream); };
  f.start();
  EXPECT_TRUE(f.log().empty());

  int accepted = 0;
  // Nothing is processed between these sends, so the signals pile up: of ten tries the first two
  // are taken and eight refused. A capacity of 1 thus leaves room for two with a single sender.
  for (int i = 0; i < 10; ++i)
    accepted += sender.try_send(0) ? 1 : 0;
  EXPECT_EQ(accepted, 2);
  f.headless->process();
  EXPECT_EQ(f.log(), (std::vector<std::string>{"wake", "wake"}));

  // Drained: room again. A copy is one more sender.
  {
    ChannelSender<int> copy = sender;
    EXPECT_TRUE(copy.try_send(0));
  }
  f.headless->process();
  EXPECT_EQ(f.log().size(), 3u);
  { auto gone = std::move(sender); }
  // The copy went at the end of its scope and the original has now gone too, so the stream ends.
  // Its end makes no message, and the log stays at three.
  f.headless->process();
  EXPECT_EQ(f.log().size(), 3u);
}

TEST(ToolkitRuntime, EveryKeepsItsScheduleAcrossUpdatesAndStopsWhenDropped) {
  Fixture f;
  f.hooks.subscription = [](const State& s) {
    // The plus sign turns the lambda into a plain function pointer. Two pointers can be compared,
    // which lets the runtime see that both subscriptions use the same mapping.
    if (!s.ticking) return Subscription::none();
    // Two of the same period and mapping are one timer.
    auto tick = +[](Instant t) { return Message{Tick{t}}; };
    return Subscription::batch({Subscription::every(std::chrono::seconds(1)).map(tick),
                                Subscription::every(std::chrono::seconds(1)).map(tick)});
  };
  f.hooks.update = [](State& s, Message& m) {
    if (std::holds_alternative<Echo>(m)) s.ticking = std::get<Echo>(m).n == 1;
    return Task::none();
  };
  f.hooks.boot = [] { return Task::done(Message{Echo{1}}); };
  f.start();
  const Instant started = f.headless->clock.now();
  EXPECT_EQ(f.headless->runtime().next_deadline(), started + std::chrono::seconds(1));

  f.headless->advance(std::chrono::milliseconds(500));
  // An update in between re-evaluates the subscription without restarting the timer.
  f.headless->runtime().queue_event(KeyPressed{Key::character("x"), {}, "x"});
  f.headless->process();
  f.headless->advance(std::chrono::milliseconds(499));
  EXPECT_EQ(f.log(), (std::vector<std::string>{"echo 1"}));
  // 500, 499 and 1 ms add up to exactly one second since the start, so the tick falls due here and
  // not a millisecond sooner.
  f.headless->advance(std::chrono::milliseconds(1));
  EXPECT_EQ(f.log(), (std::vector<std::string>{"echo 1", "tick"}));
  f.headless->advance(std::chrono::milliseconds(1000));
  EXPECT_EQ(f.log().size(), 3u);

  // Stopped: no more ticks, no deadline.
  f.headless->runtime().queue_event(CursorLeft{});
  // Swapping the hook stops nothing by itself; it takes a message to run it. The tick at three
  // seconds does that, which gives the log its fourth and last line.
  f.hooks.update = [](State& s, Message&) {
    s.ticking = false;
    return Task::none();
  };
  f.headless->advance(std::chrono::milliseconds(1000));  // one last tick, then it is dropped
  f.headless->advance(std::chrono::milliseconds(5000));
  EXPECT_EQ(f.log().size(), 4u);
  EXPECT_EQ(f.headless->runtime().next_deadline(), std::nullopt);
}

// A fast timer whose period the updates change, beside a slow one that always runs: each keeps
// its own schedule, a new period starts from the update that asked for it, and the timer it
// replaces stops.
TEST(ToolkitRuntime, TimersOfDifferentPeriodsKeepTheirOwnSchedules) {
  Fixture f;
  f.hooks.subscription = [](const State& s) {
    std::vector<Subscription> parts;
    parts.push_back(Subscription::every(std::chrono::seconds(1)).map(+[](Instant) {
      return Message{Wake{}};
    }));
    if (s.fast_ms > 0) {
      parts.push_back(Subscription::every(std::chrono::milliseconds(s.fast_ms))
                          .map(+[](Instant t) { return Message{Tick{t}}; }));
    }
    return Subscription::batch(std::move(parts));
  };
  // The slow timer's first tick makes the fast one slower, its second stops it. The fast
  // ticks change nothing shown, so they leave the subscription as it was.
  f.hooks.update = [](State& s, Message& m) {
    // Holds for the message just handled: true after a fast tick, false after an Echo or a Wake,
    // whose changes to fast_ms must reach the subscription.
    s.quiet = std::holds_alternative<Tick>(m);
    if (auto* e = std::get_if<Echo>(&m)) s.fast_ms = e->n;
    // The first Wake finds 300 and sets 500, the second finds 500 and sets 0, and later ones leave
    // it at 0.
    if (std::holds_alternative<Wake>(m)) s.fast_ms = s.fast_ms == 300 ? 500 : 0;
    return Task::none();
  };
  f.hooks.boot = [] { return Task::done(Message{Echo{300}}); };
  f.start();
  // Installed after start(), once the program exists. The predicate is asked about the state, so
  // quiet must be up to date when an update returns.
  f.program->with_view_unchanged([](const State& s) { return s.quiet; });
  const Instant t0 = f.headless->clock.now();
  auto counts = [&f] {
    int ticks = 0, wakes = 0;
    for (const auto& line : f.log()) {
      ticks += line == "tick";
      wakes += line == "wake";
    }
    return std::pair(ticks, wakes);
  };
  struct Step {
    int at_ms;
    int ticks, wakes;
    int next_ms;  // the deadline after the step
  };
  // The new 500 ms period counts from the update at 1000, so it is due at 1500 and again at 2000.
  // There it meets the slow timer's second tick: both are delivered, the fast one is dropped, and
  // only 3000 is left.
  const Step steps[] = {
      {0, 0, 0, 300},      {299, 0, 0, 300},   {300, 1, 0, 600},   {600, 2, 0, 900},
      {900, 3, 0, 1000},   {1000, 3, 1, 1500},  // the 300 ms timer, due at 1200, was replaced
      {1400, 3, 1, 1500},  {1500, 4, 1, 2000}, {2000, 5, 2, 3000}, {2999, 5, 2, 3000},
      {3000, 5, 3, 4000},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.at_ms);
    // The times in the table count from t0, so the clock is moved by what is still missing; from
    // 300 to 600 that is 300 ms.
    f.headless->advance(t0 + std::chrono::milliseconds(step.at_ms) - f.headless->clock.now());
    EXPECT_EQ(counts(), std::pair(step.ticks, step.wakes));
    EXPECT_EQ(f.headless->runtime().next_deadline(), t0 + std::chrono::milliseconds(step.next_ms));
  }
}

// What the subscription below reads of the state, and how often it was built.
struct TimerInputs {
  int fast_ms = 0;
  // Equality decides whether the subscription is built again, so whatever the build function reads
  // has to be a field here.
  friend bool operator==(const TimerInputs&, const TimerInputs&) = default;
};
// Global because the build function is passed as a plain function pointer and cannot capture a
// counter.
int timer_builds = 0;

// Messages that leave what the subscription reads as it was cost neither a build nor a new
// schedule; a changed input builds it once, and its timer starts from that update.
TEST(ToolkitRuntime, ASubscriptionFromItsInputsIsBuiltOnlyWhenTheyChange) {
  Fixture f;
  std::function<void(State&)> change = [](State&) {};
  f.hooks.update = [&change](State& s, Message& m) {
    // Runs only for the press a step sends. Ticks also come through this hook and must not apply
    // the step's change again.
    if (std::holds_alternative<Pressed>(m)) change(s);
    return Task::none();
  };
  f.start();
  f.program->with_subscription_from(
      +[](const State& s) { return TimerInputs{s.fast_ms}; },
      +[](const TimerInputs& in) {
        ++timer_builds;
        if (in.fast_ms == 0) return Subscription::none();
        return Subscription::every(std::chrono::milliseconds(in.fast_ms)).map(+[](Instant t) {
          return Message{Tick{t}};
        });
      });
  // Reset after the functions are installed, so builds made before the steps do not count.
  timer_builds = 0;
  struct Step {
    const char* name;
    std::function<void(State&)> change;
    int builds;                  // builds the step cost
    std::optional<int> next_ms;  // the timer's next tick after the step, from the step
  };
  const auto period = [](int ms) { return [ms](State& s) { s.fast_ms = ms; }; };
  // Each step ends 100 ms after its press, so a timer that is kept shows 300, then 200, then 100
  // ms left. It ticks just before the step that asks for 500, whose new timer starts from the full
  // period.
  const Step steps[] = {
      // Nothing kept yet: the first update asks for it.
      {"a first period", period(300), 1, 300},
      {"a change the view alone shows", [](State& s) { s.animate = 0; ++s.views; }, 0, 200},
      {"the same period written again", period(300), 0, 100},
      {"another period", period(500), 1, 500},
      {"the timer dropped", period(0), 1, std::nullopt},
      {"still none", [](State& s) { s.scroll_view = false; }, 0, std::nullopt},
      {"a period again", period(300), 1, 300},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    change = step.change;
    const int before = timer_builds;
    f.headless->send({CursorMoved{{10, 10}}, ButtonPressed{MouseButton::Left}});
    EXPECT_EQ(f.log().back(), "pressed");
    EXPECT_EQ(timer_builds - before, step.builds);
    const auto next = f.headless->runtime().next_deadline();
    if (step.next_ms) {
      ASSERT_TRUE(next.has_value());
      EXPECT_EQ(*next - f.headless->clock.now(), std::chrono::milliseconds(*step.next_ms));
    } else {
      EXPECT_EQ(next, std::nullopt);
    }
    f.headless->advance(std::chrono::milliseconds(100));
  }
  // The kept timer still ticks on its schedule.
  f.headless->advance(std::chrono::milliseconds(200));
  EXPECT_EQ(f.log().back(), "tick");
}

// Outputs posted from another thread while the interface thread keeps taking the inbox arrive
// once each and in the order they were posted, and the last post still wakes the loop.
TEST(ToolkitRuntime, OutputsPostedWhileTheInboxIsTakenArriveOnceInOrder) {
  constexpr int kPosts = 3000;
  Fixture f;
  // Declared outside the boot hook so that the test can join it.
  std::thread poster;
  f.hooks.boot = [&poster] {
    return Task::run([&poster](TaskSink sink) {
      // The sink is copied into the thread, which goes on emitting after the callback that
      // received it has returned.
      poster = std::thread([sink] {
        for (int i = 0; i < kPosts; ++i) {
          sink.emit(AnyMessage(Message{Echo{i}}));
          if (i % 64 == 0) std::this_thread::yield();
        }
      });
    });
  };
  f.start();
  const bool all = f.headless->process_until([&f] { return f.state().log.size() >= kPosts; });
  // Comes before any check, as destroying a thread that was not joined ends the process. The
  // result of the wait is kept and tested afterwards.
  poster.join();
  // Takes whatever is left in the inbox, so an output delivered twice would show as an extra line.
  f.headless->process();
  EXPECT_TRUE(all);
  std::vector<std::string> expected;
  for (int i = 0; i < kPosts; ++i)
    expected.push_back("echo " + std::to_string(i));
  EXPECT_EQ(f.log(), expected);
}

// A named function, so both listeners below pass the same address and can be recognised as one.
std::optional<Message> key_filter(const Event& e, EventStatus status, WindowId) {
  if (!std::holds_alternative<KeyPressed>(e)) return std::nullopt;
  return Message{KeyMessage{status}};
}

TEST(ToolkitRuntime, ListenersWithTheSameFilterAreOne) {
  Fixture f;
  f.hooks.subscription = [](const State&) {
    return Subscription::batch(
        {Subscription::listen_with(key_filter), Subscription::listen_with(key_filter)});
  };
  f.start();
  f.headless->send({KeyPressed{Key::named(NamedKey::Tab), {}, ""}});
  EXPECT_EQ(f.log(), (std::vector<std::string>{"key ignored"}));
}

TEST(ToolkitRuntime, CloseRequestReachesTheApplicationAsAMessage) {
  Fixture f;
  f.hooks.subscription = [](const State&) {
    return Subscription::close_requests().map(+[](WindowId id) { return Message{Closing{id}}; });
  };
  f.start();
  f.headless->send({CloseRequested{}});
  EXPECT_EQ(f.log(), (std::vector<std::string>{"closing 42"}));
  // Closing is left to the application: the request alone does not make the runtime exit.
  EXPECT_FALSE(f.headless->runtime().exit_requested());
}

TEST(ToolkitRuntime, FrameRequestsYieldOneRedrawEventPerFrameAndStopWhenNothingAsks) {
  Fixture f;
  f.hooks.boot = [] { return Task::done(Message{Echo{0}}); };
  f.hooks.update = [](State& s, Message&) {
    // Written once, by the only message of this test. The probe counts the frames down itself,
    // without further updates.
    s.animate = 3;
    return Task::none();
  };
  f.start();
  const int views = f.state().views;
  int frames = 0;
  while (f.headless->frame()) {
    ++frames;
    // Ends the test if the runtime keeps asking for frames and would never settle.
    ASSERT_LT(frames, 50);
    f.headless->clock.advance(std::chrono::milliseconds(16));
  }
  // The first frame shows the new view, two more finish the animation; then it settles.
  EXPECT_EQ(frames, 3);
  auto& probe = f.headless->runtime().user_interface()->tree().children[1].state.get<ProbeState>();
  EXPECT_EQ(probe.redraws, 3);
  EXPECT_EQ(f.state().views, views) << "frames never rebuild the view";
  // Cleared so that a drawing call found below can only come from the ten idle seconds.
  f.headless->renderer.clear();
  f.headless->advance(std::chrono::seconds(10));
  EXPECT_FALSE(f.headless->frame());
  EXPECT_TRUE(f.headless->renderer.calls.empty());
}

// Asks for a redraw at a set time when a key is pressed, and draws nothing. The later instant is
// asked for first, so a runtime that kept only the first request would report 300 ms instead of
// 100.
class TimedRedraw final : public Widget {
 public:
  LengthSize size() const override { return {Length::fixed(1), Length::fixed(1)}; }
  Node layout(Tree&, TextMeasurer&, const Limits& l) override {
    return Node(l.resolve(Length::fixed(1), Length::fixed(1), {}));
  }
  void draw(const Tree&, Renderer&, Layout, Cursor, const Rectangle&) const override {}
  void update(Tree&, const Event& e, Layout, Cursor, Shell& shell, const Rectangle&) override {
    if (std::holds_alternative<KeyPressed>(e)) {
      shell.request_redraw_at(shell.now() + std::chrono::milliseconds(300));
      shell.request_redraw_at(shell.now() + std::chrono::milliseconds(100));  // the sooner wins
    }
  }
};

TEST(ToolkitRuntime, RedrawAtAnInstantWaitsForIt) {
  testing::ManualClock clock;
  testing::HeadlessWindow window;
  testing::FixedTextMeasurer text;
  testing::RecordingRenderer renderer;
  auto app = std::make_unique<Program<int, int>>(
      [] { return std::pair<int, Task>(0, Task()); }, [](int&, int) { return Task(); },
      [](const int&) -> Element { return TimedRedraw(); }, nullptr);
  // Built directly, without the fixture, so the test controls each step itself: boot, then open
  // the window, then draw the first frame, which leaves nothing pending.
  Runtime runtime(std::move(app), window, text, clock, [] {});
  runtime.boot();
  runtime.window_opened({100, 100});
  runtime.frame(renderer);
  EXPECT_FALSE(runtime.needs_frame());
  const Instant pressed = clock.now();
  runtime.queue_event(KeyPressed{Key::character("a"), {}, "a"});
  runtime.process();
  EXPECT_FALSE(runtime.needs_frame());
  EXPECT_EQ(runtime.next_deadline(), pressed + std::chrono::milliseconds(100));
  clock.advance(std::chrono::milliseconds(99));
  EXPECT_FALSE(runtime.needs_frame());
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(runtime.needs_frame());
  // Drawing the frame uses up the request; without that the runtime would go on asking for frames
  // once the instant had passed.
  runtime.frame(renderer);
  EXPECT_FALSE(runtime.needs_frame());
}

TEST(ToolkitRuntime, WindowTasksReachTheShellAndExitIsReported) {
  Fixture f;
  f.hooks.boot = [] {
    // The window records its calls in the order of this batch. The hide and the show both appear,
    // so neither is dropped because the other cancels it.
    return Task::batch(
        {set_window_visible(42, false), minimize_window(42, true),
         with_native_window(
             42,
             [](NativeWindow w) { return AnyMessage(Message{Echo{w.handle != nullptr ? 7 : 0}}); }),
         set_window_visible(42, true)});
  };
  // Answers the Echo with an exit task. The runtime only reports the request, and acting on it is
  // left to whoever runs the loop.
  f.hooks.update = [](State&, Message&) { return exit_application(); };
  f.start();
  EXPECT_EQ(f.headless->window.calls,
            (std::vector<std::string>{"hide 42", "minimize 42", "native 42", "show 42"}));
  EXPECT_EQ(f.log(), (std::vector<std::string>{"echo 7"}));
  EXPECT_TRUE(f.headless->runtime().exit_requested());
}

TEST(ToolkitRuntime, ScrollToAppliesToTheViewBuiltAfterTheUpdate) {
  Fixture f;
  f.hooks.boot = [] { return Task::done(Message{Echo{0}}); };
  f.hooks.update = [](State& s, Message&) {
    s.scroll_view = true;  // the scrollable exists only in the next view
    // Returned by the same update that switches the view. Applied to the old tree it would find no
    // "rows" and be lost, so it has to wait for the rebuilt one.
    return scroll_to_task(WidgetId{"rows"}, {0, 120});
  };
  f.start();
  f.headless->frame();
  bool found = false;
  // Scrolling down by 120 moves the content up, so the offset shows in the drawing as a
  // translation of -120.
  for (const auto& c : f.headless->renderer.calls)
    found = found || c == "translate+ 0,-120";
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace quellmark::toolkit
