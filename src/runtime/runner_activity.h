#pragma once

// The runner steps that turn what the user does into work for the cycle: the game-controller
// poll that feeds By Activity, the thaw when a window-switching shortcut or a shell click arrives
// while App Suspension holds apps, and the interaction check that gives an app back when the user
// reaches it.

#include <chrono>

#include "features/suspension_interaction.h"
#include "runtime/runner.h"

namespace quellmark {

inline constexpr std::chrono::milliseconds kControllerPollPeriod{250};
inline constexpr std::chrono::milliseconds kPolledThawInterval{750};

// The App Suspension engine's interaction calls, when its pass offers them.
SuspensionInteraction* find_suspension_interaction(RunnerState& state);

// Step 21 with the cycle's first clock reading: polls at most every 250 ms while By Activity would
// use controller input, and clears both controller instants while it would not. Returns whether
// the step is wanted; a controller with input makes the power plan decision due at `t1`.
bool run_controller_poll(RunnerState& state, const Settings& in_force,
                         platform::GameControllers* controllers, Instant t1);

// After a taken shortcut or mouse-press flag, while App Suspension holds anything: a shortcut
// thaws the held owners of top-level windows, a press over the shell thaws everything.
void thaw_on_interaction(SuspensionInteraction* engine, const PendingFlags& flags, PassCall& call,
                         ActivityServices* activity);

// Step 3: a mouse button held over the shell (at most one thaw per 750 ms), then the foreground
// process, then the process of the root window under the cursor; the first call that publishes
// ends the step.
void run_interaction_check(RunnerState& state, SuspensionInteraction& engine, PassCall& call,
                           ActivityServices& activity, const ObservationProviders& providers,
                           const Clock& clock);

}  // namespace quellmark
