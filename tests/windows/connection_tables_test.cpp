// The real endpoint tables: all four read without error, and the test's own loopback connection
// is found by its ports. Wine 8 reports owner pid 0 on every row and lacks the statistics reads,
// so there the connection is collected without counters.

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "features/app_suspension_activity.h"
#include "observation/network_connections.h"
#include "platform/windows/connection_tables.h"
#include "platform/windows/dynamic_function.h"

namespace quellmark {
namespace {

// A connected pair of loopback TCP sockets, closed by the destructor.
class LoopbackConnection {
 public:
  LoopbackConnection() {
    WSADATA data;
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    if (!started_) return;
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    if (listen(listener_, 1) != 0) return;
    if (getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
    server_port_ = address.sin_port;
    client_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (connect(client_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    accepted_ = accept(listener_, nullptr, nullptr);
    sockaddr_in local{};
    length = sizeof local;
    if (getsockname(client_, reinterpret_cast<sockaddr*>(&local), &length) != 0) return;
    client_port_ = local.sin_port;
    connected_ = accepted_ != INVALID_SOCKET;
  }
  ~LoopbackConnection() {
    for (SOCKET s : {accepted_, client_, listener_}) {
      if (s != INVALID_SOCKET) closesocket(s);
    }
    if (started_) WSACleanup();
  }
  LoopbackConnection(const LoopbackConnection&) = delete;
  LoopbackConnection& operator=(const LoopbackConnection&) = delete;

  bool connected() const { return connected_; }
  // Ports as the tables hold them: network byte order in the low 16 bits.
  std::uint32_t client_port() const { return client_port_; }
  std::uint32_t server_port() const { return server_port_; }
  bool send_bytes(int count) {
    std::string bytes(static_cast<std::size_t>(count), 'x');
    return send(client_, bytes.data(), count, 0) == count;
  }

 private:
  bool started_ = false;
  bool connected_ = false;
  SOCKET listener_ = INVALID_SOCKET;
  SOCKET client_ = INVALID_SOCKET;
  SOCKET accepted_ = INVALID_SOCKET;
  std::uint32_t client_port_ = 0;
  std::uint32_t server_port_ = 0;
};

constexpr std::uint32_t kLoopback = 0x0100007F;  // 127.0.0.1 as the tables hold it
constexpr std::uint32_t kEstablished = 5;

TEST(WineConnectionTables, AllFourTablesReadAndTheOwnConnectionIsFound) {
  LoopbackConnection connection;
  ASSERT_TRUE(connection.connected());
  platform::windows::WindowsConnectionTables tables;

  auto tcp4 = read_tcp4_connections(tables);
  auto tcp6 = read_tcp6_connections(tables);
  auto udp4 = read_udp4_endpoints(tables);
  auto udp6 = read_udp6_endpoints(tables);
  ASSERT_TRUE(tcp4) << tcp4.error().message;
  ASSERT_TRUE(tcp6) << tcp6.error().message;
  ASSERT_TRUE(udp4) << udp4.error().message;
  ASSERT_TRUE(udp6) << udp6.error().message;
  std::printf("rows: tcp4 %zu, tcp6 %zu, udp4 %zu, udp6 %zu\n", tcp4->size(), tcp6->size(),
              udp4->size(), udp6->size());

  auto client = std::find_if(tcp4->begin(), tcp4->end(), [&](const platform::TcpRow4& row) {
    return row.local_port == connection.client_port() &&
           row.remote_port == connection.server_port();
  });
  ASSERT_NE(client, tcp4->end());
  EXPECT_EQ(client->state, kEstablished);
  EXPECT_EQ(client->local_address, kLoopback);
  EXPECT_EQ(client->remote_address, kLoopback);
  std::printf("own connection's owner pid: %u (own pid %lu)\n", client->owning_pid,
              GetCurrentProcessId());
  EXPECT_TRUE(client->owning_pid == 0 || client->owning_pid == GetCurrentProcessId());
  // The accepted end is there as well, its ports the other way round.
  EXPECT_TRUE(std::any_of(tcp4->begin(), tcp4->end(), [&](const platform::TcpRow4& row) {
    return row.local_port == connection.server_port() &&
           row.remote_port == connection.client_port() && row.state == kEstablished;
  }));
}

// Finds the connecting end of the test's own connection.
std::optional<platform::TcpRow4> client_row(platform::ConnectionTables& tables,
                                            const LoopbackConnection& connection) {
  auto rows = read_tcp4_connections(tables);
  if (!rows) return std::nullopt;
  for (const platform::TcpRow4& row : *rows) {
    if (row.local_port == connection.client_port() && row.remote_port == connection.server_port()) {
      return row;
    }
  }
  return std::nullopt;
}

TEST(WineConnectionTables, TheConnectionIsCollectedAndCountedWhereWindowsCounts) {
  LoopbackConnection connection;
  ASSERT_TRUE(connection.connected());
  platform::windows::WindowsConnectionTables tables;
  // Wine names no owner (pid 0) until a socket has sent, and the test's own pid after that.
  const std::string path = "C:\\Apps\\loopback.exe";
  const WatchedProcesses watched{{0, {"loopback.exe", path}},
                                 {GetCurrentProcessId(), {"loopback.exe", path}}};
  ASSERT_TRUE(collect_app_network_sample(tables, watched));  // switches collection on
  auto before = client_row(tables, connection);
  ASSERT_TRUE(before);
  ASSERT_TRUE(connection.send_bytes(3000));
  auto after = client_row(tables, connection);
  ASSERT_TRUE(after);
  std::printf("connecting end's owner pid before sending %u, after %u (own pid %lu)\n",
              before->owning_pid, after->owning_pid, GetCurrentProcessId());

  auto sample = collect_app_network_sample(tables, watched);
  ASSERT_TRUE(sample) << sample.error().message;
  const std::string key =
      "tcp4:" + std::to_string(kLoopback) + ":" + std::to_string(connection.client_port()) + ":" +
      std::to_string(kLoopback) + ":" + std::to_string(connection.server_port());
  ASSERT_EQ(sample->count(path), 1u);
  const ConnectionSample& connections = sample->at(path);
  ASSERT_EQ(connections.count(key), 1u);

  const bool windows_counts = platform::windows::resolve_system_function(
                                  L"iphlpapi.dll", "GetPerTcpConnectionEStats") != nullptr;
  if (windows_counts) {
    ASSERT_TRUE(connections.at(key).has_value());
    EXPECT_GE(connections.at(key)->bytes_out, 3000u);
  } else {
    // Wine: the read is missing, so the connection is there without counters.
    EXPECT_FALSE(connections.at(key).has_value());
    auto read = tables.data_statistics(*after);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), platform::windows::kMissingFunctionError);
  }
}

}  // namespace
}  // namespace quellmark
