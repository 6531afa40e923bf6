#pragma once

// What the tests of the priority defaults passes share: a clock moved by the test, entries in a
// compact text form, and the status a released pass reports.

#include <chrono>
#include <string>
#include <vector>

#include "features/action_log.h"
#include "features/priority_defaults_status.h"

namespace quellmark::testing {

class PassClock final : public Clock {
 public:
  Instant now() const override { return Instant{} + offset; }
  WallTime wall_now() const override {
    return WallTime{} + std::chrono::hours(24 * 365 * 57) + offset;
  }
  std::chrono::seconds offset{0};
};

// "result pid name: reason" ("-" for an absent pid), led by the feature's name when asked.
inline std::string describe_entry(const ActionLogEntry& entry, bool with_feature) {
  std::string text = with_feature ? std::string(action_log_feature_name(entry.feature)) + " " : "";
  return text + std::string(action_result_verb(entry.result)) + " " +
         (entry.process_id ? std::to_string(*entry.process_id) : "-") + " " + entry.process_name +
         ": " + entry.reason;
}

// The entries a log gained since the previous call.
class NewEntries {
 public:
  std::vector<ActionLogEntry> take(const ActionLog& log) {
    const std::vector<ActionLogEntry> all = action_log_entries(log);
    std::vector<ActionLogEntry> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end());
    seen_ = all.size();
    return fresh;
  }

 private:
  std::size_t seen_ = 0;
};

// The new entries in their compact form, without the feature.
inline std::vector<std::string> new_entry_texts(NewEntries& entries, const ActionLog& log) {
  std::vector<std::string> texts;
  for (const ActionLogEntry& entry : entries.take(log)) texts.push_back(describe_entry(entry, false));
  return texts;
}

inline PriorityDefaultsStatus released_status(std::string text, bool enabled) {
  PriorityDefaultsStatus status;
  status.status_text = std::move(text);
  status.enabled = enabled;
  return status;
}

}  // namespace quellmark::testing
