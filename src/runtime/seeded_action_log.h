#pragma once

// For the memory bench's own build only (QUELLMARK_SEEDED_ACTION_LOG entries): the log as full as
// a busy machine leaves it, one entry of every feature and of the results that are kept in turn.
// Under Wine nothing acts, so the log would stay nearly empty.

#include <cstdint>
#include <string>

#include "features/action_log.h"

namespace quellmark {

inline void seed_action_log(ActionLog& log, int entries) {
  for (int i = 0; i < entries; ++i) {
    const auto feature = static_cast<ActionLogFeature>(i % (kActionLogFeatureCount - 1));
    const auto result = static_cast<ActionResult>(i % 4 == 2 ? 0 : i % 4);
    record_action(log, feature, static_cast<std::uint32_t>(1000 + i),
                  "process" + std::to_string(i % 40) + ".exe", result,
                  "Reason number " + std::to_string(i % 9));
  }
}

}  // namespace quellmark
