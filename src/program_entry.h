#pragma once

// The program's start-up and exit sequence, independent of Win32 so it can run against a fake
// platform.

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace quellmark {

inline constexpr std::string_view kElevatedRelaunchSwitch = "--quellmark-elevated-relaunch";
inline constexpr std::string_view kRecoveryWatchdogSwitch = "--quellmark-recovery-watchdog";
inline constexpr std::string_view kSingleInstanceMutexName = "Local\\Quellmark.SingleInstance";
inline constexpr std::string_view kRestoreEventName = "Local\\Quellmark.RestoreWindow";
inline constexpr std::string_view kExitCompletedMessage = "Application exit completed.";

// True when the first argument after the program path is exactly `switch_text`.
bool first_argument_is(const std::vector<std::string>& arguments, std::string_view switch_text);

// Runs the program for the given command line (program path first). Every path returns 0.
int run_program_entry(const std::vector<std::string>& arguments, platform::Platform& platform);

}  // namespace quellmark
