/*
 * Counts the processes refused in one cycle, picks the reason to report and logs the refusals that
 * were not already logged. A cycle runs begin, then refuse for the rows turned away, then
 * report_gate_refusals, which takes the count and the reason and has log_new write the lines.
 * begin clears the counts and the entries, while the set of logged claim keys carries over to the
 * next cycle. The free functions at the end look up which refusal an executable got.
 */
#include "features/gate_refusals.h"

#include "observation/process_lists.h"

namespace quellmark {

namespace {

constexpr std::array<std::string_view, 4> kReasons = {
    kBuiltInProcessRefusal, kCriticalProcessRefusal, kProtectedProcessRefusal,
    kDeniedProcessRefusal};

// Index for index with kReasons: a reason added or moved there needs the same change here.
constexpr std::array<std::string_view, 4> kReasonKeys = {
    "common.refusal_built_in", "common.refusal_critical", "common.refusal_protected",
    "common.refusal_denied"};

std::optional<std::size_t> known_reason(std::string_view reason) {
  for (std::size_t i = 0; i < kReasons.size(); ++i)
    if (kReasons[i] == reason) return i;
  return std::nullopt;
}

// A text that is not in kReasons takes the last index, 3, and so counts as kDeniedProcessRefusal.
std::size_t reason_index(std::string_view reason) {
  return known_reason(reason).value_or(kReasons.size() - 1);
}

}  // namespace

void GateRefusals::begin() {
  counts_.fill(0);
  cycle_.clear();
}

void GateRefusals::refuse(const ProcessSnapshotEntry& row, std::string_view image_path,
                          std::string_view reason) {
  const std::size_t index = reason_index(reason);
  ++counts_[index];
  ProcessClaimKey key;
  key.path_key = process_path_key(image_path);
  // Without a creation time the key holds 0, so two such rows with the same id and path share one
  // key.
  key.creation_time = row.creation_time.has_value() ? *row.creation_time : 0;
  key.process_id = row.pid;
  // The entry's reason is a view, so it takes the constant's text: the caller's may be gone when
  // the entry is read.
  cycle_.push_back({std::move(key), row.name, std::string(image_path), kReasons[index]});
}

std::uint64_t GateRefusals::count() const {
  std::uint64_t total = 0;
  for (std::uint64_t count : counts_) total += count;
  return total;
}

std::optional<std::string> GateRefusals::most_frequent() const {
  std::size_t best = 0;
  // Only a larger count replaces the best: counts of 2, 5, 5, 0 give index 1.
  for (std::size_t i = 1; i < counts_.size(); ++i)
    if (counts_[i] > counts_[best]) best = i;
  if (counts_[best] == 0) return std::nullopt;
  return std::string(kReasons[best]);
}

std::vector<RefusedExecutable> GateRefusals::refused_executables() const {
  std::vector<RefusedExecutable> refused;
  std::set<std::string_view> seen;
  for (const Refused& entry : cycle_) {
    if (seen.insert(entry.key.path_key.view()).second)
      refused.push_back({entry.executable_path, std::string(entry.reason)});
  }
  return refused;
}

void GateRefusals::log_new(ActionLog& log, ActionLogFeature feature) {
  std::set<ProcessClaimKey> refused_now;
  for (Refused& refused : cycle_) {
    if (!logged_.contains(refused.key)) {
      record_action_for_pid(log, feature, refused.key.process_id, refused.name,
                            ActionResult::Skip, refused.reason);
    }
    refused_now.insert(refused.key);
  }
  logged_ = std::move(refused_now);
}

void report_gate_refusals(GateRefusals& refusals, ActionLog& log, ActionLogFeature feature,
                          std::uint64_t& skipped, std::optional<std::string>& reason) {
  skipped += refusals.count();
  reason = refusals.most_frequent();
  refusals.log_new(log, feature);
}

std::string_view gate_refusal_key(std::string_view reason) {
  const auto index = known_reason(reason);
  return index ? kReasonKeys[*index] : reason;
}

std::optional<std::string_view> refusal_of_executable(std::span<const RefusedExecutable> refused,
                                                      std::string_view executable_path) {
  // Keys are compared, not the spellings given, and the first match wins. The result views the
  // entry's own string, so it must not outlive that entry.
  const SharedText key = process_path_key(executable_path);
  for (const RefusedExecutable& entry : refused)
    if (process_path_key(entry.executable_path) == key) return entry.reason;
  return std::nullopt;
}

std::optional<std::string_view> refusal_key_of_executable(
    std::span<const RefusedExecutable> refused, std::string_view executable_path) {
  const auto reason = refusal_of_executable(refused, executable_path);
  if (!reason) return std::nullopt;
  return gate_refusal_key(*reason);
}

}  // namespace quellmark
