#pragma once

// The simulated machine's endpoint tables and TCP statistics. Tables are written in the byte
// layout Windows uses; calls can be scripted one by one, and a hook runs before each table call
// so a test can grow a table between the sizing call and the read.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "platform/connection_tables.h"

namespace quellmark::testing {

// One scripted answer to a table call; the table is written when the buffer holds it.
struct ScriptedTableCall {
  std::uint32_t status = 0;
  std::optional<std::uint32_t> size;  // the size reported back; absent: the table's own
};

class FakeConnectionTables final : public platform::ConnectionTables {
 public:
  platform::ConnectionTableCall read_table(platform::ConnectionTableKind kind,
                                           std::span<std::uint8_t> buffer) override;
  std::uint32_t enable_data_statistics(const platform::TcpRow4& row) override;
  std::uint32_t enable_data_statistics(const platform::TcpRow6& row) override;
  Result<platform::TcpDataCounters, std::uint32_t> data_statistics(
      const platform::TcpRow4& row) override;
  Result<platform::TcpDataCounters, std::uint32_t> data_statistics(
      const platform::TcpRow6& row) override;

  // Sets a connection's counters, found by its endpoints (state and pid play no part).
  void set_counters(const platform::TcpRow4& row, platform::TcpDataCounters counters);
  void set_counters(const platform::TcpRow6& row, platform::TcpDataCounters counters);
  // The bytes a full read of the table returns now.
  std::vector<std::uint8_t> table_bytes(platform::ConnectionTableKind kind) const;

  std::vector<platform::TcpRow4> tcp4;
  std::vector<platform::TcpRow6> tcp6;
  std::vector<platform::UdpRow4> udp4;
  std::vector<platform::UdpRow6> udp6;
  // Consumed one per call of that table before the natural answer applies.
  std::map<platform::ConnectionTableKind, std::deque<ScriptedTableCall>> scripted;
  // Written into the count word instead of the real row count.
  std::map<platform::ConnectionTableKind, std::uint32_t> count_override;
  std::function<void(platform::ConnectionTableKind kind)> before_table_call;
  // Connections without counters fail their read with this status.
  std::uint32_t statistics_error = 1168;  // ERROR_NOT_FOUND
  std::uint32_t enable_status = 0;

  std::map<platform::ConnectionTableKind, std::vector<std::size_t>> buffer_sizes;
  int enable_calls = 0;
  int statistics_calls = 0;

 private:
  using Endpoints4 = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>;
  using Endpoints6 = std::tuple<platform::Ipv6Address, std::uint32_t, std::uint32_t,
                                platform::Ipv6Address, std::uint32_t, std::uint32_t>;
  static Endpoints4 endpoints(const platform::TcpRow4& row);
  static Endpoints6 endpoints(const platform::TcpRow6& row);

  std::map<Endpoints4, platform::TcpDataCounters> counters4_;
  std::map<Endpoints6, platform::TcpDataCounters> counters6_;
};

}  // namespace quellmark::testing
