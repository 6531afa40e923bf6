// Reading the endpoint tables whole: the size first, growth while the table outgrows the buffer,
// and a table whose size does not cover its rows read as empty.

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
using testing::ScriptedTableCall;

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
  // Asked for the size with no buffer, then read into a buffer of exactly that size.
  EXPECT_THAT(tables.buffer_sizes[ConnectionTableKind::Tcp4], ElementsAre(0u, 4u + 2 * 24));
  EXPECT_THAT(tables.buffer_sizes[ConnectionTableKind::Tcp6], ElementsAre(0u, 4u + 56));
  EXPECT_THAT(tables.buffer_sizes[ConnectionTableKind::Udp4], ElementsAre(0u, 4u + 12));
  EXPECT_THAT(tables.buffer_sizes[ConnectionTableKind::Udp6], ElementsAre(0u, 4u + 28));
}

TEST(NetworkConnections, TheBufferGrowsForAsLongAsTheTableOutgrowsIt) {
  FakeConnectionTables tables;
  tables.tcp4 = {{5, 1, 1, 1, 1, 1}};
  int calls = 0;
  // Two connections open between the sizing call and the first read, one more before the next.
  tables.before_table_call = [&](ConnectionTableKind) {
    ++calls;
    if (calls == 2) tables.tcp4.push_back({5, 2, 2, 2, 2, 2});
    if (calls == 2) tables.tcp4.push_back({5, 3, 3, 3, 3, 3});
    if (calls == 3) tables.tcp4.push_back({5, 4, 4, 4, 4, 4});
  };
  auto rows = read_tcp4_connections(tables);
  ASSERT_TRUE(rows) << rows.error().message;
  EXPECT_EQ(rows->size(), 4u);
  EXPECT_EQ(rows->back().owning_pid, 4u);
  EXPECT_THAT(tables.buffer_sizes[ConnectionTableKind::Tcp4],
              ElementsAre(0u, 4u + 24, 4u + 3 * 24, 4u + 4 * 24));
}

TEST(NetworkConnections, FailuresNameTheCallAndItsStatus) {
  struct Case {
    std::vector<ScriptedTableCall> calls;
    const char* text;
  };
  const Case cases[] = {
      {{{5, 0}}, "Network intent detection failed to size IP Helper table with error 5."},
      {{{122, 100}, {87, 0}},
       "Network intent detection failed to read IP Helper table with error 87."},
      // Too small again, but the table did not grow: no second chance.
      {{{122, 100}, {122, 100}},
       "Network intent detection failed to read IP Helper table with error 122."},
      {{{122, 100}, {122, 60}},
       "Network intent detection failed to read IP Helper table with error 122."},
  };
  for (const Case& c : cases) {
    FakeConnectionTables tables;
    tables.udp6 = {{address(1, 1), 0, 1, 1}};
    tables.scripted[ConnectionTableKind::Udp6] = {c.calls.begin(), c.calls.end()};
    auto rows = read_udp6_endpoints(tables);
    ASSERT_FALSE(rows) << c.text;
    EXPECT_EQ(rows.error().message, c.text);
    EXPECT_EQ(tables.buffer_sizes[ConnectionTableKind::Udp6].size(), c.calls.size()) << c.text;
  }
}

TEST(NetworkConnections, ASizeOfZeroIsAnEmptyTableWithoutARead) {
  for (std::uint32_t status : {0u, 122u}) {
    FakeConnectionTables tables;
    tables.tcp6 = {{address(1, 1), 0, 1, address(2, 2), 0, 2, 5, 9}};
    tables.scripted[ConnectionTableKind::Tcp6] = {{status, 0}};
    auto rows = read_tcp6_connections(tables);
    ASSERT_TRUE(rows) << status;
    EXPECT_TRUE(rows->empty());
    EXPECT_EQ(tables.buffer_sizes[ConnectionTableKind::Tcp6].size(), 1u);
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
  {
    // The read reports fewer bytes than its two rows take.
    FakeConnectionTables tables;
    tables.udp4 = {{1, 1, 1}, {2, 2, 2}};
    tables.scripted[ConnectionTableKind::Udp4] = {{122, 28}, {0, 27}};
    auto rows = read_udp4_endpoints(tables);
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->empty());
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
