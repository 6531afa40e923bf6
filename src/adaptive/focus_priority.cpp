/*
 * Gives the processes of the foreground app a priority class and takes it back when the app
 * changes. A call first checks the foreground process against the candidates, then compares it
 * with the identity the caller keeps between calls, which holds the start of the stability delay.
 * Until the delay is over, all focus claims are released; after it, claims of processes outside
 * the candidate list are released before the present candidates are submitted. Results feed the
 * shared failure map, the log and the returned outcome.
 */
#include "adaptive/focus_priority.h"

#include <algorithm>

#include "adaptive/engine_support.h"
#include "core/text.h"
#include "observation/process_path.h"

namespace quellmark {

namespace {

constexpr ControlOwner kFocusOwner = ControlOwner::AdaptiveEngineProcessFocusPriority;
constexpr std::string_view kFocusLabel = "focus process priority";

// Windows reuses process ids, so the pid alone can't prove that this is still the same app; the
// creation time, name and path must agree as well.
bool identity_matches(platform::PathResolver& paths, const FocusIdentity& identity,
                      std::string_view name, const FocusCandidate& found) {
  return identity.pid == found.pid && ascii_iequals(trim_ascii(identity.foreground_name), name) &&
         identity.creation_time == found.creation_time &&
         process_paths_match(paths, identity.executable_path, found.executable_path);
}

// A start that isn't before now gives 0, since a negative difference would turn into a huge
// unsigned number and end the delay at once.
std::uint64_t elapsed_ms(Instant since, Instant now) {
  if (since >= now) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count());
}

}  // namespace

std::string_view priority_class_label(PriorityClassIndex index) {
  switch (index) {
    case PriorityClassIndex::Idle:
      return "Idle";
    case PriorityClassIndex::BelowNormal:
      return "Below Normal";
    case PriorityClassIndex::Normal:
      return "Normal";
    case PriorityClassIndex::AboveNormal:
      return "Above Normal";
    case PriorityClassIndex::High:
      return "High";
    case PriorityClassIndex::Realtime:
      return "Realtime";
  }
  return "Normal";
}

std::optional<FailureSummary> release_focus_process_priority(FocusServices& services,
                                                             std::optional<FocusIdentity>& identity,
                                                             FailureCountMap& failures,
                                                             bool forget_identity,
                                                             std::string_view reason) {
  // Forgetting the identity makes the next sighting start a new delay; keeping it lets the running
  // delay go on. This happens even when there is no claim to release.
  if (forget_identity) identity.reset();
  // The empty keep set means that no claim of this owner is spared.
  const ClaimReleaseReport report = release_priority_claims_of_owner(
      services.control, services.priority, kFocusOwner, {}, services.clock.now());
  if (report.released == 0 && report.failures.empty()) return std::nullopt;
  FailureSummary summary;
  record_restore_batch(failures, report, services.log, reason, kFocusLabel, summary);
  return summary;
}

