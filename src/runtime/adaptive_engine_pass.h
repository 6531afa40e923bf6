#pragma once

// The runner's adaptive engine step: it gathers the engine's inputs once per call (the runner's
// system CPU sample, the foreground, the By Running App process, the explicit CPU allocation
// paths), runs the evaluation, publishes its status, and leaves the restraining flag for the
// I/O, GPU and Thread Priority passes later in the same cycle, and the launch boost and
// foreground load for the managed plan. A change of the restraining flag or of the foreground
// group raises the runner's adaptive-inputs-changed flag. Restore-all runs it with the master
// switch off, which releases every claim, memory priorities included.

#include <optional>

#include "adaptive/adaptive_engine.h"
#include "features/adaptive_engine_status.h"
#include "features/feature_pass.h"

namespace quellmark {

class AdaptiveEngineFeaturePass final : public FeaturePass {
 public:
  ScheduledStep step() const override { return ScheduledStep::AdaptiveEngine; }
  bool gate(const Settings& settings) const override;
  // Without the machine's processor figures the engine cannot place anything, so it does not run.
  void run(PassCall& call) override;

  const std::optional<AdaptiveEngineOutcome>& last_outcome() const { return outcome_; }
  const AdaptiveEngineState& engine_state() const { return state_; }

 private:
  AdaptiveEngineState state_;
  // The memory step's own failure streaks: it keeps only those of its targets, which would cut
  // short the streaks of restrained processes that are not among them.
  FailureCountMap memory_failures_;
  std::optional<AdaptiveEngineOutcome> outcome_;
};

// The published block of an outcome.
AdaptiveEngineStatus adaptive_engine_status(const AdaptiveEngineOutcome& outcome);

}  // namespace quellmark
