#pragma once

// What the window says about crash protection: that the recovery watchdog ended and whether a
// new one took over, and what the "Crash protection is off" line means. These are notices with
// titles of their own, not errors.

#include <string>
#include <string_view>

#include "recovery/crash_recovery_message.h"

namespace quellmark {

struct AppState;

std::string watchdog_loss_status(const WatchdogLossNotice& loss);
// The notice's title: restored when a new watchdog took over, "Crash protection is off" when not.
std::string_view watchdog_loss_title_key(const WatchdogLossNotice& loss);

// Whether the status shows a crash-protection notice now.
bool showing_crash_protection_notice(const AppState& state);
// Shows the text under its title when the status shows nothing or an earlier crash-protection
// notice (a later state of crash protection replaces an earlier one); another message stays.
// True when shown.
bool show_crash_protection_notice(AppState& state, std::string title_key, std::string text);
// The status dialog's title key: the notice's while its text shows, "common.error" otherwise.
std::string status_title_key(const AppState& state);

}  // namespace quellmark
