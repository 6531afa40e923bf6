#pragma once

// The simulated system timer: a device range, the periods begun and not yet ended (the program's
// outstanding requests), every call in order, and scripted MMRESULTs.

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/system_timer.h"

namespace quellmark::testing {

class FakeSystemTimer final : public platform::SystemTimer {
 public:
  platform::OsResult<platform::TimerCapabilities> device_caps() override {
    calls.push_back("timeGetDevCaps");
    if (caps_result != 0) return refused("timeGetDevCaps", caps_result);
    return caps;
  }
  platform::OsResult<void> begin_period(std::uint32_t milliseconds) override {
    calls.push_back("timeBeginPeriod(" + std::to_string(milliseconds) + ")");
    const std::uint32_t result = scripted(begin_results);
    if (result != 0) return refused("timeBeginPeriod", result);
    ++outstanding[milliseconds];
    return {};
  }
  platform::OsResult<void> end_period(std::uint32_t milliseconds) override {
    calls.push_back("timeEndPeriod(" + std::to_string(milliseconds) + ")");
    std::uint32_t result = scripted(end_results);
    // Windows refuses to end a period that was never begun.
    if (result == 0 && outstanding[milliseconds] == 0) result = kNoCanDo;
    if (result != 0) return refused("timeEndPeriod", result);
    if (--outstanding[milliseconds] == 0) outstanding.erase(milliseconds);
    return {};
  }

  // The calls since the previous take.
  std::vector<std::string> take_calls() { return std::exchange(calls, {}); }
  int held() const {
    int total = 0;
    for (const auto& [period, count] : outstanding)
      total += count;
    return total;
  }

  static constexpr std::uint32_t kNoCanDo = 97;  // TIMERR_NOCANDO

  platform::TimerCapabilities caps{1, 1000000};
  std::uint32_t caps_result = 0;
  // Consumed one per call; an empty queue succeeds.
  std::deque<std::uint32_t> begin_results;
  std::deque<std::uint32_t> end_results;
  std::map<std::uint32_t, int> outstanding;
  std::vector<std::string> calls;

 private:
  static Err<platform::OsError> refused(const std::string& call, std::uint32_t result) {
    return platform::os_error(platform::OsErrorKind::Failed, result,
                              call + " failed with MMRESULT " + std::to_string(result) + ".");
  }
  static std::uint32_t scripted(std::deque<std::uint32_t>& results) {
    if (results.empty()) return 0;
    const std::uint32_t result = results.front();
    results.pop_front();
    return result;
  }
};

}  // namespace quellmark::testing
