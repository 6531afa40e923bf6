#pragma once

// The processes a pass wanted and the gate refused: counted by reason for the page's status,
// and written to the action log once for each instance while it stays refused, so a refusal
// that repeats every cycle does not flood the log.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "control/process_target.h"
#include "features/action_log.h"
#include "observation/process_snapshot.h"

namespace quellmark {

struct RefusedExecutable {
  std::string executable_path;
  std::string reason;

  friend bool operator==(const RefusedExecutable&, const RefusedExecutable&) = default;
};

class GateRefusals {
 public:
  // A new cycle: its counts start at zero.
  void begin();
  // `reason` is one of the gate's texts.
  void refuse(const ProcessSnapshotEntry& row, std::string_view image_path,
              std::string_view reason);

  std::uint64_t count() const;
  // The reason refused most often this cycle (the gate's earlier check on a tie); none without
  // a refusal.
  std::optional<std::string> most_frequent() const;
  // The executables refused this cycle, each once with the reason of its first instance.
  std::vector<RefusedExecutable> refused_executables() const;

  // A Skip line for each instance refused for the first time; instances no longer refused are
  // forgotten, so one that comes back is told again.
  void log_new(ActionLog& log, ActionLogFeature feature);

 private:
  struct Refused {
    ProcessClaimKey key;
    std::string name;
    std::string executable_path;
    std::string_view reason;
  };
  std::array<std::uint64_t, 4> counts_{};
  std::vector<Refused> cycle_;
  std::set<ProcessClaimKey> logged_;
};

// The refusals of the cycle added to the skipped count, the most frequent reason kept, the new
// ones logged.
void report_gate_refusals(GateRefusals& refusals, ActionLog& log, ActionLogFeature feature,
                          std::uint64_t& skipped, std::optional<std::string>& reason);

// The string-table key that tells one of the gate's texts; any other text is its own key.
std::string_view gate_refusal_key(std::string_view reason);

// The reason an executable was refused for, when it is among them.
std::optional<std::string_view> refusal_of_executable(std::span<const RefusedExecutable> refused,
                                                      std::string_view executable_path);

// The string-table key of the reason an executable was refused for; none when it was not, so a
// rule row shows its own state.
std::optional<std::string_view> refusal_key_of_executable(
    std::span<const RefusedExecutable> refused, std::string_view executable_path);

}  // namespace quellmark
