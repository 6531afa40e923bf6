#include "support/fake_connection_tables.h"

#include <algorithm>

#include "support/win32_codes.h"

namespace quellmark::testing {

namespace {

using platform::ConnectionTableKind;

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_address(std::vector<std::uint8_t>& out, const platform::Ipv6Address& address) {
  out.insert(out.end(), address.begin(), address.end());
}

void put_row(std::vector<std::uint8_t>& out, const platform::TcpRow4& row) {
  for (std::uint32_t field : {row.state, row.local_address, row.local_port, row.remote_address,
                              row.remote_port, row.owning_pid}) {
    put_u32(out, field);
  }
}

void put_row(std::vector<std::uint8_t>& out, const platform::TcpRow6& row) {
  put_address(out, row.local_address);
  put_u32(out, row.local_scope_id);
  put_u32(out, row.local_port);
  put_address(out, row.remote_address);
  put_u32(out, row.remote_scope_id);
  put_u32(out, row.remote_port);
  put_u32(out, row.state);
  put_u32(out, row.owning_pid);
}

void put_row(std::vector<std::uint8_t>& out, const platform::UdpRow4& row) {
  put_u32(out, row.local_address);
  put_u32(out, row.local_port);
  put_u32(out, row.owning_pid);
}

void put_row(std::vector<std::uint8_t>& out, const platform::UdpRow6& row) {
  put_address(out, row.local_address);
  put_u32(out, row.local_scope_id);
  put_u32(out, row.local_port);
  put_u32(out, row.owning_pid);
}

template <class Row>
std::vector<std::uint8_t> encode(const std::vector<Row>& rows, std::optional<std::uint32_t> count) {
  std::vector<std::uint8_t> out;
  put_u32(out, count.value_or(static_cast<std::uint32_t>(rows.size())));
  for (const Row& row : rows)
    put_row(out, row);
  return out;
}

}  // namespace

std::vector<std::uint8_t> FakeConnectionTables::table_bytes(ConnectionTableKind kind) const {
  std::optional<std::uint32_t> count;
  if (auto found = count_override.find(kind); found != count_override.end()) count = found->second;
  switch (kind) {
    case ConnectionTableKind::Tcp4:
      return encode(tcp4, count);
    case ConnectionTableKind::Tcp6:
      return encode(tcp6, count);
    case ConnectionTableKind::Udp4:
      return encode(udp4, count);
    case ConnectionTableKind::Udp6:
      return encode(udp6, count);
  }
  return {};
}

platform::ConnectionTableResult FakeConnectionTables::read_table(ConnectionTableKind kind) {
  if (before_table_call) before_table_call(kind);
  ++reads[kind];
  auto& queue = scripted[kind];
  if (!queue.empty()) {
    const ScriptedTableFailure failure = queue.front();
    queue.pop_front();
    return err(platform::ConnectionTableError{
        failure.step, seam_error(failure.code, "Windows error " + std::to_string(failure.code))});
  }
  std::vector<std::uint8_t> bytes = table_bytes(kind);
  if (auto size = reported_size.find(kind);
      size != reported_size.end() && size->second < bytes.size())
    bytes.resize(size->second);
  return bytes;
}

FakeConnectionTables::Endpoints4 FakeConnectionTables::endpoints(const platform::TcpRow4& row) {
  return {row.local_address, row.local_port, row.remote_address, row.remote_port};
}

FakeConnectionTables::Endpoints6 FakeConnectionTables::endpoints(const platform::TcpRow6& row) {
  return {row.local_address,  row.local_scope_id,  row.local_port,
          row.remote_address, row.remote_scope_id, row.remote_port};
}

void FakeConnectionTables::set_counters(const platform::TcpRow4& row,
                                        platform::TcpDataCounters counters) {
  counters4_[endpoints(row)] = counters;
}

void FakeConnectionTables::set_counters(const platform::TcpRow6& row,
                                        platform::TcpDataCounters counters) {
  counters6_[endpoints(row)] = counters;
}

std::uint32_t FakeConnectionTables::enable_data_statistics(const platform::TcpRow4&) {
  ++enable_calls;
  return enable_status;
}

std::uint32_t FakeConnectionTables::enable_data_statistics(const platform::TcpRow6&) {
  ++enable_calls;
  return enable_status;
}

Result<platform::TcpDataCounters, std::uint32_t> FakeConnectionTables::data_statistics(
    const platform::TcpRow4& row) {
  ++statistics_calls;
  auto found = counters4_.find(endpoints(row));
  if (found == counters4_.end()) return Err<std::uint32_t>{statistics_error};
  return found->second;
}

Result<platform::TcpDataCounters, std::uint32_t> FakeConnectionTables::data_statistics(
    const platform::TcpRow6& row) {
  ++statistics_calls;
  auto found = counters6_.find(endpoints(row));
  if (found == counters6_.end()) return Err<std::uint32_t>{statistics_error};
  return found->second;
}

}  // namespace quellmark::testing
