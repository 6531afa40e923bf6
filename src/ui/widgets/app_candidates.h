#pragma once

// The running-app search behind every app picker: the apps whose path or name holds the search
// text, those the page can still take, in the pickers' order. Each page's instance differs only
// in its check; App Suspension lists every match and marks the apps it cannot take.
//
// The checks compare paths and may ask the file system; views pass the application's caching
// resolver, so only the first pass after a new running-app list reaches it.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "observation/running_apps.h"
#include "observation/settings_candidates.h"
#include "platform/path_resolver.h"
#include "settings/settings.h"

namespace quellmark::ui {

// One row of a running-app picker.
struct AppCandidate {
  std::string name;
  std::string executable_path;  // the path text, as the pickers show and send it
  bool interactive = false;
  SharedAppIcon icon;
  bool selectable = true;
};

// A search's rows, and the matching running apps it could not offer because the process gate
// refuses them although the page's check would take them.
struct AppCandidates {
  std::vector<AppCandidate> rows = {};
  std::size_t refused = 0;
  // The gate's text refused most often among those (its earlier check on a tie); empty with none.
  std::string refusal = {};
};

// What a page's check makes of a matching app, given its path text.
enum class CandidateVerdict : std::uint8_t { Left, Selectable, Unselectable };
using CandidateCheck = std::function<CandidateVerdict(std::string_view path)>;

// The search itself: the query is the search text trimmed and lower-cased; an app matches when
// its lower-cased path text, or else its lower-cased name, contains it. Sorted by lower-cased
// name, then by path component by component; ties keep the list's order. Refused apps are
// matched and checked the same way but only counted.
AppCandidates app_candidates(std::span<const RunningApp> apps, std::string_view search,
                             const CandidateCheck& check);

// The pages whose check reads the lists of the settings they edit.
enum class CandidatePage : std::uint8_t {
  CpuLimiter,
  MemoryTrim,
  CpuAllocation,  // both CPU allocation pages, each blocking what the other lists
  AdaptiveEngine,
  TimerResolution,
  ByForeground,
  ByRunningApp,
  BackgroundEfficiency,
};

// Those pages' searches, over the settings the page edits.
AppCandidates page_candidates(CandidatePage page, platform::PathResolver& paths,
                              std::span<const RunningApp> apps, std::string_view search,
                              const Settings& settings);
// The priority pages' exclusions section, for one feature.
AppCandidates priority_candidates(platform::PathResolver& paths, std::span<const RunningApp> apps,
                                  std::string_view search, PriorityFeature feature,
                                  const Settings& settings);
// App Suspension: every match, already listed or not; the apps on `non_interactive_paths`
// cannot be chosen.
AppCandidates app_suspension_candidates(platform::PathResolver& paths,
                                        std::span<const RunningApp> apps, std::string_view search,
                                        std::span<const std::string> non_interactive_paths);

}  // namespace quellmark::ui
