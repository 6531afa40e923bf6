// The main window under Wine on a virtual display: close requests, window modes changed behind
// the host's back, subclassing, wakes through modal loops, input, frames and the minimum size.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <semaphore>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "core/diagnostics_log.h"
#include "core/paths.h"
#include "platform/thread.h"
#include "platform/windows/window_host.h"
#include "support/temp_dir.h"
#include "toolkit/renderer.h"
#include "toolkit/runtime.h"
#include "windows/support/unix_program.h"
#include "windows/window_events.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using platform::windows::WindowHost;
using platform::windows::WindowMode;
using platform::windows::WindowOptions;
using testing::describe;
using toolkit::AnyMessage;
using toolkit::Element;
using toolkit::Event;
using toolkit::EventStatus;
using toolkit::Subscription;
using toolkit::Task;
using toolkit::WindowId;

// Asks for `frames` frames, one after another, each drawn in another shade, then settles. Its
// shade also follows `seen`, so a view built for new events draws anew.
struct AnimationState {
  int remaining = 0;
};
class Animation final : public toolkit::Widget {
 public:
  Animation(int frames, std::size_t seen) : frames_(frames), seen_(seen) {}
  toolkit::LengthSize size() const override {
    return {toolkit::Length::fill(), toolkit::Length::fill()};
  }
  toolkit::Node layout(toolkit::Tree&, toolkit::TextMeasurer&,
                       const toolkit::Limits& limits) override {
    return toolkit::Node(limits.max);
  }
  void draw(const toolkit::Tree& tree, toolkit::Renderer& renderer, toolkit::Layout layout,
            toolkit::Cursor, const toolkit::Rectangle&) const override {
    const int remaining = tree.state.get<AnimationState>().remaining;
    const float shade = static_cast<float>((remaining + seen_) % 50) / 100.0f;
    renderer.fill_quad(toolkit::Quad{layout.bounds(), toolkit::Color{0.2f, 0.4f, 0.3f + shade, 1}, {}});
  }
  toolkit::Tag tag() const override { return toolkit::Tag::of<AnimationState>(); }
  toolkit::TreeState state() const override {
    return toolkit::TreeState::of(AnimationState{frames_});
  }
  void update(toolkit::Tree& tree, const Event& event, toolkit::Layout, toolkit::Cursor,
              toolkit::Shell& shell, const toolkit::Rectangle&) override {
    if (!std::holds_alternative<toolkit::RedrawRequested>(event)) return;
    auto& state = tree.state.get<AnimationState>();
    if (state.remaining > 0) {
      --state.remaining;
      shell.request_redraw();
    }
  }

 private:
  int frames_;
  std::size_t seen_;
};

struct Seen {
  Event event;
};
struct Closed {};
struct Woken {};
struct NativeSeen {
  void* handle;
};
using Message = std::variant<Seen, Closed, Woken, NativeSeen>;

struct State {
  std::vector<std::string> events;
  int closes = 0;
  int wakes = 0;
  void* native = nullptr;
};

std::optional<Message> record(const Event& event, EventStatus, WindowId) {
  // Frames, and the focus that comes with showing the window, are not the tests' events.
  if (std::holds_alternative<toolkit::RedrawRequested>(event) ||
      std::holds_alternative<toolkit::WindowFocused>(event))
    return std::nullopt;
  return Message{Seen{event}};
}
Message on_close(WindowId) { return Closed{}; }

struct Config {
  int frames = 0;
  // Released by the test; a worker thread then wakes the window.
  std::shared_ptr<std::binary_semaphore> release_wake;
  bool exit_on_close = false;
  // Counts the views built.
  std::shared_ptr<std::atomic<int>> views;
  // The first close request's update throws.
  bool throw_on_first_close = false;
};

using TestProgram = toolkit::Program<State, Message>;

