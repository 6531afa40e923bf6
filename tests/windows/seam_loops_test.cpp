// The loops the Win32 side runs over a call, driven through stand-ins that answer as Windows
// does: an image path read with a growing buffer, the two-call size protocol, a table read again
// while it grows, the power scheme enumeration to its end and a power text read at its size. Each
// failure keeps the system's code and gets the seam's kind.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/windows/connection_tables.h"
#include "platform/windows/power_api.h"
#include "platform/windows/processes.h"
#include "platform/windows/sized_read.h"
#include "platform/windows/win_error.h"
#include "windows/support/child_process.h"

namespace quellmark {
namespace {

using platform::NativePath;
using platform::OsErrorKind;
using platform::OsResult;
using platform::windows::SizedAnswer;

// A path of `length` units, read into a buffer of `capacity` units as QueryFullProcessImageNameW
// does: one that does not fit with its terminator fails.
OsResult<NativePath> path_read(std::size_t length, std::uint32_t capacity) {
  // The extra unit is the terminator: 511 units fit a capacity of 512, while 512 units do not.
  if (length + 1 > capacity)
    return Err<platform::OsError>{platform::windows::windows_error(ERROR_INSUFFICIENT_BUFFER)};
  NativePath path;
  // An ASCII letter takes one byte in UTF-8 and one unit in UTF-16, so both forms of the path have
  // the same length.
  path.text = std::string(length, 'a');
  path.units.assign(length, u'a');
  return path;
}

// The reader doubles its buffer as long as the answer is ERROR_INSUFFICIENT_BUFFER and gives up
// after 32768 units. The sequence of capacities is checked as well as the result, so a skipped or
// repeated size would show.
TEST(WineSeamLoops, TheImagePathBufferGrowsUpToItsLimit) {
  struct Case {
    std::size_t length;
    bool found;
    std::vector<std::uint32_t> capacities;
  };
  const std::vector<std::uint32_t> all = {512, 1024, 2048, 4096, 8192, 16384, 32768};
  // The lengths sit on the edges of the buffer sizes. 511 + 1 fits the first buffer and 512 + 1
  // needs the second. 20000 is too long for 16384 and takes all seven reads. 32767 + 1 just fits
  // the last buffer, and 32768 fails after the same seven reads.
  const Case cases[] = {
      {20, true, {512}},  {511, true, {512}},  {512, true, {512, 1024}}, {20000, true, all},
      {32767, true, all}, {32768, false, all}, {40000, false, all},
  };
  for (const Case& c : cases) {
    std::vector<std::uint32_t> capacities;
    auto path = platform::windows::read_growing_path([&](std::uint32_t capacity) {
      capacities.push_back(capacity);
      return path_read(c.length, capacity);
    });
    EXPECT_EQ(path.has_value(), c.found) << c.length;
    if (path) {
      EXPECT_EQ(path->text.size(), c.length);
    } else {
      // Past the limit the last answer is passed on with its code unchanged, and its kind is the
      // general Failed.
      EXPECT_EQ(path.error().code, static_cast<std::uint32_t>(ERROR_INSUFFICIENT_BUFFER));
      EXPECT_EQ(path.error().kind, OsErrorKind::Failed);
    }
    EXPECT_EQ(capacities, c.capacities) << c.length;
  }
}

TEST(WineSeamLoops, AnEmptyImagePathIsInvalidDataAndOtherFailuresEndTheRead) {
  // One counter serves both halves, so 1 and then 2 mean a single read in each.
  int reads = 0;
  auto empty = platform::windows::read_growing_path([&](std::uint32_t) -> OsResult<NativePath> {
    ++reads;
    return NativePath{};
  });
  ASSERT_FALSE(empty);
  // A read that succeeds with no text is turned into an error, so a caller does not receive an
  // empty path as a valid one.
  EXPECT_EQ(empty.error().code, static_cast<std::uint32_t>(ERROR_INVALID_DATA));
  EXPECT_EQ(reads, 1);

  auto refused = platform::windows::read_growing_path([&](std::uint32_t) -> OsResult<NativePath> {
    ++reads;
    return Err<platform::OsError>{platform::windows::windows_error(ERROR_ACCESS_DENIED)};
  });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, OsErrorKind::AccessDenied);
  EXPECT_EQ(reads, 2) << "a refusal is not asked again with more room";
}

TEST(WineSeamLoops, TheImagePathOfARealProcessIsReadWhole) {
  testing::ChildProcess child(L"C:\\windows\\system32\\ping.exe -n 60 127.0.0.1");
  ASSERT_TRUE(child.started());
  platform::windows::WindowsProcesses processes;
  auto handle =
      processes.open_process(child.pid(), platform::process_access::kQueryLimitedInformation);
  ASSERT_TRUE(handle) << handle.error().message;
  auto whole = processes.image_path(**handle);
  ASSERT_TRUE(whole) << whole.error().message;
  // A single read at the largest capacity is the yardstick: the growing read must give the same
  // path, in all that NativePath compares.
  auto direct = processes.image_name(**handle, 32768);
  ASSERT_TRUE(direct);
  EXPECT_EQ(*whole, *direct);
}

// Answers in order, each call's room recorded.
struct ScriptedSizes {
  std::vector<SizedAnswer> answers;
  std::vector<std::uint32_t> rooms;
  // The room is recorded first, so the index of the current answer is one less than the number of
  // rooms. A call beyond the script gets ERROR_GEN_FAILURE, and the extra room shows up in the
  // comparison of `rooms`.
  SizedAnswer operator()(std::uint32_t room) {
    rooms.push_back(room);
    const std::size_t at = rooms.size() - 1;
    return at < answers.size() ? answers[at] : SizedAnswer{ERROR_GEN_FAILURE, 0};
  }
};

// The first call offers no room and asks for the size, and the second offers exactly that size. A
// reported size of 0 ends the exchange after one call, and a fill that is still too small is an
// error here, with no third call.
TEST(WineSeamLoops, TheTwoCallSizeProtocol) {
  struct Case {
    const char* name;
    std::vector<SizedAnswer> answers;
    std::uint32_t size;  // when `code` is 0
    std::uint32_t code;  // the failure's code
    std::vector<std::uint32_t> rooms;
  };
  // The result is the smaller of the room and the size the fill reports: 32 of 256 gives 32, while
  // 300 of 256 gives 256, so a caller does not read past its buffer.
  const Case cases[] = {
      {"too small, then filled", {{ERROR_INSUFFICIENT_BUFFER, 256}, {0, 256}}, 256, 0, {0, 256}},
      {"a size query that succeeds gives the size too", {{0, 256}, {0, 256}}, 256, 0, {0, 256}},
      {"nothing to fill", {{ERROR_INSUFFICIENT_BUFFER, 0}}, 0, 0, {0}},
      {"nothing at all", {{0, 0}}, 0, 0, {0}},
      {"only what the fill reports", {{ERROR_INSUFFICIENT_BUFFER, 256}, {0, 32}}, 32, 0, {0, 256}},
      {"never more than the room", {{ERROR_INSUFFICIENT_BUFFER, 256}, {0, 300}}, 256, 0, {0, 256}},
      {"the size query refused", {{ERROR_ACCESS_DENIED, 0}}, 0, ERROR_ACCESS_DENIED, {0}},
      {"the fill failed", {{ERROR_INSUFFICIENT_BUFFER, 256}, {31, 0}}, 0, 31, {0, 256}},
      {"the fill still too small",
       {{ERROR_INSUFFICIENT_BUFFER, 256}, {ERROR_INSUFFICIENT_BUFFER, 512}},
       0,
       ERROR_INSUFFICIENT_BUFFER,
       {0, 256}},
  };
  for (const Case& c : cases) {
    ScriptedSizes call{c.answers, {}};
    // Passed by reference so that the rooms are recorded in `call` itself and not in a copy.
    auto size = platform::windows::read_at_reported_size(std::ref(call));
    if (c.code == 0) {
      ASSERT_TRUE(size) << c.name;
      EXPECT_EQ(*size, c.size) << c.name;
    } else {
      ASSERT_FALSE(size) << c.name;
      EXPECT_EQ(size.error().code, c.code) << c.name;
      EXPECT_EQ(size.error().kind, platform::windows::windows_error_kind(c.code)) << c.name;
    }
    EXPECT_EQ(call.rooms, c.rooms) << c.name;
  }
}

// A table of `rows` 4-byte rows after its count, read as GetExtendedUdpTable does; `grow` adds rows
// before the call of that number (counting from 1).
struct GrowingTable {
  std::uint32_t rows = 1;
  std::vector<std::pair<int, std::uint32_t>> grow;  // (call, rows added)
  // Replaces the first answers by position. Once they are used up, the table answers by its own
  // size again.
  std::vector<SizedAnswer> scripted;                // answers that replace the natural ones
  // The size of the buffer in each call, whose count also serves as the call number.
  std::vector<std::size_t> buffers;

