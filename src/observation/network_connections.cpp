#include "observation/network_connections.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace quellmark {

namespace {

using platform::ConnectionTableKind;

// Little-endian, as every table Windows writes.
std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) |
         static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

platform::Ipv6Address address_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
  platform::Ipv6Address address{};
  for (std::size_t i = 0; i < address.size(); ++i)
    address[i] = bytes[offset + i];
  return address;
}

platform::TcpRow4 tcp4_row(std::span<const std::uint8_t> b) {
  return {u32_at(b, 0), u32_at(b, 4), u32_at(b, 8), u32_at(b, 12), u32_at(b, 16), u32_at(b, 20)};
}

platform::TcpRow6 tcp6_row(std::span<const std::uint8_t> b) {
  return {address_at(b, 0), u32_at(b, 16), u32_at(b, 20), address_at(b, 24),
          u32_at(b, 40),    u32_at(b, 44), u32_at(b, 48), u32_at(b, 52)};
}

platform::UdpRow4 udp4_row(std::span<const std::uint8_t> b) {
  return {u32_at(b, 0), u32_at(b, 4), u32_at(b, 8)};
}

platform::UdpRow6 udp6_row(std::span<const std::uint8_t> b) {
  return {address_at(b, 0), u32_at(b, 16), u32_at(b, 20), u32_at(b, 24)};
}

std::string sizing_failure(std::uint32_t status) {
  return "Network intent detection failed to size IP Helper table with error " +
         std::to_string(status) + ".";
}

std::string read_failure(std::uint32_t status) {
  return "Network intent detection failed to read IP Helper table with error " +
         std::to_string(status) + ".";
}

template <class Row>
Result<std::vector<Row>> read_rows(platform::ConnectionTables& tables, ConnectionTableKind kind,
                                   std::size_t row_size,
                                   Row (*parse)(std::span<const std::uint8_t>)) {
  auto table = tables.read_table(kind);
  if (!table) {
    const platform::ConnectionTableError& error = table.error();
    return fail(error.step == platform::ConnectionTableError::Step::Size
                    ? sizing_failure(error.error.code)
                    : read_failure(error.error.code));
  }
  const std::vector<std::uint8_t>& buffer = *table;
  std::vector<Row> rows;
  if (buffer.size() < platform::kConnectionTableHeaderSize) return rows;
  const std::uint64_t count = u32_at(buffer, 0);
  const std::uint64_t needed = platform::kConnectionTableHeaderSize + count * row_size;
  if (buffer.size() < needed) return rows;
  rows.reserve(static_cast<std::size_t>(count));
  const std::span<const std::uint8_t> bytes(buffer);
  for (std::uint64_t i = 0; i < count; ++i) {
    rows.push_back(parse(bytes.subspan(
        platform::kConnectionTableHeaderSize + static_cast<std::size_t>(i) * row_size, row_size)));
  }
  return rows;
}

}  // namespace

Result<std::vector<platform::TcpRow4>> read_tcp4_connections(platform::ConnectionTables& tables) {
  return read_rows(tables, ConnectionTableKind::Tcp4, platform::kTcpRow4Size, &tcp4_row);
}

Result<std::vector<platform::TcpRow6>> read_tcp6_connections(platform::ConnectionTables& tables) {
  return read_rows(tables, ConnectionTableKind::Tcp6, platform::kTcpRow6Size, &tcp6_row);
}

Result<std::vector<platform::UdpRow4>> read_udp4_endpoints(platform::ConnectionTables& tables) {
  return read_rows(tables, ConnectionTableKind::Udp4, platform::kUdpRow4Size, &udp4_row);
}

Result<std::vector<platform::UdpRow6>> read_udp6_endpoints(platform::ConnectionTables& tables) {
  return read_rows(tables, ConnectionTableKind::Udp6, platform::kUdpRow6Size, &udp6_row);
}

}  // namespace quellmark
