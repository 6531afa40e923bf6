#pragma once

// The pieces of the interface's subscription, for tests.

#include <chrono>
#include <optional>

#include "toolkit/event.h"
#include "toolkit/task.h"
#include "ui/app/app_message.h"
#include "ui/app/app_state.h"

namespace quellmark {

// 250 ms while the window shows; 5 s while it is hidden and a merge retry is pending or a wanted
// icon is missing; none while it is hidden in a working icon or no icon is wanted.
std::optional<std::chrono::milliseconds> tick_period(const AppState& state);

std::optional<AppMessage> history_button_filter(const toolkit::Event& event,
                                                toolkit::EventStatus status, toolkit::WindowId id);
std::optional<AppMessage> column_resize_event_filter(const toolkit::Event& event,
                                                     toolkit::EventStatus status,
                                                     toolkit::WindowId id);
std::optional<AppMessage> delete_key_filter(const toolkit::Event& event,
                                            toolkit::EventStatus status, toolkit::WindowId id);

}  // namespace quellmark
