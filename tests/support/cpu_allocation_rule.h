#pragma once

// Test-only: an enabled CPU allocation rule with its three tier masks.

#include <cstdint>
#include <string>
#include <utility>

#include "settings/process_feature_settings.h"

namespace quellmark::testing {

inline CpuAllocationRule cpu_allocation_rule(std::string path, std::uint64_t focus,
                                             std::uint64_t visible, std::uint64_t background) {
  CpuAllocationRule rule;
  rule.enabled = true;
  rule.executable_path = std::move(path);
  rule.focus_core_mask = focus;
  rule.visible_window_core_mask = visible;
  rule.background_core_mask = background;
  return rule;
}

}  // namespace quellmark::testing
