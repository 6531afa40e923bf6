/*
 * Runs the real application without a window for UI tests, on top of simulated services and a
 * simulated machine. Starting the fixture builds the services, settings store, runtime and boot
 * context, wraps the application so that tests can inject messages, and hands it to a headless
 * harness. Tests then send messages, advance time or draw a frame, and read the application state,
 * the runtime commands seen or the recorded draw calls. The helpers at the end find widgets by id,
 * click them and pick texts out of the draw calls. Sending, drawing and reading state need a
 * started fixture.
 */
#include "ui/shell/tray_window.h"
#include "ui/ui_fixture.h"

#include <cstdio>

#include "observation/process_snapshot.h"
#include "support/toolkit/regions.h"
#include "toolkit/operation.h"
#include "toolkit/user_interface.h"


namespace quellmark::testing {

namespace {

// The application with a second way in: messages a test sends.
class Injectable final : public toolkit::Application {
 public:
  // Keeps a pointer to the caller's list, which must therefore outlive this object.
  Injectable(std::unique_ptr<toolkit::Application> inner, toolkit::Task extra,
             std::vector<AppMessage>& handled)
      : inner_(std::move(inner)), extra_(std::move(extra)), handled_(&handled) {}
  toolkit::Task boot() override {
    // The extra task is moved out, so booting works once. It runs beside the inner boot task and
    // feeds the injected messages in.
    return toolkit::Task::batch({inner_->boot(), std::move(extra_)});
  }
  toolkit::Task update(toolkit::AnyMessage message) override {
    // Recorded before the message is moved on. The list gets every application message, those the
    // program sends itself as well as those a test injects.
    if (const AppMessage* app = message.get<AppMessage>()) handled_->push_back(*app);
    return inner_->update(std::move(message));
  }
  toolkit::Element view() override { return inner_->view(); }
  toolkit::Subscription subscription() override { return inner_->subscription(); }
  std::shared_ptr<const toolkit::Theme> theme() override { return inner_->theme(); }
  std::string text_locale() override { return inner_->text_locale(); }
  bool view_unchanged() override { return inner_->view_unchanged(); }
  bool opens_hidden() override { return inner_->opens_hidden(); }
  void attach_text_measurer(toolkit::TextMeasurer& text) override {
    inner_->attach_text_measurer(text);
  }
  toolkit::Application& inner() { return *inner_; }

