#include "ui/widgets/app_candidates.h"

#include <algorithm>
#include <array>

#include "core/text.h"
#include "observation/process_lists.h"
#include "observation/process_path.h"
#include "observation/rule_candidates.h"
#include "toolkit/unicode.h"

namespace quellmark::ui {

using toolkit::to_lower;
using toolkit::trim_white_space;

namespace {

// A path's components, for ordering candidates folder by folder.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      if (i > start) out.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

bool contains(std::string_view text, std::string_view query) {
  return text.find(query) != std::string_view::npos;
}

CandidateVerdict verdict(bool addable) {
  return addable ? CandidateVerdict::Selectable : CandidateVerdict::Left;
}

// The gate's texts in the order of its checks, which breaks a tie between two counts.
constexpr std::array<std::string_view, 4> kGateOrder = {
    kBuiltInProcessRefusal, kCriticalProcessRefusal, kProtectedProcessRefusal,
    kDeniedProcessRefusal};

// Counts refusals by text: the gate's in its order, any other after them as first met.
class RefusalTally {
 public:
  void add(std::string_view reason) {
    for (auto& [text, count] : counts_) {
      if (text == reason) {
        ++count;
        return;
      }
    }
    counts_.emplace_back(std::string(reason), 1);
  }
  std::string most_frequent() const {
    const std::pair<std::string, std::size_t>* best = nullptr;
    auto rank = [](std::string_view text) {
      const auto at = std::find(kGateOrder.begin(), kGateOrder.end(), text);
      return static_cast<std::size_t>(at - kGateOrder.begin());
    };
    for (const auto& entry : counts_) {
      if (best == nullptr || entry.second > best->second ||
          (entry.second == best->second && rank(entry.first) < rank(best->first)))
        best = &entry;
    }
    return best != nullptr ? best->first : std::string();
  }

 private:
  std::vector<std::pair<std::string, std::size_t>> counts_;
};

using ListCheck = bool (*)(platform::PathResolver&, std::string_view, RulePaths);

// The instances that take a path when one check over one list allows it. The list's paths are
// copied once for the whole search, not once per app.
AppCandidates search_one_list(platform::PathResolver& paths, std::span<const RunningApp> apps,
                              std::string_view search, const std::vector<std::string>& listed,
                              ListCheck can_add) {
  return app_candidates(apps, search, [&](std::string_view path) {
    return verdict(can_add(paths, path, listed));
  });
}

}  // namespace

AppCandidates app_candidates(std::span<const RunningApp> apps, std::string_view search,
                             const CandidateCheck& check) {
  const std::string query = to_lower(trim_white_space(search));
  std::vector<AppCandidate> found;
  std::size_t refused = 0;
  RefusalTally reasons;
  for (const RunningApp& app : apps) {
    const std::string& path = app.executable_path.text;
    // The name is lower-cased only when the path does not match; an empty query matches all.
    const bool matches = query.empty() || contains(to_lower(path), query) ||
                         contains(to_lower(app.name), query);
    if (!matches) continue;
    const CandidateVerdict v = check(path);
    if (v == CandidateVerdict::Left) continue;
    if (app.refused()) {
      ++refused;
      reasons.add(app.refusal);
      continue;
    }
    found.push_back(
        AppCandidate{app.name, path, app.interactive, app.icon, v == CandidateVerdict::Selectable});
  }
  // Keys computed once per candidate; their components point into `found`, which stays put
  // until the sort is over.
  struct Key {
    std::string name;
    std::vector<std::string_view> path;
    std::size_t index;
  };
  std::vector<Key> keys;
  keys.reserve(found.size());
  for (std::size_t i = 0; i < found.size(); ++i)
    keys.push_back(Key{to_lower(found[i].name), components(found[i].executable_path), i});
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.name != b.name) return a.name < b.name;
    return a.path < b.path;
  });
  AppCandidates out;
  out.rows.reserve(found.size());
  for (const Key& key : keys) out.rows.push_back(std::move(found[key.index]));
  out.refused = refused;
  out.refusal = reasons.most_frequent();
  return out;
}

AppCandidates page_candidates(CandidatePage page, platform::PathResolver& paths,
                              std::span<const RunningApp> apps, std::string_view search,
                              const Settings& settings) {
  auto one = [&](const std::vector<std::string>& listed, ListCheck check) {
    return search_one_list(paths, apps, search, listed, check);
  };
  switch (page) {
    case CandidatePage::CpuLimiter:
      return one(rule_paths(settings.cpu_limiter.rules), can_add_cpu_limiter_rule);
    case CandidatePage::MemoryTrim:
      return one(rule_paths(settings.memory_trim.exclusions), can_add_memory_trim_exclusion);
    case CandidatePage::CpuAllocation: {
      const std::vector<std::string> soft = rule_paths(settings.cpu_sets_soft.rules);
      const std::vector<std::string> hard = rule_paths(settings.processor_affinity_hard.rules);
      return app_candidates(apps, search, [&](std::string_view path) {
        return verdict(can_add_cpu_allocation_rule(paths, path, soft, hard));
      });
    }
    case CandidatePage::AdaptiveEngine:
      return one(rule_paths(settings.adaptive_engine_process.custom_rules),
                 can_add_adaptive_engine_rule);
    case CandidatePage::TimerResolution:
      return one(rule_paths(settings.timer_resolution.rules), can_add_timer_resolution_rule);
    case CandidatePage::ByForeground:
      return one(rule_paths(settings.by_foreground.rules), can_add_foreground_power_plan_rule);
    case CandidatePage::ByRunningApp:
      return one(rule_paths(settings.by_running_app.rules), can_add_running_app_power_plan_rule);
    case CandidatePage::BackgroundEfficiency:
      return one(rule_paths(settings.background_efficiency.custom_rules),
                 can_add_background_efficiency_rule);
  }
  return {};
}

AppCandidates priority_candidates(platform::PathResolver& paths, std::span<const RunningApp> apps,
                                  std::string_view search, PriorityFeature feature,
                                  const Settings& settings) {
  ListCheck check = can_add_priority_exclusion;
  return search_one_list(paths, apps, search, rule_paths(priority_exclusions(settings, feature)),
                         check);
}

AppCandidates app_suspension_candidates(platform::PathResolver& paths,
                                        std::span<const RunningApp> apps, std::string_view search,
                                        std::span<const std::string> non_interactive_paths) {
  return app_candidates(apps, search, [&](std::string_view path) {
    const std::string_view trimmed = trim_unicode_white_space(path);
    for (const std::string& other : non_interactive_paths) {
      const std::string_view listed = trim_unicode_white_space(other);
      if (!listed.empty() && trimmed_paths_match(paths, listed, trimmed))
        return CandidateVerdict::Unselectable;
    }
    return CandidateVerdict::Selectable;
  });
}

}  // namespace quellmark::ui