std::unique_ptr<TestProgram> make_program(Config config) {
  auto boot = [config]() -> std::pair<State, Task> {
    std::vector<Task> tasks;
    tasks.push_back(toolkit::with_native_window(
        WindowHost::kMainWindowId,
        [](toolkit::NativeWindow w) { return AnyMessage(Message{NativeSeen{w.handle}}); }));
    if (config.release_wake) {
      auto release = config.release_wake;
      tasks.push_back(Task::run([release](toolkit::TaskSink sink) {
        std::thread([release, sink] {
          release->acquire();
          sink.emit(AnyMessage(Message{Woken{}}));
        }).detach();
      }));
    }
    return {State{}, toolkit::batch(std::move(tasks))};
  };
  auto update = [exit_on_close = config.exit_on_close,
                 throw_on_first_close = config.throw_on_first_close](State& s, Message m) -> Task {
    if (auto* seen = std::get_if<Seen>(&m)) s.events.push_back(describe(seen->event));
    if (std::holds_alternative<Closed>(m)) {
      ++s.closes;
      if (throw_on_first_close && s.closes == 1) throw std::runtime_error("close handler failed");
      if (exit_on_close) return toolkit::exit_application();
    }
    if (std::holds_alternative<Woken>(m)) ++s.wakes;
    if (auto* n = std::get_if<NativeSeen>(&m)) s.native = n->handle;
    return Task::none();
  };
  auto view = [frames = config.frames, views = config.views](const State& s) -> Element {
    if (views) ++*views;
    return Animation(frames, s.events.size());
  };
  auto subscribe = [](const State&) {
    return Subscription::batch({Subscription::listen_with<Message>(&record),
                                Subscription::close_requests().map(&on_close)});
  };
  return std::make_unique<TestProgram>(boot, update, view, subscribe);
}

class WindowHostTest : public ::testing::Test {
 protected:
  // Under Xvfb without a window manager, Wine waits about two seconds for every mapped window
  // to be withdrawn; tests that need no pixels keep theirs hidden.
  void open_hidden(Config config = {}) {
    WindowOptions options;
    options.visible = false;
    open(std::move(config), options);
  }
  void open(Config config = {}, WindowOptions options = {}) {
    options.size = {480, 360};
    options.min_size = {320, 240};
    auto opened = WindowHost::open(make_program(std::move(config)), options);
    ASSERT_TRUE(opened) << opened.error().message;
    host = std::move(opened).value();
    // Settle: the first frame and whatever showing the window sent.
    host->run_until(nullptr, 150ms);
  }
  const State& state() { return static_cast<TestProgram&>(host->runtime().application()).state(); }
  void pump(std::chrono::milliseconds for_time = 50ms) { host->run_until(nullptr, for_time); }
  // Runs `work` on another thread while this one keeps the window's messages flowing: calls
  // such as ShowWindow wait for the window's thread to answer what they send.
  void on_other_thread(std::function<void()> work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work();
      done = true;
      PostMessageW(host->hwnd(), WM_NULL, 0, 0);  // so the loop looks at `done` again
    });
    host->run_until([&] { return done.load(); }, 5s);
    worker.join();
    pump();
  }
  // The recorded events from `from` on, without the window's own resizes and focus changes.
  std::vector<std::string> events_since(std::size_t from) {
    std::vector<std::string> out;
    for (std::size_t i = from; i < state().events.size(); ++i) {
      const auto& e = state().events[i];
      if (e.rfind("resized", 0) == 0 || e == "focus-lost") continue;
      out.push_back(e);
    }
    return out;
  }

  std::unique_ptr<WindowHost> host;
};