 private:
  std::unique_ptr<toolkit::Application> inner_;
  toolkit::Task extra_;
  std::vector<AppMessage>* handled_;
};

}  // namespace

UiFixture::UiFixture() {
  // The missing-gate-calls mark is process-wide: an earlier test's machine must not show its
  // notice in this one.
  forget_process_gate_calls_missing();
  // One plan, active, so the power plan list has something to show.
  add_active_balanced_plan(power);
}

UiOptions quiet_ui_options() {
  UiOptions options;
  // Keeps the update check out of tests that do not ask for it.
  options.settings.general.check_for_updates = false;
  return options;
}

UiFixture::~UiFixture() {
  // The application goes first, while the services and fakes it refers to still exist; then the
  // join waits for the threads that were started through the fixture.
  headless_.reset();
  threads.join();
}

void UiFixture::start(const UiOptions& options) {
  headless_ = std::make_unique<toolkit::testing::Headless>(build_application(options),
                                                           toolkit::Size{1120, 760});
  // The window's id and handle arrive before anything a test sends.
  headless_->process();
}

std::unique_ptr<toolkit::Application> UiFixture::build_application(const UiOptions& options) {
  // The tray subclass is process-wide; an earlier test's window is gone.
  tray_previous_window_proc().store(nullptr);
  taskbar_recreated().store(false);
  tray_active().store(false);
  // Kept in the fixture because the application is built on a reference to it. The entries are the
  // fixture's own fakes, so a test can change them after the start.
  services_ = std::make_unique<UiServices>(UiServices{
      threads, https, shell, windows, power_modes, memory, local_time, machine.system.processes,
      power, machine.system.paths, self, clock, nullptr, dashboard.starter(), tray, appearance,
      registry});
  // The machine's own power source, which the runtime reads too.
  services_->power_source = &machine.power;
  services_->system_info = &machine.system.system;
  services_->process_control = &machine.control;
  services_->thread_control = &machine.threads;

  // With a load error the store starts from a failed load; otherwise it gets its own copy of the
  // test's settings.
  StoreFixture store(options.load_error ? Result<Settings>(fail(*options.load_error))
                                         : Result<Settings>(clone_settings(options.settings)));
  // Both are taken before the store itself is moved into the boot context.
  persistence = store.persistence;
  registration = store.registration;

  BootContext context;
  context.settings_store.emplace(std::move(*store.store));
  // The runtime starts from the store's first snapshot, as the program's does.
  const PublishedSettings first = context.settings_store->publish_settings_snapshot();
  shared = std::make_shared<RuntimeShared>(
      RuntimeSharedStart{first.snapshot, first.generation, first.persisted_revision},
      platform::system_wake_words(), clock);
  // The list of feature passes is empty, so the runtime runs no features by itself.
  RunnerServices services =
      machine.services([] { return std::vector<std::unique_ptr<FeaturePass>>(); });
  // Replaces the execution of runtime commands: each one is recorded for seen_commands and then
  // answered as unavailable.
  services.execute_commands = [this](std::vector<RuntimeCommand>& commands, PassCall& call) {
    {
      // The inner block releases the lock before the commands are answered. The list is shared
      // between the thread that runs the commands and the test.
      std::lock_guard lock(seen_mutex_);
      for (const RuntimeCommand& command : commands) {
        const std::string* path = command.executable_path();
        seen_.push_back({command.kind, path ? *path : std::string(), command.level});
      }
    }
    return answer_commands_unavailable(commands, call);
  };
  runtime = std::make_shared<AutomationRuntime>(shared, std::move(services), self_power,
                                                own_power, nullptr);
  context.startup_notices = options.startup_notices;
  context.runtime = runtime;
  if (options.with_watchdog_guard)
    context.recovery_shutdown = std::make_shared<WatchdogShutdownGuard>(machine.client, true);
  if (options.with_restore_event) {
    auto event = std::make_unique<ThreadEvent>();
    // A plain pointer for the test; ownership passes to the context on the next line, so it must
    // not be used after the application is gone.
    restore_event = event.get();
    context.restore_event = std::move(event);
  }

  // The last chance to adjust the fixture: the runtime and services exist, but the application has
  // not been made.
  if (options.before_boot) options.before_boot(*this);
  // The sender stays with the fixture for send, while the receiver becomes the extra task of the
  // wrapper.
  auto [sender, receiver] = toolkit::bounded_channel<AppMessage>(1024);
  inject_.emplace(std::move(sender));
  return std::make_unique<Injectable>(
      make_application(std::move(context), *services_),
      std::move(receiver).into_stream([](AppMessage m) { return m; }), handled_);
}

AppState& UiFixture::state() { return state_of(headless_->runtime().application()); }

AppState& UiFixture::state_of(toolkit::Application& application) {
  // Neither cast is checked, so this accepts only an application made by build_application. The
  // const_cast lets a test change state that the program exposes as read-only.
  auto& injectable = static_cast<Injectable&>(application);
  auto& program = static_cast<toolkit::Program<AppState, AppMessage>&>(injectable.inner());
  return const_cast<AppState&>(program.state());
}

void UiFixture::send(AppMessage message) {
  // The message takes the same route through update as any other, so the harness has to process it
  // before its effect can be seen.
  inject_->try_send(std::move(message));
  headless_->process();
}

void UiFixture::advance(std::chrono::nanoseconds by) {
  // Two clocks move together: the one the services and runtime read, and the harness's own. This
  // one goes first, so that work set off by the harness already sees the new time.
  clock.advance(by);
  headless_->advance(by);
}

bool UiFixture::wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return headless_->process_until(done, timeout);
}

std::vector<UiFixture::SeenCommand> UiFixture::seen_commands() {
  // Returns a copy made under the lock, as commands may still be arriving.
  std::lock_guard lock(seen_mutex_);
  return seen_;
}