  // Four bytes for the count and four for each row, so 3 rows take 16 bytes.
  std::uint32_t size() const { return 4 + rows * 4; }
  SizedAnswer operator()(std::span<std::uint8_t> buffer) {
    buffers.push_back(buffer.size());
    const int call = static_cast<int>(buffers.size());
    // Rows join before the size is compared, so a buffer that matched the previous answer can be
    // too small by the time it arrives.
    for (const auto& [at, added] : grow)
      if (at == call) rows += added;
    // Calls count from 1 and the script from 0. A scripted answer leaves the buffer untouched.
    if (static_cast<std::size_t>(call) <= scripted.size()) return scripted[call - 1];
    if (buffer.size() < size()) return {ERROR_INSUFFICIENT_BUFFER, size()};
    // Bytes after the count hold their own index, and the count's bytes are cleared before its low
    // byte is set. One byte is enough for the few rows used here.
    for (std::size_t i = 0; i < size(); ++i)
      buffer[i] = static_cast<std::uint8_t>(i < 4 ? 0 : i);
    buffer[0] = static_cast<std::uint8_t>(rows);
    return {0, size()};
  }
};

TEST(WineSeamLoops, ATableIsReadAgainForAsLongAsItOutgrowsTheBuffer) {
  // Two rows join between the sizing call and the first read, one more before the next.
  GrowingTable table{1, {{2, 2}, {3, 1}}, {}, {}};
  auto bytes = platform::windows::read_growing_table(std::ref(table));
  ASSERT_TRUE(bytes) << bytes.error().error.message;
  EXPECT_EQ(bytes->size(), 4u + 4 * 4);
  EXPECT_EQ((*bytes)[0], 4u);
  // The trace: an empty buffer learns of 1 row, 8 bytes. Two rows join, so 8 is too small and 16
  // is asked for. One more joins, so 16 is too small and 20 is asked for. The fourth call fits
  // with 4 rows.
  EXPECT_EQ(table.buffers, (std::vector<std::size_t>{0, 4 + 4, 4 + 3 * 4, 4 + 4 * 4}));
}

// Another read is made when the reported size exceeds the buffer just offered. An equal or smaller
// size ends the loop, which keeps a call that repeats the same refusal from being asked forever.
TEST(WineSeamLoops, TableFailuresNameTheirStepAndKeepTheCode) {
  using Step = platform::ConnectionTableError::Step;
  struct Case {
    const char* name;
    std::vector<SizedAnswer> scripted;
    Step step;
    std::uint32_t code;
    std::size_t calls;
  };
  const Case cases[] = {
      {"the size refused", {{ERROR_ACCESS_DENIED, 0}}, Step::Size, ERROR_ACCESS_DENIED, 1},
      {"the read failed", {{ERROR_INSUFFICIENT_BUFFER, 100}, {87, 0}}, Step::Read, 87, 2},
      // Too small again, but the table did not grow: no second chance.
      {"too small at the same size",
       {{ERROR_INSUFFICIENT_BUFFER, 100}, {ERROR_INSUFFICIENT_BUFFER, 100}},
       Step::Read,
       ERROR_INSUFFICIENT_BUFFER,
       2},
      {"too small at a smaller size",
       {{ERROR_INSUFFICIENT_BUFFER, 100}, {ERROR_INSUFFICIENT_BUFFER, 60}},
       Step::Read,
       ERROR_INSUFFICIENT_BUFFER,
       2},
  };
  for (const Case& c : cases) {
    GrowingTable table{1, {}, c.scripted, {}};
    auto bytes = platform::windows::read_growing_table(std::ref(table));
    ASSERT_FALSE(bytes) << c.name;
    // A failure of the first call belongs to Size, and one of a later call to Read, so the two can
    // be told apart even with the same code.
    EXPECT_EQ(bytes.error().step, c.step) << c.name;
    EXPECT_EQ(bytes.error().error.code, c.code) << c.name;
    EXPECT_EQ(table.buffers.size(), c.calls) << c.name;
  }
  GrowingTable refused{1, {}, {{ERROR_ACCESS_DENIED, 0}}, {}};
  EXPECT_EQ(platform::windows::read_growing_table(std::ref(refused)).error().error.kind,
            OsErrorKind::AccessDenied);
}

TEST(WineSeamLoops, ATableOfSizeZeroIsEmptyWithoutARead) {
  // Size 0 means an empty table whether the sizing call succeeds or says the buffer is too small.
  // In both cases the one call is the sizing call.
  for (const std::uint32_t status : {0u, static_cast<std::uint32_t>(ERROR_INSUFFICIENT_BUFFER)}) {
    GrowingTable table{1, {}, {{status, 0}}, {}};
    auto bytes = platform::windows::read_growing_table(std::ref(table));
    ASSERT_TRUE(bytes) << status;
    EXPECT_TRUE(bytes->empty());
    EXPECT_EQ(table.buffers.size(), 1u);
  }
}

TEST(WineSeamLoops, OnlyTheBytesTheReadReportsCrossTheSeam) {
  // The buffer has 12 bytes but the read reports 11, so the result is cut to 11 and the last byte
  // is not handed on.
  GrowingTable table{2, {}, {{ERROR_INSUFFICIENT_BUFFER, 12}, {0, 11}}, {}};
  auto bytes = platform::windows::read_growing_table(std::ref(table));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), 11u);
}