TEST_F(WindowHostTest, CloseOnlyRequestsAndTasksSeeTheNativeWindow) {
  open();
  EXPECT_EQ(state().native, static_cast<void*>(host->hwnd()));
  EXPECT_EQ(host->main_window(), WindowHost::kMainWindowId);

  SendMessageW(host->hwnd(), WM_CLOSE, 0, 0);
  PostMessageW(host->hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
  pump();
  EXPECT_EQ(state().closes, 2);
  EXPECT_TRUE(IsWindow(host->hwnd()));
  EXPECT_TRUE(IsWindowVisible(host->hwnd()));
  EXPECT_FALSE(host->exited());
}

TEST_F(WindowHostTest, AWindowThatShowsNothingHoldsNoDrawingStackAndBuildsNoView) {
  Config config;
  config.views = std::make_shared<std::atomic<int>>(0);
  open(config);
  ASSERT_TRUE(host->drawing_stack());
  for (bool minimise : {false, true}) {
    SCOPED_TRACE(minimise ? "minimised" : "hidden");
    if (minimise) {
      host->minimize(WindowHost::kMainWindowId, true);
    } else {
      host->set_visible(WindowHost::kMainWindowId, false);
    }
    pump();
    EXPECT_FALSE(host->drawing_stack());
    const int views = config.views->load();
    const auto frames = host->frames_drawn();
    const int closes = state().closes;
    // Messages are still handled; no view is built or drawn for them.
    PostMessageW(host->hwnd(), WM_CLOSE, 0, 0);
    pump(200ms);
    EXPECT_EQ(state().closes, closes + 1);
    EXPECT_EQ(config.views->load(), views);
    EXPECT_EQ(host->frames_drawn(), frames);
    // Shown again: the stack comes back and the view is built once.
    if (minimise) {
      host->minimize(WindowHost::kMainWindowId, false);
    } else {
      host->set_visible(WindowHost::kMainWindowId, true);
    }
    ASSERT_TRUE(host->run_until([&] { return host->frames_drawn() > frames; }, 5s));
    EXPECT_TRUE(host->drawing_stack());
    EXPECT_EQ(config.views->load(), views + 1);
  }
}

// The window's colour on the screen at the middle of its client area, as 0xRRGGBB.
unsigned shown_colour(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  POINT middle{client.right / 2, client.bottom / 2};
  ClientToScreen(window, &middle);
  HDC screen = GetDC(nullptr);
  const COLORREF c = GetPixel(screen, middle.x, middle.y);
  ReleaseDC(nullptr, screen);
  return (unsigned{GetRValue(c)} << 16) | (unsigned{GetGValue(c)} << 8) | GetBValue(c);
}

TEST_F(WindowHostTest, FramesAreDrawnOnTheCpuWithNoRenderTargetUnlessTheCpuIsTurnedOff) {
  for (bool cpu : {true, false}) {
    SCOPED_TRACE(cpu ? "on the CPU" : "through Direct2D");
    WindowOptions options;
    options.visible = true;
    options.cpu_drawing = cpu;
    open({}, options);
    ASSERT_TRUE(host->run_until([&] { return host->frames_drawn() >= 1; }, 5s));
    // A render target brings up Wine's OpenGL rasteriser and its memory: only Direct2D's own
    // drawing makes one.
    if (cpu) {
      EXPECT_EQ(host->render_target(), nullptr);
    } else {
      EXPECT_NE(host->render_target(), nullptr);
    }
    pump(300ms);
    // The view's fill (0.2, 0.4, 0.3 and up) is what the screen shows either way.
    const unsigned c = shown_colour(host->hwnd());
    EXPECT_NEAR(static_cast<int>(c >> 16), 51, 2) << std::hex << c;
    EXPECT_NEAR(static_cast<int>((c >> 8) & 0xFF), 102, 2) << std::hex << c;
    EXPECT_GE(static_cast<int>(c & 0xFF), 75) << std::hex << c;
    host.reset();
  }
}

// The fault is recorded in the process-wide log, so the window runs in a child process.
TEST_F(WindowHostTest, AThrowingHandlerLeavesTheWindowRunningAndOnePanicRecord) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::TempDir dir("window-panic");
  auto throw_then_carry_on = [&] {
    start_diagnostics_log(kDiagnosticsLogTag, path_to_utf8(dir / "quellmark.exe"),
                          GetCurrentProcessId(), platform::diagnostics_services());
    Config config;
    config.throw_on_first_close = true;
    open_hidden(config);
    const std::size_t from = state().events.size();
    SendMessageW(host->hwnd(), WM_CLOSE, 0, 0);  // its update throws
    SendMessageW(host->hwnd(), WM_CLOSE, 0, 0);
    SendMessageW(host->hwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
    pump();
    const std::vector<std::string> expected = {
        "close", "close", "key " + testing::named(toolkit::NamedKey::Escape) + " none"};
    const bool running = IsWindow(host->hwnd()) && !host->exited() && state().closes == 2 &&
                         events_since(from) == expected;
    host.reset();
    flush_diagnostics_log();
    return running;
  };
  EXPECT_EXIT(std::exit(throw_then_carry_on() ? 0 : 1), ::testing::ExitedWithCode(0), "");
  const std::string log = testing::read_file(dir / "quellmark-diagnostics.log");
  EXPECT_NE(log.find("[PANIC] pid="), std::string::npos) << log;
  EXPECT_NE(log.find(" Window message handler panicked: close handler failed\n"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("[PANIC]"), log.rfind("[PANIC]")) << log;
}

TEST_F(WindowHostTest, LoopEndsWhenTheApplicationExits) {
  Config config;
  config.exit_on_close = true;
  open_hidden(config);
  EXPECT_FALSE(host->exited());
  PostMessageW(host->hwnd(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(host->run_until(nullptr, 3s));
  EXPECT_TRUE(host->exited());
  EXPECT_EQ(state().closes, 1);
}

TEST_F(WindowHostTest, ModeFollowsShowWindowCalledBehindItsBack) {
  open();
  EXPECT_EQ(host->mode(), WindowMode::Windowed);
  struct Step {
    int command;
    WindowMode expected;
  };
  for (Step step : {Step{SW_HIDE, WindowMode::Hidden}, Step{SW_SHOW, WindowMode::Windowed},
                    Step{SW_MINIMIZE, WindowMode::Minimized},
                    Step{SW_RESTORE, WindowMode::Windowed}, Step{SW_HIDE, WindowMode::Hidden}}) {
    // Another thread, as the shell and the tray do.
    on_other_thread([h = host->hwnd(), c = step.command] { ShowWindow(h, c); });
    EXPECT_EQ(host->mode(), step.expected) << "after ShowWindow " << step.command;
  }
  // The application hears of every change, once each.
  std::vector<std::string> modes;
  for (const std::string& event : state().events)
    if (event.starts_with("mode ")) modes.push_back(event);
  EXPECT_EQ(modes, (std::vector<std::string>{"mode windowed", "mode hidden", "mode windowed",
                                             "mode minimized", "mode windowed", "mode hidden"}));

  // Hidden by the host, shown behind its back: hiding again must still hide.
  host->set_visible(WindowHost::kMainWindowId, false);
  ShowWindow(host->hwnd(), SW_SHOW);
  host->set_visible(WindowHost::kMainWindowId, false);
  EXPECT_FALSE(IsWindowVisible(host->hwnd()));
  EXPECT_EQ(host->mode(), WindowMode::Hidden);

  host->set_visible(WindowHost::kMainWindowId, true);
  host->minimize(WindowHost::kMainWindowId, true);
  EXPECT_TRUE(IsIconic(host->hwnd()));
  EXPECT_EQ(host->mode(), WindowMode::Minimized);
  ShowWindow(host->hwnd(), SW_RESTORE);
  host->minimize(WindowHost::kMainWindowId, true);
  EXPECT_TRUE(IsIconic(host->hwnd()));
  host->minimize(WindowHost::kMainWindowId, false);
  EXPECT_FALSE(IsIconic(host->hwnd()));
  EXPECT_EQ(host->mode(), WindowMode::Windowed);
}

// Two subclasses in a row, each chaining to the procedure it replaced.
WNDPROC g_previous[2];
int g_seen[2];
template <int N>
LRESULT CALLBACK subclass(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  ++g_seen[N];
  return CallWindowProcW(g_previous[N], w, m, wp, lp);
}

TEST_F(WindowHostTest, SurvivesBeingSubclassedTwice) {
  open_hidden();
  g_seen[0] = g_seen[1] = 0;
  g_previous[0] = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(host->hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&subclass<0>)));
  g_previous[1] = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(host->hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&subclass<1>)));

  const std::size_t from = state().events.size();
  SendMessageW(host->hwnd(), WM_CLOSE, 0, 0);
  SendMessageW(host->hwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
  pump();
  EXPECT_EQ(state().closes, 1);
  EXPECT_EQ(events_since(from),
            (std::vector<std::string>{
                "close", "key " + testing::named(toolkit::NamedKey::Escape) + " none"}));
  EXPECT_GT(g_seen[0], 0);
  EXPECT_GT(g_seen[1], 0);
  EXPECT_TRUE(IsWindow(host->hwnd()));

  SetWindowLongPtrW(host->hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous[0]));
}

