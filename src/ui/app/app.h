#pragma once

// The interface application: its boot, its one update over AppMessage, its subscription and its
// view, and the entry that runs it in a window.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/runtime.h"
#include "toolkit/subscription.h"
#include "ui/app/app_message.h"
#include "ui/app/app_state.h"

namespace quellmark {

// The top-level update: the exit filter, then the message's handling.
toolkit::Task app_update(AppState& state, AppMessage message);

// All of the state the subscription reads: it is built again only when these change.
struct SubscriptionInputs {
  std::optional<std::chrono::milliseconds> tick_period;
  bool process_list = false;
  bool column_drag = false;
  friend bool operator==(const SubscriptionInputs&, const SubscriptionInputs&) = default;
};
SubscriptionInputs subscription_inputs(const AppState& state);

// The periodic tick (250 ms while the window shows, 5 s or none while hidden), close requests,
// the mouse's history buttons, and the process list's column resize and Delete key.
toolkit::Subscription app_subscription(const SubscriptionInputs& inputs);
toolkit::Subscription app_subscription(const AppState& state);

// The window's content with the exit prompt, the status dialog or the menu's press layer on top.
toolkit::Element root_view(const AppState& state);

// Builds the state from the context (taken once; a second boot ends the process) and the boot
// task: the window id query and the wake stream.
std::pair<AppState, toolkit::Task> boot_application(BootContext context, UiServices& services);

// Whether the window opens hidden (started minimised) for the settings read at start.
bool opens_hidden(const Settings& settings);
// The text locale (for font fallback) of an interface locale such as "zh-TW".
std::string text_locale(std::string_view interface_locale);

// The application object a window host runs; the state's teardown runs when it goes.
std::unique_ptr<toolkit::Application> make_application(BootContext context, UiServices& services);

}  // namespace quellmark