std::vector<std::string> UiFixture::draw() {
  // Without this the calls of earlier frames would be returned as well.
  headless_->renderer.clear();
  headless_->runtime().frame(headless_->renderer);
  headless_->process();
  return headless_->renderer.calls;
}

std::vector<std::string> drawn_texts(const std::vector<std::string>& calls) {
  std::vector<std::string> texts;
  for (const std::string& call : calls) {
    // A search limited to position 0 tests whether the call starts with this prefix.
    if (call.rfind("text '", 0) != 0) continue;
    // The last quote followed by a space ends the text, so quotes inside it survive. In text 'it's
    // on' 10,20 it is found at 13, and the 13 - 6 = 7 characters from 6 are it's on.
    const std::size_t end = call.rfind("' ");
    texts.push_back(call.substr(6, end - 6));
  }
  return texts;
}

std::vector<std::string> drawn_texts_within(const std::vector<std::string>& calls,
                                            const toolkit::Rectangle& region) {
  std::vector<std::string> out;
  for (const std::string& call : calls) {
    if (call.rfind("text '", 0) != 0) continue;
    const std::size_t end = call.rfind("' ");
    float x = 0, y = 0;
    // The coordinates start two characters after the closing quote; a call without two readable
    // numbers is skipped.
    if (std::sscanf(call.c_str() + end + 2, "%f,%f", &x, &y) != 2) continue;
    // Only the text's origin decides, moved by one unit each way: text drawn at 10,20 is tested at
    // 11,21. Text that starts inside and runs out of the region still counts.
    if (region.contains({x + 1, y + 1})) out.push_back(call.substr(6, end - 6));
  }
  return out;
}

}  // namespace quellmark::testing

namespace quellmark::testing {

std::optional<toolkit::Rectangle> region_of(UiFixture& ui, const std::string& id) {
  toolkit::UserInterface* view = ui.harness().runtime().user_interface();
  if (view == nullptr) return std::nullopt;
  Regions regions;
  // Walks the current widget tree and collects the regions by id. The result holds for the present
  // layout, so look it up again after a change.
  view->operate(regions);
  auto found = regions.found.find(id);
  if (found == regions.found.end()) return std::nullopt;
  return found->second;
}

namespace {

// Finds the first scrollable, in the order the tree is visited, whose centre lies in the given
// area. It keeps a pointer to the widget's live state.
class FirstScrollerIn final : public toolkit::CollectingOperation {
 public:
  explicit FirstScrollerIn(toolkit::Rectangle area) : area_(area) {}
  void scrollable(toolkit::ScrollableState& state, const toolkit::WidgetId*,
                  const toolkit::Rectangle& bounds, const toolkit::Rectangle& content) override {
    if (!found && area_.contains(bounds.center())) found = PageScroller{&state, bounds, content};
  }
  void finish() override {}
  std::optional<PageScroller> found;

 private:
  toolkit::Rectangle area_;
};

}  // namespace

std::optional<PageScroller> page_scroller(UiFixture& ui) {
  // Gives nothing when there is no view or the page has no content region, so a caller must check
  // the result.
  const std::optional<toolkit::Rectangle> page = region_of(ui, "page_content");
  toolkit::UserInterface* view = ui.harness().runtime().user_interface();
  if (!page || view == nullptr) return std::nullopt;
  FirstScrollerIn first(*page);
  view->operate(first);
  return first.found;
}

void click(UiFixture& ui, const toolkit::Rectangle& region) {
  // The cursor moves first because the button events carry no position of their own.
  ui.harness().send({toolkit::CursorMoved{region.center()},
                     toolkit::ButtonPressed{toolkit::MouseButton::Left},
                     toolkit::ButtonReleased{toolkit::MouseButton::Left}});
}

std::vector<std::string> texts_in(UiFixture& ui, const std::string& id) {
  const std::optional<toolkit::Rectangle> region = region_of(ui, id);
  // An unknown id and a region without text both give an empty list.
  if (!region) return {};
  return drawn_texts_within(ui.draw(), *region);
}

}  // namespace quellmark::testing