TEST_F(WindowHostTest, WakeReachesTheWindowInsideAModalLoop) {
  auto release = std::make_shared<std::binary_semaphore>(0);
  Config config;
  config.release_wake = release;
  open_hidden(config);
  ASSERT_EQ(state().wakes, 0);

  // What TrackPopupMenu and a window move do: dispatch only, so thread messages are lost.
  release->release();
  const auto end = std::chrono::steady_clock::now() + 5s;
  int thread_messages = 0;
  while (state().wakes == 0 && std::chrono::steady_clock::now() < end) {
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      continue;
    }
    if (msg.hwnd == nullptr) ++thread_messages;
    DispatchMessageW(&msg);
  }
  EXPECT_EQ(state().wakes, 1);
  EXPECT_EQ(thread_messages, 0);
}

TEST_F(WindowHostTest, SyntheticInputBecomesCoreEvents) {
  open_hidden();
  const float s = host->scale();
  auto at = [s](int x, int y) {
    return testing::number(static_cast<float>(x) / s) + "," +
           testing::number(static_cast<float>(y) / s);
  };
  const std::size_t from = state().events.size();
  HWND w = host->hwnd();
  SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 30));
  SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(40, 30));
  SendMessageW(w, WM_MOUSEWHEEL, testing::wheel(MK_CONTROL, WHEEL_DELTA), MAKELPARAM(100, 100));
  SendMessageW(w, WM_MOUSEWHEEL, testing::wheel(0, -WHEEL_DELTA), MAKELPARAM(100, 100));
  SendMessageW(w, WM_KEYDOWN, VK_DELETE, 0);
  SendMessageW(w, WM_CHAR, 0xD83D, 0);
  SendMessageW(w, WM_CHAR, 0xDE00, 0);
  // A key sent without TranslateMessage types nothing; its press is not held back.
  SendMessageW(w, WM_KEYDOWN, 'Q', 0);
  pump();
  EXPECT_EQ(events_since(from),
            (std::vector<std::string>{
                "moved " + at(40, 30), "press left", "release left", "modifiers ctrl",
                "wheel lines 0,1", "modifiers none", "wheel lines 0,-1",
                "key " + testing::named(toolkit::NamedKey::Delete) + " none",
                "key '\xF0\x9F\x98\x80' none text=\xF0\x9F\x98\x80", "key 'q' none"}));
  EXPECT_EQ(GetCapture(), nullptr);

  // Posted through the loop, TranslateMessage adds the character and the press carries it.
  const std::size_t posted = state().events.size();
  PostMessageW(w, WM_KEYDOWN, 'A', MAKELPARAM(1, MapVirtualKeyW('A', MAPVK_VK_TO_VSC)));
  pump();
  EXPECT_EQ(events_since(posted), (std::vector<std::string>{"key 'a' none text=a"}));
}

