#pragma once

// The user's input devices and the dashboard's sources, simulated: controllers that tests plug in
// and move, keys held down, the last input tick, memory figures, the interface table, and audio
// sessions per device.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "platform/audio_sessions.h"
#include "platform/input_devices.h"
#include "platform/system_metrics.h"

namespace quellmark::testing {

class FakeGameControllers final : public platform::GameControllers {
 public:
  std::optional<platform::GamepadState> state(std::uint32_t user_index) override {
    polled.push_back(user_index);
    if (user_index >= connected.size()) return std::nullopt;
    return connected[user_index];
  }

  // Absent: no controller at that index.
  std::array<std::optional<platform::GamepadState>, 4> connected{};
  std::vector<std::uint32_t> polled;
};

class FakeKeyState final : public platform::KeyState {
 public:
  bool is_down(std::uint32_t virtual_key) override {
    ++queries;
    return down.contains(virtual_key);
  }

  std::set<std::uint32_t> down;
  int queries = 0;
};

class FakeLastInput final : public platform::LastInput {
 public:
  std::optional<std::uint32_t> last_input_tick() override { return last; }
  std::uint32_t tick_count() override { return now; }

  std::optional<std::uint32_t> last = 1000;
  std::uint32_t now = 1000;
};

class FakeMemoryInformation final : public platform::MemoryInformation {
 public:
  std::optional<platform::MemoryStatus> memory_status() override {
    ++status_calls;
    return status;
  }
  std::optional<platform::PerformanceInformation> performance_information() override {
    ++performance_calls;
    return performance;
  }

  std::optional<platform::MemoryStatus> status =
      platform::MemoryStatus{42, 16ull << 30, 9ull << 30};
  std::optional<platform::PerformanceInformation> performance =
      platform::PerformanceInformation{262144, 4096};
  int status_calls = 0;
  int performance_calls = 0;
};

class FakeNetworkInterfaces final : public platform::NetworkInterfaces {
 public:
  std::optional<std::vector<platform::NetworkInterfaceRow>> interface_table() override {
    ++table_calls;
    return table;
  }
  // The table's row for the interface, as it stands: the last of its rows, as a later row of
  // the table replaces an earlier one.
  std::optional<platform::NetworkInterfaceRow> interface_entry(std::uint64_t luid) override {
    ++entry_calls;
    if (!table) return std::nullopt;
    std::optional<platform::NetworkInterfaceRow> found;
    for (const platform::NetworkInterfaceRow& row : *table)
      if (row.luid == luid) found = row;
    return found;
  }

  // A connected Ethernet interface.
  static platform::NetworkInterfaceRow connected(std::uint64_t luid, std::uint64_t received,
                                                 std::uint64_t sent) {
    return {luid, false, true, true, received, sent};
  }

  std::optional<std::vector<platform::NetworkInterfaceRow>> table;
  int table_calls = 0;
  int entry_calls = 0;
};

class FakeAudioSessions final : public platform::AudioSessions {
 public:
  Result<platform::AudioDeviceSessions, platform::AudioSetupFailure> render_sessions() override {
    if (failure) return Err<platform::AudioSetupFailure>{*failure};
    return devices;
  }

  platform::AudioDeviceSessions devices;
  std::optional<platform::AudioSetupFailure> failure;
};

}  // namespace quellmark::testing
