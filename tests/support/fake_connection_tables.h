#pragma once

// The simulated machine's endpoint tables and TCP statistics. Tables are read whole, in the byte
// layout Windows uses; reads can be failed one by one or cut to a reported size.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "platform/connection_tables.h"

namespace quellmark::testing {

// One scripted failure of a table read: the step that fails and its code.
struct ScriptedTableFailure {
  platform::ConnectionTableError::Step step = platform::ConnectionTableError::Step::Read;
  std::uint32_t code = 0;
};

class FakeConnectionTables final : public platform::ConnectionTables {
 public:
  platform::ConnectionTableResult read_table(platform::ConnectionTableKind kind) override;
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
  // Consumed one per read of that table before the natural answer applies.
  std::map<platform::ConnectionTableKind, std::deque<ScriptedTableFailure>> scripted;
  // Written into the count word instead of the real row count.
  std::map<platform::ConnectionTableKind, std::uint32_t> count_override;
  // The size a read reports when it is less than the table's: only that many bytes arrive.
  std::map<platform::ConnectionTableKind, std::uint32_t> reported_size;
  std::function<void(platform::ConnectionTableKind kind)> before_table_call;
  // Connections without counters fail their read with this status.
  std::uint32_t statistics_error = 1168;  // ERROR_NOT_FOUND
  std::uint32_t enable_status = 0;

  std::map<platform::ConnectionTableKind, int> reads;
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
