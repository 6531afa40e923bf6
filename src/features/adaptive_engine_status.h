#pragma once

// What the adaptive engine reports after each evaluation; the runner publishes it for the
// engine's page and side panel.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

struct AdaptiveEngineStatus {
  // Executables whose failures reached the threshold in this evaluation, sorted.
  std::vector<std::string> name_list;
  // Lower-cased names of the processes the engine restrains, sorted, without repeats.
  std::vector<std::string> name_set;
  std::string message = "Adaptive Engine disabled.";
  std::optional<std::string> error;
  // The gate's most frequent refusal of a process the engine wanted this cycle.
  std::optional<std::string> refusal;
  // A constant text shown under "adaptive_engine_process." + reason; empty shows nothing.
  std::string_view reason;
  // Processes held in the foreground and background zones, and the zones' processors.
  std::uint64_t foreground_process_count = 0;
  std::uint64_t background_process_count = 0;
  // Background processes held on the limited processors.
  std::uint64_t applied_count = 0;
  std::uint32_t foreground_cpu_count = 0;
  std::uint32_t background_cpu_count = 0;
  // The zone state, 0 off to 6 unavailable; 3 (zones in effect) also means limiting waits.
  std::uint8_t state = 0;
  std::uint64_t scanned = 0;
  std::uint64_t adjusted = 0;
  std::uint64_t skipped = 0;
  std::uint64_t restored = 0;
  std::uint8_t restraint = 0;  // 1 while restraining
  std::uint8_t recovery = 0;
  std::uint8_t focus = 0;  // 1 while a launching foreground app is favoured
  std::uint8_t zones = 0;
  std::uint8_t policy = 0;

  friend bool operator==(const AdaptiveEngineStatus&, const AdaptiveEngineStatus&) = default;
};

}  // namespace quellmark
