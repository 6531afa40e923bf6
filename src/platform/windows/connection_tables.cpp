#include "platform/windows/connection_tables.h"

// winsock2.h must come before windows.h, which dynamic_function.h pulls in.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <tcpestats.h>

#include <cstddef>
#include <cstring>
#include <limits>

#include "platform/windows/dynamic_function.h"
#include "platform/windows/win_error.h"

namespace quellmark::platform::windows {

namespace {

// The portable reader walks the tables by these layouts.
static_assert(sizeof(MIB_TCPROW_OWNER_PID) == kTcpRow4Size);
static_assert(sizeof(MIB_TCP6ROW_OWNER_PID) == kTcpRow6Size);
static_assert(sizeof(MIB_UDPROW_OWNER_PID) == kUdpRow4Size);
static_assert(sizeof(MIB_UDP6ROW_OWNER_PID) == kUdpRow6Size);
static_assert(offsetof(MIB_TCPTABLE_OWNER_PID, table) == kConnectionTableHeaderSize);
static_assert(offsetof(MIB_TCP6TABLE_OWNER_PID, table) == kConnectionTableHeaderSize);
static_assert(offsetof(MIB_UDPTABLE_OWNER_PID, table) == kConnectionTableHeaderSize);
static_assert(offsetof(MIB_UDP6TABLE_OWNER_PID, table) == kConnectionTableHeaderSize);
static_assert(sizeof(TCP_ESTATS_DATA_ROD_v0) == 96);

using GetExtendedTcpTableFn = DWORD WINAPI(PVOID, PDWORD, BOOL, ULONG, TCP_TABLE_CLASS, ULONG);
using GetExtendedUdpTableFn = DWORD WINAPI(PVOID, PDWORD, BOOL, ULONG, UDP_TABLE_CLASS, ULONG);
using SetTcp4EStatsFn = ULONG WINAPI(PMIB_TCPROW, TCP_ESTATS_TYPE, PUCHAR, ULONG, ULONG, ULONG);
using SetTcp6EStatsFn = ULONG WINAPI(PMIB_TCP6ROW, TCP_ESTATS_TYPE, PUCHAR, ULONG, ULONG, ULONG);
using GetTcp4EStatsFn = ULONG WINAPI(PMIB_TCPROW, TCP_ESTATS_TYPE, PUCHAR, ULONG, ULONG, PUCHAR,
                                     ULONG, ULONG, PUCHAR, ULONG, ULONG);
using GetTcp6EStatsFn = ULONG WINAPI(PMIB_TCP6ROW, TCP_ESTATS_TYPE, PUCHAR, ULONG, ULONG, PUCHAR,
                                     ULONG, ULONG, PUCHAR, ULONG, ULONG);

template <class Fn>
Fn* iphlpapi(const char* name) {
  return resolve_function<Fn>(L"iphlpapi.dll", name);
}

MIB_TCPROW native_row(const TcpRow4& row) {
  MIB_TCPROW native{};
  native.dwState = row.state;
  native.dwLocalAddr = row.local_address;
  native.dwLocalPort = row.local_port;
  native.dwRemoteAddr = row.remote_address;
  native.dwRemotePort = row.remote_port;
  return native;
}

MIB_TCP6ROW native_row(const TcpRow6& row) {
  MIB_TCP6ROW native{};
  native.State = static_cast<MIB_TCP_STATE>(row.state);
  std::memcpy(&native.LocalAddr, row.local_address.data(), row.local_address.size());
  native.dwLocalScopeId = row.local_scope_id;
  native.dwLocalPort = row.local_port;
  std::memcpy(&native.RemoteAddr, row.remote_address.data(), row.remote_address.size());
  native.dwRemoteScopeId = row.remote_scope_id;
  native.dwRemotePort = row.remote_port;
  return native;
}

// Collection is switched on and never back off (see collect_tcp_connections).
template <class Fn, class NativeRow>
std::uint32_t enable_collection(Fn* set, NativeRow native) {
  if (!set) return kMissingFunctionError;
  TCP_ESTATS_DATA_RW_v0 rw{};
  rw.EnableCollection = TRUE;
  return set(&native, TcpConnectionEstatsData, reinterpret_cast<PUCHAR>(&rw), 0, sizeof rw, 0);
}

template <class Fn, class NativeRow>
Result<TcpDataCounters, std::uint32_t> read_counters(Fn* get, NativeRow native) {
  if (!get) return Err<std::uint32_t>{kMissingFunctionError};
  TCP_ESTATS_DATA_ROD_v0 rod{};
  const ULONG status = get(&native, TcpConnectionEstatsData, nullptr, 0, 0, nullptr, 0, 0,
                           reinterpret_cast<PUCHAR>(&rod), 0, sizeof rod);
  if (status != NO_ERROR) return Err<std::uint32_t>{static_cast<std::uint32_t>(status)};
  return TcpDataCounters{rod.DataBytesIn, rod.DataBytesOut};
}

}  // namespace

ConnectionTableResult read_growing_table(
    const std::function<SizedAnswer(std::span<std::uint8_t> buffer)>& call) {
  using Step = ConnectionTableError::Step;
  const auto failure = [](Step step, std::uint32_t code) {
    return err(ConnectionTableError{step, windows_error(code)});
  };
  const SizedAnswer sizing = call({});
  if (sizing.error != 0 && sizing.error != ERROR_INSUFFICIENT_BUFFER)
    return failure(Step::Size, sizing.error);
  if (sizing.size == 0) return std::vector<std::uint8_t>{};
  std::vector<std::uint8_t> buffer(sizing.size, 0);
  SizedAnswer read = call(buffer);
  // The table may grow between two calls; only a size that does not grow is a failure.
  while (read.error == ERROR_INSUFFICIENT_BUFFER && read.size > buffer.size()) {
    buffer.assign(read.size, 0);
    read = call(buffer);
  }
  if (read.error != 0) return failure(Step::Read, read.error);
  if (read.size < buffer.size()) buffer.resize(read.size);
  return buffer;
}

ConnectionTableResult WindowsConnectionTables::read_table(ConnectionTableKind kind) {
  static GetExtendedTcpTableFn* const tcp = iphlpapi<GetExtendedTcpTableFn>("GetExtendedTcpTable");
  static GetExtendedUdpTableFn* const udp = iphlpapi<GetExtendedUdpTableFn>("GetExtendedUdpTable");
  const bool is_tcp = kind == ConnectionTableKind::Tcp4 || kind == ConnectionTableKind::Tcp6;
  const ULONG family =
      kind == ConnectionTableKind::Tcp4 || kind == ConnectionTableKind::Udp4 ? AF_INET : AF_INET6;
  return read_growing_table([&](std::span<std::uint8_t> buffer) -> SizedAnswer {
    if (buffer.size() > std::numeric_limits<DWORD>::max()) return {ERROR_INVALID_PARAMETER, 0};
    DWORD size = static_cast<DWORD>(buffer.size());
    void* data = buffer.empty() ? nullptr : buffer.data();
    DWORD status = kMissingFunctionError;
    if (is_tcp && tcp) status = tcp(data, &size, FALSE, family, TCP_TABLE_OWNER_PID_ALL, 0);
    if (!is_tcp && udp) status = udp(data, &size, FALSE, family, UDP_TABLE_OWNER_PID, 0);
    return {static_cast<std::uint32_t>(status), static_cast<std::uint32_t>(size)};
  });
}

std::uint32_t WindowsConnectionTables::enable_data_statistics(const TcpRow4& row) {
  static SetTcp4EStatsFn* const set = iphlpapi<SetTcp4EStatsFn>("SetPerTcpConnectionEStats");
  return enable_collection(set, native_row(row));
}

std::uint32_t WindowsConnectionTables::enable_data_statistics(const TcpRow6& row) {
  static SetTcp6EStatsFn* const set = iphlpapi<SetTcp6EStatsFn>("SetPerTcp6ConnectionEStats");
  return enable_collection(set, native_row(row));
}

Result<TcpDataCounters, std::uint32_t> WindowsConnectionTables::data_statistics(
    const TcpRow4& row) {
  static GetTcp4EStatsFn* const get = iphlpapi<GetTcp4EStatsFn>("GetPerTcpConnectionEStats");
  return read_counters(get, native_row(row));
}

Result<TcpDataCounters, std::uint32_t> WindowsConnectionTables::data_statistics(
    const TcpRow6& row) {
  static GetTcp6EStatsFn* const get = iphlpapi<GetTcp6EStatsFn>("GetPerTcp6ConnectionEStats");
  return read_counters(get, native_row(row));
}

}  // namespace quellmark::platform::windows
