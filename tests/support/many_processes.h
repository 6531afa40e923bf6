#pragma once

// A long process list for timing the page: `count` processes of count / 4 executables, every one
// accessible, sampled, with a CPU figure, and the list neither grouped nor filtered.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "ui/pages/process_list/process_rows.h"

namespace quellmark::testing {

inline ProcessListPageState many_processes(std::size_t count) {
  ProcessListPageState state;
  state.hide_inaccessible = false;
  state.group_by_app = false;
  state.own_process_id = 1;
  state.total_memory = std::uint64_t{16} << 30;
  for (std::size_t i = 0; i < count; ++i) {
    ProcessSnapshotEntry row;
    row.pid = static_cast<std::uint32_t>(100 + i * 4);
    row.name = "tool" + std::to_string(i / 4) + ".exe";
    row.creation_time = 1000 + i;
    row.image_path = platform::NativePath{"C:\\Apps\\Tool" + std::to_string(i / 4) + "\\" + row.name,
                                          true, {}};
    row.parent_pid = 4;
    row.session_id = 1;
    row.user_name = "alice";
    row.can_set_information = true;
    row.critical = kMarkNo;
    row.service_account = kMarkNo;
    ProcessUsageSample usage;
    usage.pid = row.pid;
    usage.memory_valid = true;
    usage.working_set_bytes = (i % 97 + 1) << 20;
    usage.cpu_time = i * 1000;
    usage.creation_time = *row.creation_time;
    state.usage_samples[row.pid] = usage;
    state.cpu_percent[row.pid] = static_cast<float>(i % 50) / 10.0f;
    state.haystacks.push_back(process_haystack(row));
    state.rows.push_back(std::move(row));
  }
  return state;
}

}  // namespace quellmark::testing
