// The Win32 seam's steady calls under Wine, for processes this program started itself (copies of
// this executable that wait for their input to end). Each cycle takes the program's process
// snapshot of every process and then, for each child, the calls of a steady apply: an open with
// the control's rights, its creation time and its priority class. Counted are the allocations
// made inside the seam's own calls (bench/allocation_counter.cpp around each call of the real
// seam), per child and per cycle: the difference between a run with many children and one with
// few, medians of 5 rounds. Goal: at most 1. One image-path read is counted beside it.
//   scripts/wine-exec --capture build/windows/quellmark_seam_bench.exe [children]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "observation/process_snapshot.h"
#include "platform/windows/child_process.h"
#include "platform/windows/process_control.h"
#include "platform/windows/processes.h"
#include "platform/windows/self_process.h"

namespace quellmark {
namespace {

using platform::ProcessHandle;

// The real seam, each call counted: the allocations made while it runs add to `allocations`.
class CountingProcesses final : public platform::Processes {
 public:
  explicit CountingProcesses(platform::Processes& inner) : inner_(inner) {}

  long allocations = 0;
  long calls = 0;

  template <class Call>
  auto counted(Call&& call) {
    ++calls;
    bench::CountedAllocations counting;
    struct Add {
      long& total;
      bench::CountedAllocations& counting;
      ~Add() { total += counting.count(); }
    } add{allocations, counting};
    return call();
  }

  platform::ToolhelpWalk walk_processes() override {
    return counted([&] { return inner_.walk_processes(); });
  }
  void walk_processes_into(platform::ToolhelpWalk& walk) override {
    counted([&] { inner_.walk_processes_into(walk); });
  }
  platform::OsResult<std::uint32_t> session_id(std::uint32_t pid) override {
    return counted([&] { return inner_.session_id(pid); });
  }
  platform::OsResult<std::unique_ptr<ProcessHandle>> open_process(std::uint32_t pid,
                                                                  std::uint32_t access) override {
    return counted([&] { return inner_.open_process(pid, access); });
  }
  platform::OsResult<platform::ProcessTimes> times(ProcessHandle& p) override {
    return counted([&] { return inner_.times(p); });
  }
  platform::OsResult<bool> is_critical(ProcessHandle& p) override {
    return counted([&] { return inner_.is_critical(p); });
  }
  platform::OsResult<std::uint32_t> protection_level(ProcessHandle& p) override {
    return counted([&] { return inner_.protection_level(p); });
  }
  platform::OsResult<std::uint32_t> granted_access(ProcessHandle& p) override {
    return counted([&] { return inner_.granted_access(p); });
  }
  platform::OsResult<platform::NativePath> image_path(ProcessHandle& p) override {
    return counted([&] { return inner_.image_path(p); });
  }
  std::optional<platform::TokenUser> token_user(ProcessHandle& p) override {
    return counted([&] { return inner_.token_user(p); });
  }
  std::optional<std::string> account_name(const platform::TokenUser& user) override {
    return counted([&] { return inner_.account_name(user); });
  }
  platform::WellKnownAccount well_known_account(const platform::TokenUser& user) override {
    return counted([&] { return inner_.well_known_account(user); });
  }
  platform::OsResult<std::uint64_t> working_set(ProcessHandle& p) override {
    return counted([&] { return inner_.working_set(p); });
  }
  platform::OsResult<platform::PowerThrottling> power_throttling(ProcessHandle& p) override {
    return counted([&] { return inner_.power_throttling(p); });
  }
  platform::OsResult<std::uint32_t> priority_class(ProcessHandle& p) override {
    return counted([&] { return inner_.priority_class(p); });
  }
  platform::OsResult<platform::IoTransferCounts> io_transfer_counts(ProcessHandle& p) override {
    return counted([&] { return inner_.io_transfer_counts(p); });
  }

