// What each call of the dashboard's sampler costs under Wine, and a whole sample: every source
// the Home cards read, called in a loop on this thread, with the thread's own CPU time (from the
// kernel's schedstat, nanoseconds) and the wall time per call. The whole sample is then taken
// once a second for [seconds] as the window asks for it; its CPU milliseconds a second, less what
// a second with no call costs the thread, must stay within 1 ms (or the goal given), or the
// run fails.
//   scripts/wine-exec --capture build/windows/quellmark_sampler_bench.exe [seconds] [goal]

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "observation/dashboard_metrics.h"
#include "platform/windows/input_devices.h"
#include "platform/windows/system_info.h"
#include "platform/thread.h"
#include "platform/windows/system_metrics.h"
#include "windows/support/real_metrics_sources.h"

namespace quellmark {
namespace {

// A small file's text, or empty.
std::string read_text(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  char text[256] = {};
  DWORD read = 0;
  const BOOL ok = ReadFile(file, text, sizeof text - 1, &read, nullptr);
  CloseHandle(file);
  return ok ? std::string(text, read) : std::string();
}

// Under Wine, the Linux schedstat file of this thread. Wine's server opens the files a program
// names, so /proc/self would be the server's; the thread is found by a name of its own instead.
std::wstring own_schedstat() {
  constexpr const char* kName = "qm-sampler-run";
  platform::name_current_thread(kName);
  WIN32_FIND_DATAW process;
  HANDLE processes = FindFirstFileW(L"Z:\\proc\\*", &process);
  if (processes == INVALID_HANDLE_VALUE) return {};
  std::wstring found;
  do {
    const std::wstring pid = process.cFileName;
    if (pid.empty() || pid.find_first_not_of(L"0123456789") != std::wstring::npos) continue;
    const std::wstring base = L"Z:\\proc\\" + pid + L"\\task\\";
    WIN32_FIND_DATAW task;
    HANDLE tasks = FindFirstFileW((base + L"*").c_str(), &task);
    if (tasks == INVALID_HANDLE_VALUE) continue;
    do {
      const std::wstring tid = task.cFileName;
      if (tid.empty() || tid.find_first_not_of(L"0123456789") != std::wstring::npos) continue;
      if (read_text(base + tid + L"\\comm").rfind(kName, 0) == 0) found = base + tid + L"\\schedstat";
    } while (found.empty() && FindNextFileW(tasks, &task));
    FindClose(tasks);
  } while (found.empty() && FindNextFileW(processes, &process));
  FindClose(processes);
  return found;
}

// This thread's time on a CPU in nanoseconds, as Linux counts it; -1 where there is no such file
// (Windows: GetThreadTimes, in coarse steps). Linux brings a running thread's count up to date
// only when it is scheduled; a yield does that.
long long thread_cpu_ns() {
  static const std::wstring schedstat = own_schedstat();
  if (schedstat.empty()) {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return -1;
    const auto number = [](const FILETIME& t) {
      return (static_cast<long long>(t.dwHighDateTime) << 32 | t.dwLowDateTime) * 100;
    };
    return number(kernel) + number(user);
  }
  SwitchToThread();
  return std::atoll(read_text(schedstat).c_str());
}

struct Cost {
  double cpu_us;
  double wall_us;
};

Cost time_calls(int calls, const std::function<void()>& call) {
  call();  // whatever a first call loads or opens is not counted
  const long long cpu0 = thread_cpu_ns();
  const auto wall0 = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) call();
  const auto wall1 = std::chrono::steady_clock::now();
  const long long cpu1 = thread_cpu_ns();
  return {static_cast<double>(cpu1 - cpu0) / 1000.0 / calls,
          std::chrono::duration<double, std::micro>(wall1 - wall0).count() / calls};
}

int run(int seconds, double goal_ms) {
  testing::RealMetricsSources real;
  auto& [system, counters, memory, network, last_input, controllers, sources] = real;

  const std::uint32_t processors = std::max<std::uint32_t>(system.logical_processor_count(), 1);
  struct Row {
    const char* name;
    std::function<void()> call;
  };
  MetricsSamplerState primed;
  std::vector<std::uint64_t> up;
  if (auto rows = network.interface_table()) {
    for (const platform::NetworkInterfaceRow& row : *rows) {
      if (!row.loopback && row.up && row.media_connected)
        up.push_back(row.luid);
    }
  }
  std::printf("%zu interfaces up\n", up.size());
  const std::vector<Row> rows = {
      {"GetSystemTimes", [&] { (void)system.system_times(); }},
      {"GetSystemInfo (processor count)", [&] { (void)system.logical_processor_count(); }},
      {"CallNtPowerInformation (frequency)", [&] { (void)system.processor_power(processors); }},
      {"pdh open, add processor frequency, close",
       [&] {
         if (auto query = counters.open_query())
           (void)(*query)->add_english_counter(kProcessorFrequencyCounter);
       }},
      {"pdh open, add disk read bytes, close",
       [&] {
         if (auto query = counters.open_query())
           (void)(*query)->add_english_counter(kDiskReadCounter);
       }},
      {"GlobalMemoryStatusEx", [&] { (void)memory.memory_status(); }},
      {"GetPerformanceInfo (system cache)", [&] { (void)memory.performance_information(); }},
      {"GetIfTable2", [&] { (void)network.interface_table(); }},
      {"GetIfEntry2 (each interface up)",
       [&] {
         for (std::uint64_t luid : up) (void)network.interface_entry(luid);
       }},
      {"XInputGetState x4",
       [&] {
         for (std::uint32_t user = 0; user < 4; ++user) (void)controllers.state(user);
       }},
      {"GetLastInputInfo, GetTickCount",
       [&] {
         (void)last_input.last_input_tick();
         (void)last_input.tick_count();
       }},
      {"the whole sample", [&] { (void)build_metrics_sample(primed, sources); }},
  };
  std::printf("%-44s %12s %12s %12s\n", "call", "CPU us", "wall us", "1/s CPU us");
  std::vector<Cost> looped;
  for (const Row& row : rows) looped.push_back(time_calls(100, row.call));
  // Spaced as the window asks, a second apart: Wine keeps some answers for a second, so a call in
  // a loop may cost less than the same call once a second. Each call alone, once a second for a
  // few seconds; the thread's CPU over those seconds (the kernel's count is exact only over
  // such spans), less what the same seconds cost with no call at all.
  const int rounds = std::min(seconds, 4);
  const auto once_a_second = [&](const std::function<void()>& call) {
    call();
    const long long a = thread_cpu_ns();
    for (int round = 0; round < rounds; ++round) {
      Sleep(1000);
      call();
    }
    return static_cast<double>(thread_cpu_ns() - a) / 1000.0 / rounds;
  };
  const double idle_us = once_a_second([] {});
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::printf("%-44s %12.1f %12.1f %12.1f\n", rows[i].name, looped[i].cpu_us, looped[i].wall_us,
                once_a_second(rows[i].call) - idle_us);
  }
  std::printf("(a second with no call: %.1f us)\n", idle_us);