TEST_F(WindowHostTest, KeepsItsMinimumSize) {
  open_hidden();
  MINMAXINFO info{};
  SendMessageW(host->hwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  RECT frame{0, 0, static_cast<LONG>(320 * host->scale()), static_cast<LONG>(240 * host->scale())};
  AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
  EXPECT_EQ(info.ptMinTrackSize.x, frame.right - frame.left);
  EXPECT_EQ(info.ptMinTrackSize.y, frame.bottom - frame.top);

  SetWindowPos(host->hwnd(), nullptr, 0, 0, 50, 40, SWP_NOMOVE | SWP_NOZORDER);
  pump();
  RECT client{};
  GetClientRect(host->hwnd(), &client);
  EXPECT_GE(client.right, static_cast<LONG>(320 * host->scale()));
  EXPECT_GE(client.bottom, static_cast<LONG>(240 * host->scale()));
  const auto& events = state().events;
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().rfind("resized", 0), 0u) << events.back();
}

TEST_F(WindowHostTest, DpiChangeRescalesInputAndTheMinimumSize) {
  const auto awareness = platform::windows::declare_dpi_awareness();
  EXPECT_NE(awareness, platform::windows::DpiAwareness::Unaware);
  EXPECT_EQ(platform::windows::declare_dpi_awareness(), awareness);

  open_hidden();
  RECT r{};
  GetWindowRect(host->hwnd(), &r);
  RECT suggested{r.left, r.top, r.left + 1200, r.top + 900};
  SendMessageW(host->hwnd(), WM_DPICHANGED, MAKEWPARAM(192, 192),
               reinterpret_cast<LPARAM>(&suggested));
  pump();
  EXPECT_EQ(host->scale(), 2.0f);
  RECT client{};
  GetClientRect(host->hwnd(), &client);
  const std::string resized = "resized " + testing::number(client.right / 2.0f) + "x" +
                              testing::number(client.bottom / 2.0f);
  ASSERT_FALSE(state().events.empty());
  EXPECT_EQ(state().events.back(), resized);

  const std::size_t from = state().events.size();
  SendMessageW(host->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 30));
  SendMessageW(host->hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(40, 30));
  pump();
  EXPECT_EQ(events_since(from),
            (std::vector<std::string>{"moved 20,15", "press left", "release left"}));

  MINMAXINFO info{};
  SendMessageW(host->hwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  RECT frame{0, 0, 640, 480};
  AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
  EXPECT_EQ(info.ptMinTrackSize.x, frame.right - frame.left);
}

