#pragma once

// The system's TCP and UDP endpoint tables with their owning process ids (IP Helper), and the
// per-connection data counters of the extended TCP statistics. The tables cross the seam as the
// bytes Windows writes, so the sizing, growth and row checks above it run on exact states; the
// statistics calls take the parsed rows.

#include <array>
#include <cstdint>
#include <span>

#include "core/result.h"

namespace quellmark::platform {

// The owner-pid table of every state, unsorted.
enum class ConnectionTableKind : std::uint8_t { Tcp4, Tcp6, Udp4, Udp6 };

// One GetExtendedTcpTable / GetExtendedUdpTable call: its status (0, 122 when the buffer is too
// small, or another Win32 code) and the size it reported back.
struct ConnectionTableCall {
  std::uint32_t status = 0;
  std::uint32_t size = 0;
};

using Ipv6Address = std::array<std::uint8_t, 16>;

// Rows as Windows lays them out; addresses and ports are the raw fields (network byte order).
struct TcpRow4 {
  std::uint32_t state = 0;
  std::uint32_t local_address = 0;
  std::uint32_t local_port = 0;
  std::uint32_t remote_address = 0;
  std::uint32_t remote_port = 0;
  std::uint32_t owning_pid = 0;

  friend bool operator==(const TcpRow4&, const TcpRow4&) = default;
};

struct TcpRow6 {
  Ipv6Address local_address{};
  std::uint32_t local_scope_id = 0;
  std::uint32_t local_port = 0;
  Ipv6Address remote_address{};
  std::uint32_t remote_scope_id = 0;
  std::uint32_t remote_port = 0;
  std::uint32_t state = 0;
  std::uint32_t owning_pid = 0;

  friend bool operator==(const TcpRow6&, const TcpRow6&) = default;
};

struct UdpRow4 {
  std::uint32_t local_address = 0;
  std::uint32_t local_port = 0;
  std::uint32_t owning_pid = 0;

  friend bool operator==(const UdpRow4&, const UdpRow4&) = default;
};

struct UdpRow6 {
  Ipv6Address local_address{};
  std::uint32_t local_scope_id = 0;
  std::uint32_t local_port = 0;
  std::uint32_t owning_pid = 0;

  friend bool operator==(const UdpRow6&, const UdpRow6&) = default;
};

// Byte sizes of the rows in the tables; every table starts with a 32-bit row count.
inline constexpr std::size_t kTcpRow4Size = 24;
inline constexpr std::size_t kTcpRow6Size = 56;
inline constexpr std::size_t kUdpRow4Size = 12;
inline constexpr std::size_t kUdpRow6Size = 28;
inline constexpr std::size_t kConnectionTableHeaderSize = 4;

// DataBytesIn and DataBytesOut of the data category's dynamic block.
struct TcpDataCounters {
  std::uint64_t bytes_in = 0;
  std::uint64_t bytes_out = 0;

  friend bool operator==(const TcpDataCounters&, const TcpDataCounters&) = default;
};

class ConnectionTables {
 public:
  virtual ~ConnectionTables() = default;

  // Fills `buffer` (empty: only asks for the size) with the table.
  virtual ConnectionTableCall read_table(ConnectionTableKind kind,
                                         std::span<std::uint8_t> buffer) = 0;

  // Turns collection of the data category on for the connection; returns the call's status.
  virtual std::uint32_t enable_data_statistics(const TcpRow4& row) = 0;
  virtual std::uint32_t enable_data_statistics(const TcpRow6& row) = 0;
  // Reads the data category's counters; the error is the status (127 where the system lacks the
  // call).
  virtual Result<TcpDataCounters, std::uint32_t> data_statistics(const TcpRow4& row) = 0;
  virtual Result<TcpDataCounters, std::uint32_t> data_statistics(const TcpRow6& row) = 0;
};

}  // namespace quellmark::platform
