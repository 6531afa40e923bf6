#pragma once

// The system's TCP and UDP endpoint tables with their owning process ids (IP Helper), and the
// per-connection data counters of the extended TCP statistics. A table is read whole here (its
// size asked first, the buffer grown while the table outgrows it) and crosses the seam as the bytes
// Windows writes, so the row checks above it run on exact states; the statistics calls take the
// parsed rows.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/result.h"
#include "platform/os_error.h"

namespace quellmark::platform {

// The owner-pid table of every state, unsorted.
enum class ConnectionTableKind : std::uint8_t { Tcp4, Tcp6, Udp4, Udp6 };

// Why a table could not be read: its size query or the read failed.
struct ConnectionTableError {
  enum class Step : std::uint8_t { Size, Read };
  Step step = Step::Read;
  OsError error;
};
// The table's bytes, up to the size the read reported.
using ConnectionTableResult = Result<std::vector<std::uint8_t>, ConnectionTableError>;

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

  // GetExtendedTcpTable / GetExtendedUdpTable: the size, then the table, asked again at the size
  // it reports for as long as it grows past the buffer between two calls. A size of 0 is an empty
  // table, never read.
  virtual ConnectionTableResult read_table(ConnectionTableKind kind) = 0;

  // Turns collection of the data category on for the connection; returns the call's status.
  virtual std::uint32_t enable_data_statistics(const TcpRow4& row) = 0;
  virtual std::uint32_t enable_data_statistics(const TcpRow6& row) = 0;
  // Reads the data category's counters; the error is the status (127 where the system lacks the
  // call).
  virtual Result<TcpDataCounters, std::uint32_t> data_statistics(const TcpRow4& row) = 0;
  virtual Result<TcpDataCounters, std::uint32_t> data_statistics(const TcpRow6& row) = 0;
};

}  // namespace quellmark::platform
