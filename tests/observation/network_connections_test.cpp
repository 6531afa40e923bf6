// The endpoint tables as rows: every field through the byte layout, each failed step named with its
// code, and a table whose size does not cover its rows read as empty.

#include "observation/network_connections.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fake_connection_tables.h"

namespace quellmark {
namespace {

using platform::ConnectionTableKind;
using platform::TcpRow4;
using platform::TcpRow6;
using platform::UdpRow4;
using platform::UdpRow6;
using ::testing::ElementsAre;
using testing::FakeConnectionTables;
using testing::ScriptedTableFailure;
using Step = platform::ConnectionTableError::Step;

platform::Ipv6Address address(std::uint8_t first, std::uint8_t last) {
  platform::Ipv6Address bytes{};
  bytes[0] = first;
  bytes[15] = last;
  return bytes;
}

TEST(NetworkConnections, EveryFieldOfEveryTableSurvivesTheByteLayout) {
  FakeConnectionTables tables;
  tables.tcp4 = {{5, 0x0100007F, 0x5000, 0x0200000A, 0xBB01, 77},
                 {2, 0xFFFFFFFF, 0xFFFF, 0, 0, 0xFFFFFFFF}};
  tables.tcp6 = {{address(0xFE, 1), 7, 0x1F90, address(0x20, 2), 9, 0xBB01, 4, 81}};
  tables.udp4 = {{0x0100007F, 0x3500, 12}};
  tables.udp6 = {{address(0xFF, 3), 11, 0x3500, 13}};

  auto tcp4 = read_tcp4_connections(tables);
  auto tcp6 = read_tcp6_connections(tables);
  auto udp4 = read_udp4_endpoints(tables);
  auto udp6 = read_udp6_endpoints(tables);
  ASSERT_TRUE(tcp4 && tcp6 && udp4 && udp6);
  EXPECT_EQ(*tcp4, tables.tcp4);
  EXPECT_EQ(*tcp6, tables.tcp6);
  EXPECT_EQ(*udp4, tables.udp4);
  EXPECT_EQ(*udp6, tables.udp6);
  for (const ConnectionTableKind kind : {ConnectionTableKind::Tcp4, ConnectionTableKind::Tcp6,
                                         ConnectionTableKind::Udp4, ConnectionTableKind::Udp6})
    EXPECT_EQ(tables.reads[kind], 1) << static_cast<int>(kind);
}

TEST(NetworkConnections, FailuresNameTheStepAndItsStatus) {
  struct Case {
    ScriptedTableFailure failure;
    const char* text;
  };
  const Case cases[] = {
      {{Step::Size, 5}, "Network intent detection failed to size IP Helper table with error 5."},
      {{Step::Read, 87}, "Network intent detection failed to read IP Helper table with error 87."},
      {{Step::Read, 122},
       "Network intent detection failed to read IP Helper table with error 122."},
  };
  for (const Case& c : cases) {
    FakeConnectionTables tables;
    tables.udp6 = {{address(1, 1), 0, 1, 1}};
    tables.scripted[ConnectionTableKind::Udp6] = {c.failure};
    auto rows = read_udp6_endpoints(tables);
    ASSERT_FALSE(rows) << c.text;
    EXPECT_EQ(rows.error().message, c.text);
    EXPECT_EQ(tables.reads[ConnectionTableKind::Udp6], 1) << c.text;
  }
}

TEST(NetworkConnections, RowsBeyondTheReportedSizeMakeTheTableEmpty) {
  {
    // The count word claims a third row the table does not hold.
    FakeConnectionTables tables;
    tables.udp4 = {{1, 1, 1}, {2, 2, 2}};
    tables.count_override[ConnectionTableKind::Udp4] = 3;
    auto rows = read_udp4_endpoints(tables);
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->empty());
  }
  for (const std::uint32_t size : {27u, 3u, 0u}) {
    // The read reports fewer bytes than its two rows take, or than the count takes, or none.
    FakeConnectionTables tables;
    tables.udp4 = {{1, 1, 1}, {2, 2, 2}};
    tables.reported_size[ConnectionTableKind::Udp4] = size;
    auto rows = read_udp4_endpoints(tables);
    ASSERT_TRUE(rows) << size;
    EXPECT_TRUE(rows->empty()) << size;
  }
  {
    // A count smaller than the rows present reads that many.
    FakeConnectionTables tables;
    tables.udp4 = {{1, 1, 1}, {2, 2, 2}};
    tables.count_override[ConnectionTableKind::Udp4] = 1;
    auto rows = read_udp4_endpoints(tables);
    ASSERT_TRUE(rows);
    EXPECT_THAT(*rows, ElementsAre(UdpRow4{1, 1, 1}));
  }
}

}  // namespace
}  // namespace quellmark
