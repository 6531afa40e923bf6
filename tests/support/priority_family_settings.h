#pragma once

// The I/O, GPU, memory and thread priority defaults and Background Efficiency all on for every
// process in the background: I/O very low, GPU idle, memory low, threads lowest, never preserved.

#include "settings/settings.h"

namespace quellmark::testing {

inline void turn_priority_family_on(Settings& settings) {
  settings.io_priority.enabled = true;
  settings.io_priority.foreground_detection_enabled = false;
  settings.io_priority.background_priority = IoPriorityLevel::VeryLow;
  settings.io_priority.preserve_background_priority = false;
  settings.gpu_priority.enabled = true;
  settings.gpu_priority.foreground_detection_enabled = false;
  settings.gpu_priority.background_priority = PriorityClass::Idle;
  settings.gpu_priority.preserve_background_priority = false;
  settings.memory_priority.enabled = true;
  settings.memory_priority.foreground_detection_enabled = false;
  settings.memory_priority.background_priority = MemoryPriorityLevel::Low;
  settings.memory_priority.preserve_background_priority = false;
  settings.thread_priority.enabled = true;
  settings.thread_priority.foreground_detection_enabled = false;
  settings.thread_priority.background_priority = ThreadPriorityLevel::Lowest;
  settings.thread_priority.preserve_background_priority = false;
  settings.background_efficiency.enabled = true;
  settings.background_efficiency.foreground_detection_enabled = false;
}

}  // namespace quellmark::testing
