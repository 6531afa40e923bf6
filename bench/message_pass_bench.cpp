// The runtime's message pass as a live window pays it between two frames: a 250 ms timer whose
// ticks find nothing new, and a message that changes the view, after which the subscription
// (the timer, close requests and two listeners) is asked for again, or kept while what it is
// built from stays. Medians in microseconds and the worst pass's heap allocations. A quiet tick
// may allocate only its message (boxed once as the timer's instant, once as the application's
// message) and, now and then, a block of the message queue, so more than 3 fail the run, as
// does a pass that delivers no tick.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include "allocation_counter.h"
#include "bench_checks.h"
#include "support/toolkit/headless.h"
#include "toolkit/controls.h"

namespace quellmark {
namespace {

using namespace toolkit;
using testing::Headless;

struct Tick {};
struct Changed {};
using Message = std::variant<Tick, Changed>;

struct State {
  int shown = 0;
  int ticks = 0;
  bool quiet = false;
};

struct Inputs {
  std::chrono::milliseconds period{250};
  friend bool operator==(const Inputs&, const Inputs&) = default;
};

std::optional<Message> key_filter(const Event& e, EventStatus, WindowId) {
  if (std::holds_alternative<KeyPressed>(e)) return Message{Changed{}};
  return std::nullopt;
}
std::optional<Message> wheel_filter(const Event& e, EventStatus, WindowId) {
  if (std::holds_alternative<WheelScrolled>(e)) return Message{Changed{}};
  return std::nullopt;
}

Subscription subscribe(const Inputs& in) {
  std::vector<Subscription> parts;
  parts.push_back(Subscription::every(in.period).map(+[](Instant) { return Message{Tick{}}; }));
  parts.push_back(Subscription::close_requests().map(+[](WindowId) { return Message{Changed{}}; }));
  parts.push_back(Subscription::listen_with<Message>(&key_filter));
  parts.push_back(Subscription::listen_with<Message>(&wheel_filter));
  return Subscription::batch(std::move(parts));
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void run_message_pass(benchmark::State& state, bool kept_by_inputs) {
  auto app = std::make_unique<Program<State, Message>>(
      [] { return std::pair<State, Task>(State{}, Task::none()); },
      [](State& s, Message m) {
        s.quiet = std::holds_alternative<Tick>(m);
        if (!s.quiet) ++s.shown;
        s.ticks += s.quiet ? 1 : 0;
        return Task::none();
      },
      [](const State& s) -> Element { return Text(std::to_string(s.shown)); },
      [](const State&) { return subscribe(Inputs{}); });
  app->with_view_unchanged([](const State& s) { return s.quiet; });
  if (kept_by_inputs) {
    app->with_subscription_from(+[](const State&) { return Inputs{}; },
                                +[](const Inputs& in) { return subscribe(in); });
  }
  const Program<State, Message>& program = *app;
  Headless headless(std::move(app));
  headless.process();
  std::vector<double> tick_us, change_us;
  long tick_allocations = 0, change_allocations = 0;
  int tickless_passes = 0;
  const auto micros = [](auto d) { return std::chrono::duration<double, std::micro>(d).count(); };
  for (auto _ : state) {
    // The view it builds is the toolkit's; only the pass around it is the point here.
    headless.runtime().queue_event(KeyPressed{Key::character("x"), {}, "x"});
    {
      bench::CountedAllocations count;
      const auto t0 = std::chrono::steady_clock::now();
      headless.process();
      change_us.push_back(micros(std::chrono::steady_clock::now() - t0));
      change_allocations = std::max(change_allocations, count.count());
    }
    for (int i = 0; i < 4; ++i) {
      headless.clock.advance(std::chrono::milliseconds(250));
      const int ticks = program.state().ticks;
      bench::CountedAllocations count;
      const auto t0 = std::chrono::steady_clock::now();
      headless.process();
      tick_us.push_back(micros(std::chrono::steady_clock::now() - t0));
      tick_allocations = std::max(tick_allocations, count.count());
      tickless_passes += program.state().ticks == ticks + 1 ? 0 : 1;
    }
  }
  state.counters["quiet_tick_us"] = median(tick_us);
  state.counters["quiet_tick_allocations"] = static_cast<double>(tick_allocations);
  state.counters["changed_pass_us"] = median(change_us);
  state.counters["changed_pass_allocations"] = static_cast<double>(change_allocations);
  if (tick_allocations > 3)
    bench::fail_check(std::to_string(tick_allocations) + " allocations in a quiet tick");
  if (tickless_passes > 0)
    bench::fail_check(std::to_string(tickless_passes) + " timer passes delivered no single tick");
}

void BM_MessagePassSubscriptionAskedEveryTime(benchmark::State& state) {
  run_message_pass(state, false);
  state.SetLabel("the subscription built after every view change");
}
BENCHMARK(BM_MessagePassSubscriptionAskedEveryTime)->Iterations(500)->Unit(benchmark::kMicrosecond);

void BM_MessagePassSubscriptionKeptByInputs(benchmark::State& state) {
  run_message_pass(state, true);
  state.SetLabel("the subscription kept while its inputs stay");
}
BENCHMARK(BM_MessagePassSubscriptionKeptByInputs)->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quellmark