FocusPriorityOutcome apply_focus_process_priority(FocusServices& services,
                                                  std::optional<FocusIdentity>& identity,
                                                  FailureCountMap& failures,
                                                  const FocusPriorityRequest& request,
                                                  bool allow_cross_session) {
  FocusPriorityOutcome outcome;
  const std::string name(trim_ascii(request.foreground_name.value_or("")));
  // Stores the release's failures in the outcome and returns it, so each early exit gives up the
  // claims and reports in one statement.
  auto release = [&](bool forget, std::string_view reason) {
    outcome.failures = release_focus_process_priority(services, identity, failures, forget, reason);
    return outcome;
  };
  if (request.candidates.empty() || name.empty())
    return release(true, "foreground process is not eligible");
  // The foreground process must itself be a candidate, because its entry supplies the path and
  // creation time that the identity is built from.
  const auto found =
      std::find_if(request.candidates.begin(), request.candidates.end(),
                   [&](const FocusCandidate& c) { return c.pid == request.foreground_pid; });
  if (found == request.candidates.end())
    return release(true, "foreground process identity unavailable");

  const Instant now = services.clock.now();
  const FocusIdentity present{name, found->executable_path, now, found->creation_time, found->pid};
  // A launching app passes without waiting: its identity is stored and control goes on to the
  // claims below.
  if (process_started_recently(services.control.processes, request.foreground_pid,
                               services.clock.wall_now())) {
    identity = present;
  } else if (identity && identity_matches(services.control.paths, *identity, name, *found)) {
    // With a delay of 750 ms, 749 ms still releases and 750 ms goes on. The identity is kept, so
    // the next call measures from the same first sighting.
    if (elapsed_ms(identity->first_seen, now) < request.stability_delay_ms)
      return release(false, "foreground app changed before stability delay");
  } else {
    // A first sighting outside the launch window starts the delay and claims nothing, so even a
    // delay of 0 needs a second call.
    identity = present;
    return release(false, "foreground app changed before stability delay");
  }

  // Keys are built from the same four fields as the claims submitted below. Claims of present
  // candidates therefore survive the release, and their class isn't restored just to be set again.
  std::set<ProcessClaimKey> keep;
  for (const FocusCandidate& c : request.candidates)
    keep.insert(process_claim_key({c.name, c.executable_path, c.creation_time, c.pid}));
  const ClaimReleaseReport released =
      release_priority_claims_of_owner(services.control, services.priority, kFocusOwner, keep, now);
  if (released.released != 0 || !released.failures.empty()) {
    // The summary is created even when everything was released without failure; its count is then
    // 0, so an engaged optional doesn't by itself mean a failure.
    outcome.failures.emplace();
    record_restore_batch(failures, released, services.log, "foreground focus changed", kFocusLabel,
                         *outcome.failures);
  }

  std::set<std::string> suppressed;
  FailureSummary summary;
  for (const FocusCandidate& c : request.candidates) {
    if (check_adaptive_engine_suppression(failures, suppressed, c.pid, c.name, c.executable_path,
                                          services.log)) {
      ++outcome.skipped;
      continue;
    }
    const PriorityClassRequest claim{{c.name, c.executable_path, c.creation_time, c.pid},
                                     request.priority_class,
                                     request.bound_mode,
                                     kFocusOwner};
    const auto result = submit_automatic_priority_claim(services.control, services.priority, claim,
                                                        allow_cross_session);
    if (result) {
      // NotNeeded clears the executable's failures too, since the request was answered without an
      // error.
      clear_process_failures(failures, c.executable_path);
      if (*result == ApplyOutcome::Applied) {
        record_action_for_pid(services.log, kAdaptiveFeature, c.pid, c.name, ActionResult::Apply,
                              "Set focus process priority to " +
                                  std::string(priority_class_label(request.priority_class)) + ".");
      } else if (*result == ApplyOutcome::NotNeeded) {
        ++outcome.skipped;
      }
      continue;
    }
    const ControlError& error = result.error();
    // Counted as skipped in advance, which holds for exited processes and denied access. Other
    // errors take the count back further down and go to the summary, so a process isn't both
    // skipped and failed.
    ++outcome.skipped;
    if (error.exited()) continue;
    // Denied access is logged as Skip and left out of the failure summary.
    if (error.kind == ControlError::Kind::AccessDenied) {
      track_process_name(failures, c.executable_path);
      record_action_for_pid(services.log, kAdaptiveFeature, c.pid, c.name, ActionResult::Skip,
                            error.text());
      continue;
    }
    --outcome.skipped;
    record_control_failure(failures, c.executable_path, error);
    record_adaptive_engine_failure(summary, "Set Focus Process Priority", c.pid, c.name,
                                   error.text(), services.log);
  }
  if (summary.count != 0) {
    if (!outcome.failures) outcome.failures.emplace();
    // Merging keeps an existing first message, so a failed restore from the release step is
    // reported ahead of a failed apply.
    merge_failure_summary(*outcome.failures, summary);
  }
  outcome.newly_suppressed.assign(suppressed.begin(), suppressed.end());
  return outcome;
}

}  // namespace quellmark
