#include "features/running_app_match.h"

#include <vector>

#include "core/text.h"
#include "core/windows_path.h"
#include "features/candidate_filters.h"
#include "observation/process_lookup.h"
#include "observation/process_path.h"
#include "recovery/power_plans.h"

namespace quellmark {

namespace {

bool same_match(const RunningAppMatch& a, const RunningAppMatch& b) {
  return a.rule_index == b.rule_index && a.label == b.label && a.pid == b.pid &&
         names_equal_trimmed(a.process_name, b.process_name) &&
         power_plan_texts_equal(a.power_plan_guid, b.power_plan_guid);
}

std::optional<RunningAppMatch> find_match(
    ControlContext& context, const ByRunningAppSettings& section,
    const std::vector<const ProcessSnapshotEntry*>& candidates) {
  for (std::size_t index = 0; index < section.rules.size(); ++index) {
    const ByRunningAppRule& rule = section.rules[index];
    const std::string_view path = trim_unicode_white_space(rule.executable_path);
    if (!rule.enabled || path.empty() || !rule.power_plan_guid) continue;
    auto file_name = last_path_component(path);
    if (!file_name || !is_valid_utf8(*file_name)) continue;
    for (const ProcessSnapshotEntry* row : candidates) {
      // The name test spares the path read for every process but the rule's own executable.
      if (!names_equal_trimmed(*file_name, row->name)) continue;
      auto image_path = process_image_path(context.processes, *row);
      if (!image_path || !process_paths_match(context.paths, image_path->text, path)) continue;
      const std::string_view name = trim_unicode_white_space(rule.name);
      return RunningAppMatch{std::string(name.empty() ? path : name), row->name,
                             *rule.power_plan_guid, index, row->pid};
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<RunningAppMatch> match_running_app(ControlContext& context, const Settings& settings,
                                                 RuntimeObservations& observations,
                                                 std::optional<RunningAppMatch>& current) {
  auto clear = [&current] {
    current.reset();
    return std::nullopt;
  };
  if (!settings.general.enabled || !settings.by_running_app.enabled) return clear();
  auto own_session = context.processes.session_id(context.own_process_id);
  if (!own_session) return clear();
  auto rows = observations.observe_process_list();
  if (!rows) return clear();

  std::vector<const ProcessSnapshotEntry*> candidates;
  RunningAppCandidates filter(context.processes, **rows, context.own_process_id, *own_session);
  while (const ProcessSnapshotEntry* row = filter.next())
    candidates.push_back(row);

  std::optional<RunningAppMatch> found = find_match(context, settings.by_running_app, candidates);
  if (!found) return clear();
  if (!current || !same_match(*current, *found)) current = std::move(found);
  return current;
}

}  // namespace quellmark
