#include "toolkit/runtime.h"

#include <algorithm>

namespace quellmark::toolkit {

namespace {

// Busy for one call: an update or view that throws must not leave the runtime busy for good,
// which would stop every later event.
class ProcessingScope {
 public:
  explicit ProcessingScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~ProcessingScope() { flag_ = false; }
  ProcessingScope(const ProcessingScope&) = delete;
  ProcessingScope& operator=(const ProcessingScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace

Runtime::Runtime(std::unique_ptr<Application> app, WindowShell& window, TextMeasurer& text,
                 const Clock& clock, std::function<void()> wake)
    : app_(std::move(app)),
      window_(window),
      text_(text),
      clock_(clock),
      inbox_(std::make_shared<Inbox>(std::move(wake))) {}

Runtime::~Runtime() {
  // Work still running answers into a closed inbox; the interface tree goes before the state.
  inbox_->close();
  ui_.reset();
}

void Runtime::boot() {
  if (boot_task_) return;
  boot_task_.emplace(app_->boot());
  app_->attach_text_measurer(text_);
}

void Runtime::window_opened(Size size) {
  size_ = size;
  ProcessingScope busy(processing_);
  rebuild_view();
  update_subscriptions();
  if (boot_task_) spawn(std::move(*boot_task_));
  boot_task_.reset();
}

void Runtime::queue_event(Event event) { events_.push_back(std::move(event)); }

void Runtime::set_view_suspended(bool suspended) {
  if (view_suspended_ == suspended) return;
  view_suspended_ = suspended;
  // The view left behind while suspended is stale: build it once when the window shows again.
  if (!suspended) rebuild_requested_ = true;
}

void Runtime::push_output(AnyMessage message, const MessageMapper& mapper) {
  if (!message.has_value()) return;
  messages_.push_back(mapper ? (*mapper)(std::move(message)) : std::move(message));
}

void Runtime::spawn(Task task) {
  for (auto& action : task.actions()) {
    if (auto* run = std::get_if<Task::Run>(&action.kind)) {
      run->start(TaskSink(inbox_, action.mapper));
    } else if (auto* w = std::get_if<Task::WindowAction>(&action.kind)) {
      // Delivered through the inbox like any output, so never inside the current update.
      if (auto out = w->act(window_)) TaskSink(inbox_, action.mapper).emit(std::move(*out));
    } else if (auto* op = std::get_if<Task::WidgetAction>(&action.kind)) {
      operations_.push_back(op->make());
    } else {
      exit_ = true;
    }
  }
}

void Runtime::handle_event(const Event& event) {
  if (const auto* moved = std::get_if<CursorMoved>(&event)) {
    cursor_ = Cursor::available(moved->position);
  } else if (std::holds_alternative<CursorLeft>(event)) {
    cursor_ = Cursor::unavailable();
  } else if (const auto* resized = std::get_if<WindowResized>(&event)) {
    size_ = resized->size;
    if (ui_ && !view_suspended_) ui_->relayout(size_);
    view_changed_ = true;
  }

  EventStatus status = EventStatus::Ignored;
  if (ui_ && !view_suspended_) {
    std::vector<AnyMessage> published;
    Event one[] = {event};
    UpdateOutcome outcome = ui_->update(one, cursor_, clock_.now(), published);
    status = outcome.statuses.front();
    redraw_ = redraw_.sooner(outcome.redraw);
    rebuild_requested_ = rebuild_requested_ || outcome.outdated;
    input_method_ = outcome.input_method;
    for (auto& m : published)
      messages_.push_back(std::move(m));
  }

  const WindowId id = window_.main_window();
  for (auto& [identity, active] : subscriptions_) {
    const auto& r = active.recipe;
    if (r.kind == Subscription::Recipe::Kind::Events) {
      if (auto m = r.filter(event, status, id)) push_output(std::move(*m), r.mapper);
    } else if (r.kind == Subscription::Recipe::Kind::CloseRequests &&
               std::holds_alternative<CloseRequested>(event)) {
      push_output(AnyMessage(id), r.mapper);
    }
  }
}

void Runtime::process() {
  if (processing_ || !ui_) return;
  ProcessingScope busy(processing_);
  // The timers are looked at once a call: the ticks sent move each past the instant read, and
  // what comes due while the call runs is the next deadline, for the host to call again then.
  bool timers_looked_at = false;
  for (;;) {
    // Input first: it was queued before anything the last updates started could answer.
    while (!events_.empty()) {
      Event e = std::move(events_.front());
      events_.pop_front();
      handle_event(e);
    }
    // Left over only when a drain or a mapper threw: what it had not handed on is dropped.
    taken_.clear();
    if (inbox_->take_all(taken_)) {
      for (auto& d : taken_) {
        if (d.drain) {
          drained_.clear();
          d.drain(drained_);
          for (auto& m : drained_)
            push_output(std::move(m), d.mapper);
          drained_.clear();
        } else {
          push_output(std::move(d.message), d.mapper);
        }
      }
      taken_.clear();
    }

    if (next_timer_ && !timers_looked_at) {
      timers_looked_at = true;
      const Instant now = clock_.now();
      if (*next_timer_ <= now) run_due_timers(now);
    }

    if (messages_.empty() && !rebuild_requested_) break;
    bool rebuild = rebuild_requested_;
    // One message at a time: whatever an update starts answers later, through the inbox.
    while (!messages_.empty()) {
      AnyMessage m = std::move(messages_.front());
      messages_.pop_front();
      spawn(app_->update(std::move(m)));
      rebuild = rebuild || !app_->view_unchanged();
    }
    rebuild_requested_ = false;
    if (rebuild && !view_suspended_) rebuild_view();
    // Updates that changed nothing leave the subscription as it was asked for last.
    if (rebuild) update_subscriptions();
  }
}

void Runtime::run_due_timers(Instant now) {
  std::optional<Instant> next;
  for (auto& [identity, active] : subscriptions_) {
    if (active.recipe.kind != Subscription::Recipe::Kind::Every) continue;
    if (active.next_due <= now) {
      push_output(AnyMessage(now), active.recipe.mapper);
      active.next_due += active.recipe.period;
      if (active.next_due <= now) active.next_due = now + active.recipe.period;  // missed ticks
    }
    if (!next || active.next_due < *next) next = active.next_due;
  }
  next_timer_ = next;
}

void Runtime::note_next_timer() {
  next_timer_.reset();
  for (const auto& [identity, active] : subscriptions_) {
    if (active.recipe.kind != Subscription::Recipe::Kind::Every) continue;
    if (!next_timer_ || active.next_due < *next_timer_) next_timer_ = active.next_due;
  }
}

void Runtime::rebuild_view() {
  Tree cache = ui_ ? std::move(*ui_).into_cache() : Tree();
  ui_.reset();
  ui_.emplace(app_->view(), size_, std::move(cache), text_);
  for (auto& op : operations_)
    ui_->operate(*op);
  operations_.clear();
  view_changed_ = true;
}

void Runtime::update_subscriptions() {
  // Built from what it was built from last time, it would be the same: the timers keep their
  // schedule and nothing is built or copied.
  if (subscribed_ && !app_->subscription_changed()) return;
  subscribed_ = true;
  std::vector<Subscription::Recipe> wanted = app_->subscription().take_recipes();
  const Instant now = clock_.now();
  // A handful of recipes: a list beats a hashed set, and its storage is kept between calls.
  wanted_ids_.clear();
  for (auto& r : wanted) {
    if (std::find(wanted_ids_.begin(), wanted_ids_.end(), r.identity) != wanted_ids_.end())
      continue;
    wanted_ids_.push_back(r.identity);
    auto it = subscriptions_.find(r.identity);
    if (it != subscriptions_.end()) {
      it->second.recipe = std::move(r);  // same identity: keeps its schedule
    } else {
      const std::uint64_t identity = r.identity;
      const Instant due = now + r.period;
      subscriptions_.emplace(identity, ActiveRecipe{std::move(r), due});
    }
  }
  for (auto it = subscriptions_.begin(); it != subscriptions_.end();) {
    const bool kept =
        std::find(wanted_ids_.begin(), wanted_ids_.end(), it->first) != wanted_ids_.end();
    it = kept ? std::next(it) : subscriptions_.erase(it);
  }
  note_next_timer();
}

bool Runtime::needs_frame() const {
  if (!ui_ || view_suspended_) return false;
  if (view_changed_ || redraw_.is_next_frame()) return true;
  auto at = redraw_.instant();
  return at && *at <= clock_.now();
}

std::vector<Rectangle> Runtime::advance_frame() {
  if (!ui_ || view_suspended_) return {};
  ++frames_advanced_;
  const Instant now = clock_.now();
  // This frame answers every request so far; widgets that still animate ask again.
  redraw_ = RedrawRequest::none();
  view_changed_ = false;
  ProcessingScope busy(processing_);
  std::vector<AnyMessage> published;
  Event redraw[] = {RedrawRequested{now}};
  UpdateOutcome outcome = ui_->update(redraw, cursor_, now, published);
  redraw_ = outcome.redraw;
  input_method_ = outcome.input_method;
  rebuild_requested_ = rebuild_requested_ || outcome.outdated;
  for (auto& m : published)
    messages_.push_back(std::move(m));
  DisplayList next(size_);
  next.reserve(shown_.items().size(), shown_.kept_runs().size());
  {
    ThemeScope theme(app_->theme());
    mouse_cursor_ = ui_->draw(next, cursor_);
  }
  std::vector<Rectangle> changed = changed_areas(shown_, next);
  shown_ = std::move(next);
  return changed;
}

void Runtime::frame(Renderer& renderer) {
  advance_frame();
  if (!ui_ || view_suspended_) return;
  ThemeScope theme(app_->theme());
  ui_->draw(renderer, cursor_);
}

std::optional<Instant> Runtime::next_deadline() const {
  std::optional<Instant> earliest = redraw_.instant();
  if (next_timer_ && (!earliest || *next_timer_ < *earliest)) earliest = next_timer_;
  return earliest;
}

}  // namespace quellmark::toolkit
