#pragma once

// The IP Helper endpoint tables and the extended TCP statistics on Win32. Every IP Helper call is
// resolved at run time: Wine 8 lacks the statistics reads.

#include <functional>
#include <span>

#include "platform/connection_tables.h"
#include "platform/windows/sized_read.h"

namespace quellmark::platform::windows {

// A table read over one table call (which fills `buffer`, or only sizes it when empty): the size
// query, then reads at the size reported while the table outgrows the buffer (a size that does
// not grow ends in the read's ERROR_INSUFFICIENT_BUFFER).
ConnectionTableResult read_growing_table(
    const std::function<SizedAnswer(std::span<std::uint8_t> buffer)>& call);

class WindowsConnectionTables final : public ConnectionTables {
 public:
  ConnectionTableResult read_table(ConnectionTableKind kind) override;
  std::uint32_t enable_data_statistics(const TcpRow4& row) override;
  std::uint32_t enable_data_statistics(const TcpRow6& row) override;
  Result<TcpDataCounters, std::uint32_t> data_statistics(const TcpRow4& row) override;
  Result<TcpDataCounters, std::uint32_t> data_statistics(const TcpRow6& row) override;
};

}  // namespace quellmark::platform::windows