platform::PowerGuid scheme_number(std::uint32_t n) { return platform::PowerGuid{n, 0, 0, {}}; }

// Indices are asked from 0 upward until the first answer other than 0. ERROR_NO_MORE_ITEMS there
// completes the list. Any other code fails the whole call with the index it came from, and the
// schemes gathered so far are not returned.
TEST(WineSeamLoops, TheSchemeEnumerationRunsToItsEnd) {
  struct Case {
    const char* name;
    std::uint32_t schemes;       // indices below answer a scheme
    std::uint32_t end_code;      // the answer at the first index past them
    std::uint32_t failed_index;  // when end_code is not ERROR_NO_MORE_ITEMS
  };
  const Case cases[] = {
      {"three schemes", 3, ERROR_NO_MORE_ITEMS, 0},
      {"none", 0, ERROR_NO_MORE_ITEMS, 0},
      {"failed at the third", 2, 31, 2},
      {"failed at once", 0, ERROR_CALL_NOT_IMPLEMENTED, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::uint32_t> asked;
    auto schemes = platform::windows::enumerate_to_end(
        [&](std::uint32_t index, platform::PowerGuid& scheme) -> std::uint32_t {
          asked.push_back(index);
          if (index >= c.schemes) return c.end_code;
          // The offset of 100 keeps a scheme from being mistaken for its index or for a zeroed
          // GUID.
          scheme = scheme_number(100 + index);
          return 0;
        });
    if (c.end_code == ERROR_NO_MORE_ITEMS) {
      ASSERT_TRUE(schemes) << c.name;
      ASSERT_EQ(schemes->size(), c.schemes) << c.name;
      for (std::uint32_t i = 0; i < c.schemes; ++i)
        EXPECT_EQ((*schemes)[i], scheme_number(100 + i));
    } else {
      ASSERT_FALSE(schemes) << c.name;
      EXPECT_EQ(schemes.error().index, c.failed_index) << c.name;
      EXPECT_EQ(schemes.error().error.code, c.end_code) << c.name;
    }
    // The end takes a call of its own: three schemes mean four calls, and an empty list still
    // means one.
    EXPECT_EQ(asked.size(), c.schemes + 1u) << c.name;
  }
}

// A power API that never says "no more items" cannot hold its caller: the list fails at the
// bound, having asked no further. One full list at the bound less one still succeeds.
TEST(WineSeamLoops, AnEnumerationWithoutAnEndFailsAtItsBound) {
  using platform::windows::kMaxEnumeratedSchemes;
  // The first value has exactly as many schemes as the bound allows, and the second answers a
  // scheme at every index that can be reached before it.
  for (const std::uint32_t schemes : {kMaxEnumeratedSchemes, std::uint32_t{0xFFFFFFFF}}) {
    const bool ends = schemes == kMaxEnumeratedSchemes;
    SCOPED_TRACE(ends ? "ends at the bound" : "never ends");
    std::uint32_t asked = 0;
    auto listed = platform::windows::enumerate_to_end(
        [&](std::uint32_t index, platform::PowerGuid& scheme) -> std::uint32_t {
          ++asked;
          if (index >= schemes) return ERROR_NO_MORE_ITEMS;
          scheme = scheme_number(index);
          return 0;
        });
    // Both runs ask indices 0 up to and including the bound. At that last index the first run
    // hears that there are no more items and succeeds, while the second is given one scheme too
    // many and fails.
    EXPECT_EQ(asked, kMaxEnumeratedSchemes + 1);
    if (ends) {
      ASSERT_TRUE(listed);
      EXPECT_EQ(listed->size(), kMaxEnumeratedSchemes);
    } else {
      ASSERT_FALSE(listed);
      EXPECT_EQ(listed.error().index, kMaxEnumeratedSchemes);
      EXPECT_NE(std::string(listed.error().error.message.view()).find("without an end"),
                std::string::npos);
    }
  }
}

// A text of UTF-16 units (with its terminator) answered as PowerReadFriendlyName does; the
// codes replace the size query's and the read's answers when not 0.
struct PowerText {
  // The test table gives the text without a terminator, and the test loop adds it.
  std::u16string units;
  DWORD size_code = ERROR_MORE_DATA;  // what a size query answers (ERROR_MORE_DATA or success)
  DWORD read_code = 0;
  int calls = 0;

  // `size` counts bytes, not units, and goes both ways: the caller's room on entry, the text's
  // size on return.
  std::uint32_t operator()(std::uint8_t* buffer, std::uint32_t& size) {
    ++calls;
    const auto bytes = static_cast<std::uint32_t>(units.size() * 2);
    // A null buffer marks the size query. The size is filled in even when `size_code` is a
    // refusal, so the reader has to go by the code.
    if (!buffer) {
      size = bytes;
      return size_code;
    }
    // Comes before the room is checked, so a scripted failure is returned even when the buffer is
    // large enough.
    if (read_code != 0) return read_code;
    if (size < bytes) return ERROR_MORE_DATA;
    for (std::size_t i = 0; i < units.size(); ++i) {
      // Low byte first, as Windows lays out UTF-16: the unit 0x00E9 becomes the bytes E9 00.
      buffer[2 * i] = static_cast<std::uint8_t>(units[i] & 0xFF);
      buffer[2 * i + 1] = static_cast<std::uint8_t>(units[i] >> 8);
    }
    size = bytes;
    return 0;
  }
};

TEST(WineSeamLoops, APowerTextIsReadAtTheSizeTheSystemAsksFor) {
  using Step = platform::PowerTextError::Step;
  struct Case {
    const char* name;
    PowerText text;
    std::string read;  // when `code` is 0
    Step step;
    std::uint32_t code;
    int calls;
  };
  // "Balanced" is 8 units plus the terminator, so 18 bytes are asked for and then read. In the
  // conversion cases U+00E9 becomes C3 A9, the surrogate pair of U+1F600 becomes one four-byte
  // sequence, and a lone 0xD800 becomes U+FFFD, which is EF BF BD. A NUL inside the units cuts the
  // text there, although the read covers everything after it too.
  const Case cases[] = {
      {"more data, then the text", {u"Balanced", ERROR_MORE_DATA, 0}, "Balanced", Step::Read, 0, 2},
      {"a size query that succeeds", {u"Balanced", 0, 0}, "Balanced", Step::Read, 0, 2},
      {"UTF-16 to UTF-8",
       {u"A\u00e9\U0001F600", ERROR_MORE_DATA, 0},
       "A\xC3\xA9\xF0\x9F\x98\x80",
       Step::Read,
       0,
       2},
      {"an unpaired surrogate",
       {std::u16string(u"x") + char16_t(0xD800) + u"y", 0, 0},
       "x\xEF\xBF\xBDy",
       Step::Read,
       0,
       2},
      {"up to the first NUL",
       {std::u16string(u"ab") + char16_t(0) + u"cd", 0, 0},
       "ab",
       Step::Read,
       0,
       2},
      {"size 0 is an empty text", {u"", 0, 0}, "", Step::Read, 0, 1},
      {"the size query refused",
       {u"Balanced", ERROR_INVALID_PARAMETER, 0},
       "",
       Step::Size,
       ERROR_INVALID_PARAMETER,
       1},
      {"the read failed",
       {u"Balanced", ERROR_MORE_DATA, ERROR_ACCESS_DENIED},
       "",
       Step::Read,
       ERROR_ACCESS_DENIED,
       2},
  };
  for (const Case& c : cases) {
    // The cases are const and the call operator counts its calls, so each case runs on a copy.
    PowerText text = c.text;
    // An empty text gets no terminator, so its size query reports 0 bytes and the reader stops
    // after one call. With a terminator it would report 2 bytes and need a second.
    if (!text.units.empty()) text.units.push_back(0);
    // By reference, so the calls are counted in `text` and can be checked below.
    auto read = platform::windows::read_sized_text(std::ref(text));
    if (c.code == 0) {
      ASSERT_TRUE(read) << c.name;
      EXPECT_EQ(*read, c.read) << c.name;
    } else {
      ASSERT_FALSE(read) << c.name;
      EXPECT_EQ(read.error().step, c.step) << c.name;
      EXPECT_EQ(read.error().error.code, c.code) << c.name;
    }
    EXPECT_EQ(text.calls, c.calls) << c.name;
  }
}

}  // namespace
}  // namespace quellmark
