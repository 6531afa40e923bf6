/*
 * Supplies the adaptive engine's shared bookkeeping and process tests. Failures go two ways: into
 * a per-executable map, which the suppression check reads before another attempt, and into a
 * summary with a count and a first message. The process tests read names, sessions and creation
 * times, and treat an unreadable value as a no. Restraint candidates are scored first, then sorted
 * and cut to the allowed number.
 */
#include "adaptive/engine_support.h"

#include <algorithm>

#include "core/text.h"
#include "observation/process_lists.h"
#include "observation/process_snapshot.h"

namespace quellmark {

void record_adaptive_engine_failure(FailureSummary& summary, std::string_view action,
                                    std::uint32_t pid, std::string_view name,
                                    std::string_view error, ActionLog& log) {
  record_priority_failure(summary, kAdaptiveFeature, action, pid, name.empty() ? "process" : name,
                          error, log);
}

void merge_failure_summary(FailureSummary& into, const FailureSummary& from) {
  // The sum stops at UINT64_MAX instead of wrapping; comparing with the remaining room avoids
  // computing an overflowing sum.
  into.count = from.count > UINT64_MAX - into.count ? UINT64_MAX : into.count + from.count;
  if (!into.first_message) into.first_message = from.first_message;
}

void record_restore_batch(FailureCountMap& failures, const ClaimReleaseReport& report,
                          ActionLog& log, std::string_view reason, std::string_view label,
                          FailureSummary& summary) {
  // A batch that gave nothing back writes no Restore line, yet its failures are still recorded
  // below.
  if (report.released != 0) {
    record_action_without_pid(log, kAdaptiveFeature, "", ActionResult::Restore,
                              "Restored " + std::string(label) + " for " +
                                  format_process_count(report.released) + ": " +
                                  std::string(reason) + ".");
  }
  for (const ClaimFailure& failure : report.failures) {
    // The failure is counted under the executable's path, the same key
    // check_adaptive_engine_suppression looks up, so failed restores also count towards stopping
    // retries.
    record_control_failure(failures, failure.executable_path, failure.error);
    record_adaptive_engine_failure(summary, "Restore " + failure.label, failure.process_id,
                                   failure.process_name, failure.error.text(), log);
  }
}

bool check_adaptive_engine_suppression(FailureCountMap& failures,
                                       std::set<std::string>& newly_suppressed, std::uint32_t pid,
                                       std::string_view name, std::string_view executable_path,
                                       ActionLog& log) {
  const FailureSuppressionCheck check = check_failure_suppressed(failures, executable_path);
  // Later calls for an executable already suppressed still return true but write nothing, which
  // keeps the log to one Skip entry instead of one per evaluation.
  if (check.suppressed && check.first_time) {
    newly_suppressed.insert(std::string(executable_path));
    record_action_for_pid(
        log, kAdaptiveFeature, pid, std::string(trim_ascii(name)), ActionResult::Skip,
        "Stopped retrying Adaptive Engine after " +
            std::to_string(failure_suppression_threshold()) + " failed attempts.");
  }
  return check.suppressed;
}

std::string background_limits_message(std::uint64_t count) {
  if (count == 1) return "Background limits updated for 1 process.";
  return "Background limits updated for " + std::to_string(count) + " processes.";
}

bool is_default_excluded_process(std::string_view name) {
  const std::string_view trimmed = trim_ascii(name);
  return std::any_of(DEFAULT_EXCLUDED_PROCESSES.begin(), DEFAULT_EXCLUDED_PROCESSES.end(),
                     [&](std::string_view excluded) { return ascii_iequals(excluded, trimmed); });
}

bool is_adaptive_candidate(platform::Processes& processes, std::uint32_t pid, std::string_view name,
                           std::uint32_t own_pid, std::uint32_t own_session) {
  if (pid == 0 || pid == own_pid) return false;
  if (trim_ascii(name).empty() || is_default_excluded_process(name)) return false;
  // The session is read last, after the tests that need no system call. A process whose session
  // can't be read is no candidate.
  const auto session = processes.session_id(pid);
  return session && *session == own_session;
}

// FILETIME counts 100 ns ticks from 1601 and the wall clock counts from 1970, so the distance
// between the two is added: one second after 1970 gives 10000000 + 116444736000000000. Times
// before 1601 would be negative and become 0.
std::uint64_t filetime_of(WallTime time) {
  constexpr std::int64_t kEpochDifference = 116444736000000000;
  const auto ticks =
      std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>>(
          time.time_since_epoch())
          .count();
  return ticks + kEpochDifference < 0 ? 0 : static_cast<std::uint64_t>(ticks + kEpochDifference);
}

bool process_started_recently(platform::Processes& processes, std::uint32_t pid, WallTime now) {
  auto handle = processes.open_process(pid, platform::process_access::kQueryLimitedInformation);
  // A process that can't be opened or timed counts as not launching, so the focus step falls back
  // to its stability delay.
  if (!handle) return false;
  const auto times = processes.times(**handle);
  if (!times) return false;
  // In nanoseconds, so a process 8 s and 1 ns old no longer counts.
  const auto since_epoch =
      std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  // This value is above the signed 64-bit maximum, so the sum has to be done in unsigned
  // arithmetic.
  constexpr std::uint64_t kEpochDifferenceNs = 11644473600ull * 1'000'000'000ull;
  const std::uint64_t present =
      since_epoch < 0 ? 0 : static_cast<std::uint64_t>(since_epoch) + kEpochDifferenceNs;
  // Ticks become nanoseconds by a factor of 100; a creation time too large for that is held at the
  // maximum instead of wrapping to a small value.
  const std::uint64_t created =
      times->creation > UINT64_MAX / 100 ? UINT64_MAX : times->creation * 100;
  // A creation time later than now, as after the clock was set back, gives age 0 rather than a
  // huge unsigned difference, and so counts as recent.
  const std::uint64_t age = present > created ? present - created : 0;
  return age <= static_cast<std::uint64_t>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(kLaunchWindow).count());
}

RestraintCandidate make_restraint_candidate(std::string name, std::uint32_t pid,
                                            std::optional<std::uint16_t> load_tenths, bool applied,
                                            bool limit, bool background) {
  // A restrained process at 120 tenths scores 170: it stays ahead of an unrestrained one at 165
  // and gives way to one at 171.
  const std::uint32_t score = load_tenths.value_or(0) + (applied ? 50u : 0u);
  return {std::move(name), pid, score, limit, background};
}

std::vector<RestraintCandidate> select_restraint_candidates(
    std::vector<RestraintCandidate> candidates, std::uint8_t maximum) {
  std::sort(candidates.begin(), candidates.end(),
            [](const RestraintCandidate& a, const RestraintCandidate& b) {
              if (a.score != b.score) return a.score > b.score;
              // std::sort doesn't keep the order of equal elements, so the pid decides ties and
              // the same input gives the same selection.
              return a.pid < b.pid;
            });
  // A maximum of 0 still keeps one candidate; an empty list stays empty.
  const std::size_t keep = std::max<std::size_t>(1, maximum);
  if (candidates.size() > keep) candidates.resize(keep);
  return candidates;
}

}  // namespace quellmark