  // As the window asks: one sample a second on a thread of its own state.
  MetricsSamplerState state;
  (void)build_metrics_sample(state, sources);
  const long long cpu0 = thread_cpu_ns();
  SystemMetricsSample last;
  for (int i = 0; i < seconds; ++i) {
    Sleep(1000);
    last = build_metrics_sample(state, sources);
  }
  const double ms_a_second = static_cast<double>(thread_cpu_ns() - cpu0) / 1e6 / seconds;
  // What waking once a second costs any thread here is not the sampler's work.
  const double work_ms = ms_a_second - idle_us / 1000.0;
  std::printf("one sample a second for %d s: %.3f ms of CPU a second, %.3f of it the samples' "
              "own work (goal %.3f)\n",
              seconds, ms_a_second, work_ms, goal_ms);
  std::printf("last sample: cpu %s %%, %s MHz (max %s), memory load %s %%, cache %s MB, "
              "network %s B/s, disk %s B/s\n",
              last.cpu.usage_percent ? std::to_string(*last.cpu.usage_percent).c_str() : "-",
              last.cpu.frequency_mhz ? std::to_string(*last.cpu.frequency_mhz).c_str() : "-",
              last.cpu.max_frequency_mhz ? std::to_string(*last.cpu.max_frequency_mhz).c_str()
                                         : "-",
              last.memory_load_percent ? std::to_string(*last.memory_load_percent).c_str() : "-",
              last.memory_cache_bytes ? std::to_string(*last.memory_cache_bytes >> 20).c_str()
                                      : "-",
              last.network_total_bytes_per_sec
                  ? std::to_string(*last.network_total_bytes_per_sec).c_str()
                  : "-",
              last.disk_total_bytes_per_sec ? std::to_string(*last.disk_total_bytes_per_sec).c_str()
                                            : "-");
  if (work_ms > goal_ms) {
    std::printf("FAILED: over %.3f ms of CPU a second\n", goal_ms);
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace quellmark

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const double goal = argc > 2 ? std::atof(argv[2]) : 1.0;
  return quellmark::run(seconds, goal);
}
