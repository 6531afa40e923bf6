#pragma once

// What the App Suspension engine offers the runner's interaction steps: whether it holds any app,
// and the calls that give apps back when the user reaches for them (a window-switching shortcut,
// a click on the shell, the foreground or the window under the cursor). The runner observes; the
// engine decides, locks its registry, logs and publishes. A pass that implements this beside
// FeaturePass is found by the runner; without one the interaction steps stay off.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "features/feature_pass.h"

namespace quellmark {

class SuspensionInteraction {
 public:
  virtual ~SuspensionInteraction() = default;

  // Whether the engine or the shared suspension registry holds anything.
  virtual bool in_flight(const RunnerControls& controls) = 0;

  // Each returns true when it published a status block.
  // A window-switching shortcut: thaws the held apps among the owners of top-level windows.
  virtual bool thaw_on_user_interaction(PassCall& call,
                                        const std::vector<std::uint32_t>& window_owners) = 0;
  // A click on the shell: thaws every held app.
  virtual bool thaw_all_on_user_interaction(PassCall& call) = 0;
  // The user reached this process (foreground or under the cursor).
  virtual bool release_interactive_app_suspension(PassCall& call, std::uint32_t pid,
                                                  const std::optional<std::string>& image_path) = 0;
};

}  // namespace quellmark
