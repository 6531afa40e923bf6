#pragma once

// The Process List page filled as the program fills it: the filter off, a search typed, and the
// machine's processes read through the program's own loader, so that whatever else runs shapes
// the rows as it does in the program.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "ui/app/app_state.h"
#include "ui/pages/process_list/process_rows.h"
#include "ui/tasks/process_jobs.h"

namespace quellmark::testing {

// False when the loader failed (the test has then failed). `marked` may change each row first.
inline bool load_listed_processes(AppState& s, std::string search,
                                  const std::function<void(ProcessSnapshotEntry&)>& marked = {}) {
  ProcessListPageState& page = s.process_list_page;
  page.hide_inaccessible = false;
  page.search_text = std::move(search);
  ProcessSnapshotServices snapshot{
      s.services->processes, s.services->memory, s.services->clock, {}};
  auto loaded = load_process_snapshot(snapshot, {});
  EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error());
  if (!loaded) return false;
  page.rows = std::move(loaded->processes);
  if (marked)
    for (ProcessSnapshotEntry& row : page.rows)
      marked(row);
  page.haystacks.clear();
  for (const ProcessSnapshotEntry& row : page.rows)
    page.haystacks.push_back(process_haystack(row));
  return true;
}

}  // namespace quellmark::testing
