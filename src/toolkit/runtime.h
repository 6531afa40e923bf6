#pragma once

// The application loop: boot, update, view and subscription over one top-level message type.
// A back end feeds it events and wake-ups, asks it for frames and draws what it returns.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/clock.h"
#include "toolkit/display_list.h"
#include "toolkit/subscription.h"
#include "toolkit/task.h"
#include "toolkit/theme.h"
#include "toolkit/user_interface.h"

namespace quellmark::toolkit {

// The application as the runtime sees it; Program adapts typed functions to it.
class Application {
 public:
  virtual ~Application() = default;
  // Builds the state, once, before the window opens; the task runs once it is open.
  virtual Task boot() = 0;
  virtual Task update(AnyMessage message) = 0;
  virtual Element view() = 0;
  virtual Subscription subscription() = 0;
  // The theme frames are drawn with; null leaves the light theme. Asked before every frame, so
  // a replaced theme shows in the next one.
  virtual std::shared_ptr<const Theme> theme() { return nullptr; }
  // The interface language as a BCP 47 name ("en-us", "zh-tw"), which steers the text engine's
  // font fallback; empty leaves the engine as it is.
  virtual std::string text_locale() { return {}; }
  // True when the last update changed nothing the view or the subscription reads (a periodic
  // poll that found nothing new): the runtime then neither builds the view nor asks for the
  // subscription again, and no frame follows, so such a message costs little more than its update.
  virtual bool view_unchanged() { return false; }
  // False when what the subscription is built from is as it was when it was last asked for:
  // the runtime then keeps the one it has, so an update that changed only what the view shows
  // costs a comparison, not a subscription built, copied and matched.
  virtual bool subscription_changed() { return true; }
  // True when the window is to stay hidden as it opens (a start in the notification area); asked
  // once, after the boot.
  virtual bool opens_hidden() { return false; }
  // The measurer the runtime lays text out with, handed over once the state is built, for an
  // update that fits widths to text.
  virtual void attach_text_measurer(TextMeasurer& text) { (void)text; }
};

template <class State, class Message>
class Program final : public Application {
 public:
  using Boot = std::function<std::pair<State, Task>()>;
  using Update = std::function<Task(State&, Message)>;
  using View = std::function<Element(const State&)>;
  using Subscribe = std::function<Subscription(const State&)>;
  using Themer = std::function<std::shared_ptr<const Theme>(const State&)>;
  using Localer = std::function<std::string(const State&)>;
  using Predicate = std::function<bool(const State&)>;

  Program(Boot boot, Update update, View view, Subscribe subscription)
      : boot_(std::move(boot)),
        update_(std::move(update)),
        view_(std::move(view)),
        subscription_(std::move(subscription)) {}

  Task boot() override {
    auto [state, task] = boot_();
    state_.emplace(std::move(state));
    return std::move(task);
  }
  Task update(AnyMessage message) override {
    // Anything that is not the application's message was mapped wrongly; it has no receiver.
    if (!message.is<Message>()) return Task::none();
    return update_(*state_, message.take<Message>());
  }
  Element view() override { return view_(*state_); }
  Subscription subscription() override {
    return subscription_ ? subscription_(*state_) : Subscription::none();
  }
  std::shared_ptr<const Theme> theme() override {
    return theme_ && state_ ? theme_(*state_) : nullptr;
  }
  Program& with_theme(Themer theme) {
    theme_ = std::move(theme);
    return *this;
  }
  std::string text_locale() override {
    return locale_ && state_ ? locale_(*state_) : std::string();
  }
  Program& with_text_locale(Localer locale) {
    locale_ = std::move(locale);
    return *this;
  }
  bool view_unchanged() override { return unchanged_ && state_ && unchanged_(*state_); }
  bool subscription_changed() override {
    return !subscription_changed_ || !state_ || subscription_changed_(*state_);
  }
  // The subscription as a function of a few values read from the state, in place of the one
  // given to the constructor: it is built again only when they compare unequal to the ones it
  // was last built from. `build` sees nothing else, so nothing it depends on can go unnoticed.
  template <class Inputs>
  Program& with_subscription_from(Inputs (*read)(const State&),
                                  Subscription (*build)(const Inputs&)) {
    auto last = std::make_shared<std::optional<Inputs>>();
    subscription_ = [last, read, build](const State& state) {
      *last = read(state);
      return build(**last);
    };
    subscription_changed_ = [last, read](const State& state) {
      return !*last || !(**last == read(state));
    };
    return *this;
  }
  void attach_text_measurer(TextMeasurer& text) override {
    if (measurer_ && state_) measurer_(*state_, text);
  }
  Program& with_text_measurer(std::function<void(State&, TextMeasurer&)> attach) {
    measurer_ = std::move(attach);
    return *this;
  }
  Program& with_view_unchanged(Predicate unchanged) {
    unchanged_ = std::move(unchanged);
    return *this;
  }
  bool opens_hidden() override { return hidden_ && state_ && hidden_(*state_); }
  Program& with_opens_hidden(Predicate hidden) {
    hidden_ = std::move(hidden);
    return *this;
  }
  const State& state() const { return *state_; }