TEST_F(WindowHostTest, FramesRunOnlyWhileAWidgetAsks) {
  Config config;
  config.frames = 20;
  const auto start = std::chrono::steady_clock::now();
  open(config);
  auto frames = [this] { return host->runtime().frames_advanced(); };
  ASSERT_TRUE(host->run_until([&] { return frames() >= 21; }, 5s)) << frames() << " frames";
  const auto took = std::chrono::steady_clock::now() - start;
  // Paced by the timer (about 16 ms apart), not drawn as fast as the loop spins.
  EXPECT_GE(took, 200ms);
  pump(300ms);
  const auto settled = frames();
  EXPECT_LE(settled, 30u);  // the animation and a few view changes, nothing more
  EXPECT_GE(host->frames_drawn(), 10u) << "each shade of the animation is painted";
  pump(300ms);
  EXPECT_EQ(frames(), settled);
}

TEST_F(WindowHostTest, RealClickFromTheXServerArrives) {
  using testing::kXdotool;
  using testing::start_unix_program;
  if (!testing::xdotool_available()) GTEST_SKIP() << "no xdotool or no X display";
  open();
  SetWindowPos(host->hwnd(), HWND_TOP, 200, 150, 0, 0, SWP_NOSIZE);
  pump(200ms);
  POINT p{60, 40};
  ClientToScreen(host->hwnd(), &p);
  const std::size_t from = state().events.size();
  auto clicked = [&] {
    const auto& e = state().events;
    return std::find(e.begin() + static_cast<std::ptrdiff_t>(from), e.end(), "release left") !=
           e.end();
  };
  // The X server may still be settling the freshly mapped window; try a few times.
  bool arrived = false;
  for (int attempt = 0; attempt < 3 && !arrived; ++attempt) {
    ASSERT_TRUE(start_unix_program(std::wstring(kXdotool) + L" mousemove " + std::to_wstring(p.x) +
                                   L" " + std::to_wstring(p.y) + L" click 1"));
    arrived = host->run_until(clicked, 3s);
  }
  ASSERT_TRUE(arrived);
  const float s = host->scale();
  auto events = events_since(from);
  const std::string moved = "moved " + testing::number(60 / s) + "," + testing::number(40 / s);
  auto press = std::find(events.begin(), events.end(), "press left");
  ASSERT_NE(press, events.end());
  ASSERT_NE(press, events.begin());
  EXPECT_EQ(*std::prev(press), moved);
  EXPECT_EQ(*std::next(press), "release left");
}

TEST_F(WindowHostTest, PaintsWhileDisabledByAnotherThread) {
  open();
  // A dialog on another thread disables its owner.
  on_other_thread([h = host->hwnd()] { EnableWindow(h, FALSE); });
  ASSERT_FALSE(IsWindowEnabled(host->hwnd()));
  const auto before = host->frames_drawn();
  // Input changes the view (the event subscription records it) and so asks for a frame.
  SendMessageW(host->hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  InvalidateRect(host->hwnd(), nullptr, FALSE);
  pump(200ms);
  EXPECT_GT(host->frames_drawn(), before);
  EnableWindow(host->hwnd(), TRUE);
}

}  // namespace
}  // namespace quellmark