 private:
  platform::Processes& inner_;
};

struct Machine {
  platform::windows::WindowsProcesses windows;
  platform::windows::WindowsProcessControl control;
  CountingProcesses processes{windows};
};

struct Cost {
  double allocations = 0;
  double calls = 0;
};

// One steady cycle: the snapshot, then each child's apply calls.
Cost cycle(Machine& machine, const std::set<std::uint32_t>& children) {
  CountingProcesses& processes = machine.processes;
  const long allocations = processes.allocations;
  const long calls = processes.calls;
  auto rows = snapshot_running_processes(processes);
  if (!rows) {
    std::fprintf(stderr, "seam bench: %s\n", rows.error().message.c_str());
    std::exit(2);
  }
  for (const ProcessSnapshotEntry& row : *rows) {
    if (children.count(row.pid) == 0) continue;
    auto handle = processes.open_process(row.pid, 0x1200);
    if (!handle) continue;
    (void)processes.times(**handle);
    (void)processes.counted([&] { return machine.control.priority_class(**handle); });
  }
  return {static_cast<double>(processes.allocations - allocations),
          static_cast<double>(processes.calls - calls)};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Medians over 5 rounds of 10 cycles each, after a few cycles that let the buffers settle.
Cost steady_cost(Machine& machine, const std::set<std::uint32_t>& children) {
  for (int i = 0; i < 3; ++i)
    cycle(machine, children);
  std::vector<double> allocations, calls;
  for (int round = 0; round < 5; ++round) {
    Cost total;
    for (int i = 0; i < 10; ++i) {
      const Cost one = cycle(machine, children);
      total.allocations += one.allocations / 10;
      total.calls += one.calls / 10;
    }
    allocations.push_back(total.allocations);
    calls.push_back(total.calls);
  }
  return {median(allocations), median(calls)};
}

using Children = std::vector<std::unique_ptr<platform::ChildProcess>>;

// Children of this executable, each waiting for the end of its input.
void start_children(Children& children, std::set<std::uint32_t>& pids, std::size_t until,
                    const std::string& self) {
  platform::windows::WindowsChildProcesses starter;
  while (children.size() < until) {
    auto child = starter.start_piped(self, {"--child"});
    if (!child) {
      std::fprintf(stderr, "seam bench: could not start a child: %s\n",
                   child.error().message.c_str());
      std::exit(2);
    }
    pids.insert((*child)->process_id());
    children.push_back(std::move(*child));
  }
}

int run(std::size_t many) {
  const auto self = platform::windows::WindowsSelfProcess().executable_path();
  if (!self) {
    std::fprintf(stderr, "seam bench: %s\n", self.error().message.c_str());
    return 2;
  }
  constexpr std::size_t kFew = 4;
  many = std::max(many, kFew + 1);
  Machine machine;
  Children children;
  std::set<std::uint32_t> pids;
  start_children(children, pids, kFew, *self);
  const Cost few = steady_cost(machine, pids);
  start_children(children, pids, many, *self);
  const Cost all = steady_cost(machine, pids);
  const double added = static_cast<double>(many - kFew);
  const double per_child = (all.allocations - few.allocations) / added;
  const double calls_per_child = (all.calls - few.calls) / added;

  // One image-path read, as the instance facts make it once for each new process.
  double image_allocations = 0;
  if (auto handle = machine.windows.open_process(children.front()->process_id(), 0x1000)) {
    const long before = machine.processes.allocations;
    (void)machine.processes.image_path(**handle);
    image_allocations = static_cast<double>(machine.processes.allocations - before);
  }

  std::printf("children %zu and %zu; per cycle %.2f and %.2f seam calls, %.2f and %.2f seam "
              "allocations\n",
              kFew, many, few.calls, all.calls, few.allocations, all.allocations);
  std::printf("seam_calls_per_child=%.2f seam_allocs_per_child=%.2f (goal <= 1) "
              "image_path_read_allocs=%.0f\n",
              calls_per_child, per_child, image_allocations);
  children.clear();  // their inputs close and they end
  if (per_child > 1) {
    std::fprintf(stderr, "seam bench: FAILED: more than one allocation per child and cycle\n");
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace quellmark

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--child") {
    // Waits for the parent to close its input (or to end).
    char buffer[64];
    auto& input = quellmark::platform::windows::standard_streams().input;
    while (true) {
      auto read = input.read(buffer, sizeof buffer);
      if (!read || *read == 0) return 0;
    }
  }
  const std::size_t children = argc > 1 ? static_cast<std::size_t>(std::atoi(argv[1])) : 36;
  return quellmark::run(children);
}
