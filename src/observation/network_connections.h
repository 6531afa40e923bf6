#pragma once

// The TCP and UDP endpoint tables with their owning process ids, as rows of the tables the seam
// reads whole.

#include <vector>

#include "core/result.h"
#include "platform/connection_tables.h"

namespace quellmark {

// The rows in table order. A table whose reported size does not cover its own row count is
// read as empty. Failures are "Network intent detection failed to size IP Helper table with
// error {}." and "Network intent detection failed to read IP Helper table with error {}.".
Result<std::vector<platform::TcpRow4>> read_tcp4_connections(platform::ConnectionTables& tables);
Result<std::vector<platform::TcpRow6>> read_tcp6_connections(platform::ConnectionTables& tables);
Result<std::vector<platform::UdpRow4>> read_udp4_endpoints(platform::ConnectionTables& tables);
Result<std::vector<platform::UdpRow6>> read_udp6_endpoints(platform::ConnectionTables& tables);

}  // namespace quellmark
