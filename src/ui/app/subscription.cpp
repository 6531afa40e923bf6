// What the interface listens to: its tick, close requests, the mouse's history buttons and, on
// the process list, the column resize and the Delete key.

#include "ui/app/app.h"
#include "ui/app/subscription_filters.h"

namespace quellmark {

using toolkit::Subscription;

namespace {

AppMessage tick_of(Instant) { return msg::Tick{}; }
AppMessage close_of(toolkit::WindowId) { return msg::CloseRequested{}; }

}  // namespace

std::optional<std::chrono::milliseconds> tick_period(const AppState& state) {
  constexpr std::chrono::milliseconds kVisible{250};
  constexpr std::chrono::milliseconds kHiddenRetry{5000};
  const bool hidden = state.hidden;
  if (state.suppressed_retry_pending) return hidden ? kHiddenRetry : kVisible;
  const bool tray_wanted = state.settings.draft().general.hide_to_tray ||
                           state.settings.persisted().general.start_minimized;
  if (!tray_wanted) return hidden ? std::nullopt : std::optional(kVisible);
  if (!state.tray_icon) return hidden ? kHiddenRetry : kVisible;
  if (!hidden) return kVisible;
  if (!state.tray_icon->added) return kHiddenRetry;
  return std::nullopt;
}

std::optional<AppMessage> history_button_filter(const toolkit::Event& event,
                                                toolkit::EventStatus status, toolkit::WindowId) {
  if (status == toolkit::EventStatus::Captured) return std::nullopt;
  const auto* pressed = std::get_if<toolkit::ButtonPressed>(&event);
  if (pressed == nullptr) return std::nullopt;
  if (pressed->button == toolkit::MouseButton::Back) return AppMessage(msg::HistoryStep{false});
  if (pressed->button == toolkit::MouseButton::Forward) return AppMessage(msg::HistoryStep{true});
  return std::nullopt;
}

std::optional<AppMessage> column_resize_event_filter(const toolkit::Event& event,
                                                     toolkit::EventStatus, toolkit::WindowId) {
  ProcessListMessage message;
  if (const auto* moved = std::get_if<toolkit::CursorMoved>(&event)) {
    message.value = ProcessListMessage::ColumnResizeDragged{moved->position.x};
  } else if (const auto* released = std::get_if<toolkit::ButtonReleased>(&event);
             released != nullptr && released->button == toolkit::MouseButton::Left) {
    message.value = ProcessListMessage::ColumnResizeEnded{};
  } else if (std::holds_alternative<toolkit::WindowFocusLost>(event)) {
    message.value = ProcessListMessage::ColumnResizeEnded{};
  } else {
    return std::nullopt;
  }
  return AppMessage(msg::ProcessList{std::move(message)});
}

std::optional<AppMessage> delete_key_filter(const toolkit::Event& event,
                                            toolkit::EventStatus status, toolkit::WindowId) {
  const auto* key = std::get_if<toolkit::KeyPressed>(&event);
  if (key == nullptr || status == toolkit::EventStatus::Captured ||
      !key->key.is(toolkit::NamedKey::Delete) || key->modifiers != toolkit::Modifiers{}) {
    return std::nullopt;
  }
  return AppMessage(msg::ProcessList{{ProcessListMessage::DeleteKeyPressed{}}});
}

SubscriptionInputs subscription_inputs(const AppState& state) {
  const bool process_list = state.current_page == Page::ProcessList;
  return SubscriptionInputs{
      tick_period(state), process_list,
      process_list && state.process_list_page.drag_state != ColumnDragState::Idle};
}

toolkit::Subscription app_subscription(const SubscriptionInputs& inputs) {
  std::vector<Subscription> parts;
  parts.reserve(5);
  if (inputs.tick_period)
    parts.push_back(Subscription::every(*inputs.tick_period).map<Instant, AppMessage>(&tick_of));
  parts.push_back(Subscription::close_requests().map<toolkit::WindowId, AppMessage>(&close_of));
  parts.push_back(Subscription::listen_with<AppMessage>(&history_button_filter));
  if (inputs.process_list) {
    if (inputs.column_drag)
      parts.push_back(Subscription::listen_with<AppMessage>(&column_resize_event_filter));
    parts.push_back(Subscription::listen_with<AppMessage>(&delete_key_filter));
  }
  return Subscription::batch(std::move(parts));
}

toolkit::Subscription app_subscription(const AppState& state) {
  return app_subscription(subscription_inputs(state));
}

}  // namespace quellmark