 private:
  Boot boot_;
  Update update_;
  View view_;
  Subscribe subscription_;
  Themer theme_;
  Localer locale_;
  Predicate unchanged_;
  Predicate subscription_changed_;
  Predicate hidden_;
  std::function<void(State&, TextMeasurer&)> measurer_;
  std::optional<State> state_;
};

class Runtime {
 public:
  // `wake` is called from any thread when work has finished and process() should run.
  Runtime(std::unique_ptr<Application> app, WindowShell& window, TextMeasurer& text,
          const Clock& clock, std::function<void()> wake);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  void boot();
  void window_opened(Size size);

  // Events are queued and handled by process(), never inside an update or a view.
  void queue_event(Event event);
  // Handles everything pending: finished tasks, due timers, events, and the messages they
  // produce one at a time; rebuilds the view after messages. Re-entrant calls return at once.
  void process();

  // Whether a frame is due: the view changed, or a widget asked for the next frame or for one
  // at an instant that has come.
  bool needs_frame() const;
  // Moves the frame on: sends its redraw event through the interface, records what the view
  // draws and compares it with the frame before. Gives the window areas whose pixels changed;
  // none when the new frame looks like the last one.
  std::vector<Rectangle> advance_frame();
  // What the last frame draws, for a back end to paint from.
  const DisplayList& shown_frame() const { return shown_; }
  // How many frames have moved on, painted or not.
  std::uint64_t frames_advanced() const { return frames_advanced_; }
  // Moves the frame on and draws the whole view onto `renderer`.
  void frame(Renderer& renderer);
  // The earliest instant at which a timer or a timed redraw needs the loop.
  std::optional<Instant> next_deadline() const;

  bool exit_requested() const { return exit_; }
  // While the window shows nothing (hidden or minimised), messages, tasks and subscriptions go on
  // but no view is built, laid out or drawn; the first process() after resuming builds it once.
  void set_view_suspended(bool suspended);
  bool view_suspended() const { return view_suspended_; }
  MouseCursor mouse_cursor() const { return mouse_cursor_; }
  const InputMethodRequest& input_method() const { return input_method_; }
  Application& application() { return *app_; }
  // The current view, for back ends and tests; null before the window opens.
  UserInterface* user_interface() { return ui_ ? &*ui_ : nullptr; }

 private:
  struct ActiveRecipe {
    Subscription::Recipe recipe;
    Instant next_due;
  };

  void spawn(Task task);
  void rebuild_view();
  void update_subscriptions();
  // Sends the ticks of the timers due at `now` and notes when the next one is.
  void run_due_timers(Instant now);
  void note_next_timer();
  void handle_event(const Event& event);
  void push_output(AnyMessage message, const MessageMapper& mapper);

  std::unique_ptr<Application> app_;
  WindowShell& window_;
  TextMeasurer& text_;
  const Clock& clock_;
  std::shared_ptr<Inbox> inbox_;

  std::optional<Task> boot_task_;
  std::optional<UserInterface> ui_;
  Size size_;
  Cursor cursor_ = Cursor::unavailable();
  std::deque<Event> events_;
  std::deque<AnyMessage> messages_;
  std::vector<std::unique_ptr<CollectingOperation>> operations_;
  std::unordered_map<std::uint64_t, ActiveRecipe> subscriptions_;
  // The soonest tick of any timer; none without timers. Most passes find nothing due, and this
  // spares them the walk over the subscriptions.
  std::optional<Instant> next_timer_;
  std::vector<std::uint64_t> wanted_ids_;
  // Kept between passes so taking the inbox allocates nothing in the steady state.
  std::vector<Inbox::Delivery> taken_;
  std::vector<AnyMessage> drained_;
  RedrawRequest redraw_ = RedrawRequest::none();
  DisplayList shown_;
  std::uint64_t frames_advanced_ = 0;
  bool view_changed_ = false;
  bool rebuild_requested_ = false;
  bool processing_ = false;
  bool exit_ = false;
  bool view_suspended_ = false;
  // Whether the application's subscription has been asked for once.
  bool subscribed_ = false;
  MouseCursor mouse_cursor_ = MouseCursor::None;
  InputMethodRequest input_method_;
};

}  // namespace quellmark::toolkit
