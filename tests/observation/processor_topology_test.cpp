#include "observation/processor_topology.h"

#include <gtest/gtest.h>

#include "support/fake_system.h"

namespace quellmark {
namespace {

using testing::CoreRecordsBuilder;
using testing::FakeSystemInfo;

std::vector<LogicalProcessor> parse(const CoreRecordsBuilder& records) {
  auto list = parse_processor_core_records(records.bytes);
  EXPECT_TRUE(list.has_value());
  return list.value_or(std::vector<LogicalProcessor>{});
}

TEST(ProcessorTopology, HybridCoresWithSiblings) {
  // Four performance cores with two threads each (processors 0-7), then eight efficiency cores.
  CoreRecordsBuilder records;
  for (int core = 0; core < 4; ++core)
    records.core(1, {{0x3ull << (2 * core), 0}});
  for (int core = 0; core < 8; ++core)
    records.core(0, {{0x100ull << core, 0}});
  const auto list = parse(records);
  ASSERT_EQ(list.size(), 16u);
  for (std::uint64_t i = 0; i < 16; ++i) {
    EXPECT_EQ(list[i].index, i);
    if (i < 8) {
      EXPECT_EQ(list[i].core, i / 2);
      EXPECT_EQ(list[i].kind, CoreKind::Performance);
      EXPECT_EQ(list[i].efficiency_class, 1);
    } else {
      EXPECT_EQ(list[i].core, 4 + (i - 8));
      EXPECT_EQ(list[i].kind, CoreKind::Efficiency);
    }
  }
}

TEST(ProcessorTopology, KindsFromTheClassesPresent) {
  CoreRecordsBuilder three;
  three.core(2, {{0x1, 0}}).core(1, {{0x2, 0}}).core(0, {{0x4, 0}});
  const auto list = parse(three);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].kind, CoreKind::Performance);
  EXPECT_EQ(list[1].kind, CoreKind::Uniform);  // the middle class
  EXPECT_EQ(list[2].kind, CoreKind::Efficiency);

  CoreRecordsBuilder same;
  same.core(0, {{0x3, 0}}).core(0, {{0xC, 0}});
  for (const auto& processor : parse(same))
    EXPECT_EQ(processor.kind, CoreKind::Uniform);
}

TEST(ProcessorTopology, OtherGroupsAreSkippedButCounted) {
  // Two groups, more than 64 logical processors: group 1's cores come first in the listing.
  CoreRecordsBuilder records;
  records.core(0, {{0xFFFFFFFFFFFFFFFFull, 1}});
  records.core(0, {{0x1, 0}});
  records.core(0, {{0xFFFFFFFFFFFFFFFEull, 0}});
  const auto list = parse(records);
  ASSERT_EQ(list.size(), 64u);
  EXPECT_EQ(list[0].core, 1u);
  EXPECT_EQ(list[63].core, 2u);
  EXPECT_EQ(list[63].index, 63u);

  FakeSystemInfo system;
  system.core_records = records.bytes;
  system.group_count = 2;
  EXPECT_TRUE(query_processor_topology(system).has_value());
  EXPECT_FALSE(single_group_processor_list(system).has_value());
  system.group_count = 1;
  EXPECT_EQ(single_group_processor_list(system)->size(), 64u);
}

TEST(ProcessorTopology, WalkStopsAtMalformedRecordsAndSkipsOthers) {
  CoreRecordsBuilder records;
  records.other_record(2, 80);  // a cache record: skipped, not counted
  records.core(0, {{0x1, 0}});
  records.other_record(0, 40);  // a core record that is too short: skipped, not counted
  records.core(0, {{0x2, 0}});
  const auto list = parse(records);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].core, 1u);

  CoreRecordsBuilder truncated;
  truncated.core(0, {{0x1, 0}}).core(0, {{0x2, 0}});
  truncated.bytes.resize(truncated.bytes.size() - 1);  // the second record runs past the end
  EXPECT_EQ(parse(truncated).size(), 1u);

  CoreRecordsBuilder zero_size;
  zero_size.other_record(0, 8).core(0, {{0x1, 0}});
  zero_size.bytes[4] = 0;  // Size 0 ends the walk
  EXPECT_FALSE(parse_processor_core_records(zero_size.bytes).has_value());
}

TEST(ProcessorTopology, GroupCountLimitsTheAffinityEntries) {
  CoreRecordsBuilder records;
  records.core(0, {{0x1, 0}, {0x2, 0}});
  records.bytes[30] = 1;  // GroupCount says one entry although the record holds two
  EXPECT_EQ(parse(records).size(), 1u);
}

TEST(ProcessorTopology, DuplicateIndicesKeepTheFirstListed) {
  CoreRecordsBuilder records;
  records.core(1, {{0x1, 0}}).core(0, {{0x1, 0}}).core(0, {{0x2, 0}});
  const auto list = parse(records);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].core, 0u);
  EXPECT_EQ(list[0].efficiency_class, 1);
}

TEST(ProcessorTopology, FallbacksFromTheProcessorCount) {
  FakeSystemInfo system;
  system.processor_count = 96;
  auto list = list_logical_processors(system);
  ASSERT_EQ(list.size(), 64u);
  EXPECT_EQ(list[63].index, 63u);
  EXPECT_EQ(list[63].core, 63u);
  system.processor_count = 0;
  EXPECT_EQ(list_logical_processors(system).size(), 1u);
  EXPECT_FALSE(single_group_processor_list(system).has_value());

  CoreRecordsBuilder single;
  single.core(0, {{0x1, 0}});
  system.core_records = single.bytes;
  EXPECT_EQ(list_logical_processors(system).size(), 1u);
  EXPECT_FALSE(single_group_processor_list(system).has_value());  // fewer than 2
  CoreRecordsBuilder no_group_zero;
  no_group_zero.core(0, {{0x1, 1}});
  system.core_records = no_group_zero.bytes;
  EXPECT_FALSE(query_processor_topology(system).has_value());
}

}  // namespace
}  // namespace quellmark
