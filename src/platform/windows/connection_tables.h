#pragma once

// The IP Helper endpoint tables and the extended TCP statistics on Win32. Every IP Helper call is
// resolved at run time: Wine 8 lacks the statistics reads.

#include "platform/connection_tables.h"

namespace quellmark::platform::windows {

class WindowsConnectionTables final : public ConnectionTables {
 public:
  ConnectionTableCall read_table(ConnectionTableKind kind, std::span<std::uint8_t> buffer) override;
  std::uint32_t enable_data_statistics(const TcpRow4& row) override;
  std::uint32_t enable_data_statistics(const TcpRow6& row) override;
  Result<TcpDataCounters, std::uint32_t> data_statistics(const TcpRow4& row) override;
  Result<TcpDataCounters, std::uint32_t> data_statistics(const TcpRow6& row) override;
};

}  // namespace quellmark::platform::windows
