#include "recovery/journal_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellmark {
namespace {

const ProcessIdentity kGame{4312, 133802064001234567ull, "C:\\Games\\game.exe"};
const std::string kJob = "Local\\Quellmark.Suspend.1f2e3d4c5b6a7988.4312.133802064001234567";

RecoveryCommand begin(std::uint64_t id, const RecoveryEntry::Variant& entry) {
  RecoveryCommand::Begin command;
  command.id = id;
  command.entry.value = entry;
  return RecoveryCommand{command};
}

struct WorkedExample {
  RecoveryCommand command;
  std::string line;
};

std::vector<WorkedExample> worked_examples() {
  using V = ProcessValue;
  return {
      {begin(1, RecoveryEntry::Process{kGame, {V::PriorityClass{32}}, {V::PriorityClass{16384}}}),
       R"({"command":"begin","id":1,"entry":{"target":"process","identity":{"id":4312,"creation_time":133802064001234567,"executable_path":"C:\\Games\\game.exe"},"original":{"property":"priority_class","value":32},"expected":{"property":"priority_class","value":16384}}})"},
      {begin(2,
             RecoveryEntry::Process{
                 kGame, {V::PowerThrottling{1, 0, 0}}, {V::PowerThrottling{1, 5, 1}}}),
       R"({"command":"begin","id":2,"entry":{"target":"process","identity":{"id":4312,"creation_time":133802064001234567,"executable_path":"C:\\Games\\game.exe"},"original":{"property":"power_throttling","value":{"version":1,"control_mask":0,"state_mask":0}},"expected":{"property":"power_throttling","value":{"version":1,"control_mask":5,"state_mask":1}}}})"},
      {begin(3, RecoveryEntry::Process{kGame, {V::CpuSets{}}, {V::CpuSets{{256, 257}}}}),
       R"({"command":"begin","id":3,"entry":{"target":"process","identity":{"id":4312,"creation_time":133802064001234567,"executable_path":"C:\\Games\\game.exe"},"original":{"property":"cpu_sets","value":[]},"expected":{"property":"cpu_sets","value":[256,257]}}})"},
      {begin(4, RecoveryEntry::ThreadPriority{kGame, 4400, 133802064057654321ull, 0, -2}),
       R"({"command":"begin","id":4,"entry":{"target":"thread_priority","process":{"id":4312,"creation_time":133802064001234567,"executable_path":"C:\\Games\\game.exe"},"thread_id":4400,"thread_creation_time":133802064057654321,"original":0,"expected":-2}})"},
      {begin(5, RecoveryEntry::ThreadSuspension{kGame, 4400, 133802064057654321ull, 0, 1}),
       R"({"command":"begin","id":5,"entry":{"target":"thread_suspension","process":{"id":4312,"creation_time":133802064001234567,"executable_path":"C:\\Games\\game.exe"},"thread_id":4400,"thread_creation_time":133802064057654321,"original_suspend_count":0,"expected_suspend_count":1}})"},
      {begin(6, RecoveryEntry::PowerPlan{"381b4222-f694-41f0-9685-ff5bb260df2e",
                                         "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c"}),
       R"({"command":"begin","id":6,"entry":{"target":"power_plan","original_guid":"381b4222-f694-41f0-9685-ff5bb260df2e","expected_guid":"8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c"}})"},
      {begin(7, RecoveryEntry::SuspendedJob{kJob, kGame}),
       R"({"command":"begin","id":7,"entry":{"target":"suspended_job","name":"Local\\Quellmark.Suspend.1f2e3d4c5b6a7988.4312.133802064001234567","process":{"id":4312,"creation_time":133802064001234567,"executable_path":"C:\\Games\\game.exe"}}})"},
      {{RecoveryCommand::Commit{1}}, R"({"command":"commit","id":1})"},
      {{RecoveryCommand::Cancel{2}}, R"({"command":"cancel","id":2})"},
      {{RecoveryCommand::ForgetProcess{4312, 133802064001234567ull, {V::Affinity{0}}}},
       R"({"command":"forget_process","process_id":4312,"creation_time":133802064001234567,"value":{"property":"affinity","value":0}})"},
      {{RecoveryCommand::ForgetThreadPriority{4312, 133802064001234567ull, 4400,
                                              133802064057654321ull}},
       R"({"command":"forget_thread_priority","process_id":4312,"process_creation_time":133802064001234567,"thread_id":4400,"thread_creation_time":133802064057654321})"},
      {{RecoveryCommand::ForgetThreadSuspension{4312, 133802064001234567ull, 4400,
                                                133802064057654321ull}},
       R"({"command":"forget_thread_suspension","process_id":4312,"process_creation_time":133802064001234567,"thread_id":4400,"thread_creation_time":133802064057654321})"},
      {{RecoveryCommand::ForgetJob{kJob}},
       R"({"command":"forget_job","name":"Local\\Quellmark.Suspend.1f2e3d4c5b6a7988.4312.133802064001234567"})"},
  };
}

TEST(RecoveryJournalCodec, WorkedExamplesAreWrittenByteForByteAndReadBackEqual) {
  for (const WorkedExample& example : worked_examples()) {
    auto written = write_recovery_command(example.command);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, example.line);
    auto read = read_recovery_command(example.line);
    ASSERT_TRUE(read) << example.line << "\n" << failure_text(read);
    EXPECT_EQ(*read, example.command) << example.line;
  }
}

TEST(RecoveryJournalCodec, ExtremeValuesRoundTrip) {
  using V = ProcessValue;
  const ProcessIdentity odd{0xFFFFFFFFu, 0xFFFFFFFFFFFFFFFFull,
                            "C:\\a \"b\"\\\tc\x01\x1f/\xC3\xA9\xE6\xBC\xA2.exe"};
  const std::vector<RecoveryCommand> commands = {
      begin(0xFFFFFFFFFFFFFFFFull,
            RecoveryEntry::Process{
                odd, {V::Affinity{(1ull << 53) + 1}}, {V::Affinity{(1ull << 63) + 7}}}),
      begin(9,
            RecoveryEntry::ThreadPriority{odd, 1, (1ull << 60) + 3, -2147483647 - 1, 2147483647}),
      begin(10, RecoveryEntry::ThreadSuspension{odd, 1, 2, 65534, 65535}),
      begin(11,
            RecoveryEntry::Process{
                odd, {V::DynamicPriorityBoost{false}}, {V::DynamicPriorityBoost{true}}}),
      begin(12, RecoveryEntry::Process{odd, {V::IoPriority{2}}, {V::IoPriority{0}}}),
      begin(13, RecoveryEntry::Process{odd, {V::GpuPriority{4294967295u}}, {V::GpuPriority{1}}}),
      begin(14, RecoveryEntry::Process{odd, {V::MemoryPriority{5}}, {V::MemoryPriority{1}}}),
  };
  for (const RecoveryCommand& command : commands) {
    auto written = write_recovery_command(command);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->find('\n'), std::string::npos);
    auto read = read_recovery_command(*written);
    ASSERT_TRUE(read) << *written << "\n" << failure_text(read);
    EXPECT_EQ(*read, command) << *written;
  }
}

TEST(RecoveryJournalCodec, TextsAreEscapedAsTheLineFormSays) {
  auto written =
      write_recovery_command({RecoveryCommand::ForgetJob{"a\"b\\c\td\n\b\f\r\x01\x1f/\xC3\xA9"}});
  ASSERT_TRUE(written);
  EXPECT_EQ(*written,
            "{\"command\":\"forget_job\",\"name\":\"a\\\"b\\\\c\\td\\n\\b\\f\\r\\u0001\\u001f/"
            "\xC3\xA9\"}");
}

TEST(RecoveryJournalCodec, BoostKindUsesItsOwnWireTag) {
  auto written = write_recovery_command(
      {RecoveryCommand::ForgetProcess{1, 2, {ProcessValue::DynamicPriorityBoost{true}}}});
  ASSERT_TRUE(written);
  EXPECT_NE(written->find(R"({"property":"dynamic_priority_boost_disabled","value":true})"),
            std::string::npos)
      << *written;
}

TEST(RecoveryJournalCodec, ReaderAcceptsOtherOrderExtraMembersAndWhitespace) {
  const std::vector<std::pair<std::string, RecoveryCommand>> cases = {
      {R"({"id":1,"command":"commit"})", {RecoveryCommand::Commit{1}}},
      {R"({"command":"commit","id":1,"extra":true})", {RecoveryCommand::Commit{1}}},
      {" \t{ \"command\" : \"cancel\" ,\r\n \"id\" : 3 } \r\n", {RecoveryCommand::Cancel{3}}},
      {R"({"command":"forget_process","value":{"value":[1],"property":"cpu_sets","x":{}},"process_id":1,"creation_time":2})",
       {RecoveryCommand::ForgetProcess{1, 2, {ProcessValue::CpuSets{{1}}}}}},
      {R"({"command":"forget_process","process_id":1,"creation_time":2,"value":{"property":"cpu_sets","value":[]}})",
       {RecoveryCommand::ForgetProcess{1, 2, {ProcessValue::CpuSets{}}}}},
      {R"({"command":"forget_job","name":"\u00e9\ud83d\ude00\/"})",
       {RecoveryCommand::ForgetJob{"\xC3\xA9\xF0\x9F\x98\x80/"}}},
      {R"({"entry":{"process":{"executable_path":"p","x":1,"creation_time":5,"id":4},"original_suspend_count":65535,"thread_creation_time":2,"target":"thread_suspension","thread_id":3,"expected_suspend_count":0},"command":"begin","id":8})",
       begin(8, RecoveryEntry::ThreadSuspension{{4, 5, "p"}, 3, 2, 65535, 0})},
  };
  for (const auto& [line, expected] : cases) {
    auto read = read_recovery_command(line);
    ASSERT_TRUE(read) << line << "\n" << failure_text(read);
    EXPECT_EQ(*read, expected) << line;
  }
}

TEST(RecoveryJournalCodec, ReaderRejectsWithTheRecordsOwnTexts) {
  const std::string deep = std::string(129, '[') + std::string(129, ']');
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"command":"commit","id":1,"id":2})", "duplicate field `id`"},
      {R"({"command":"commit","command":"cancel","id":1})", "duplicate field `command`"},
      {R"({"command":"Commit","id":1})",
       "unknown variant `Commit`, expected one of `begin`, `commit`, `cancel`, `forget_process`, "
       "`forget_thread_priority`, `forget_thread_suspension`, `forget_job`"},
      {R"({"command":"commit"})", "missing field `id`"},
      {R"({"id":1})", "missing field `command`"},
      {R"({"command":"begin","id":1,"entry":{"name":"x"}})", "missing field `target`"},
      {R"({"command":"forget_process","process_id":1,"creation_time":1,"value":{"value":1}})",
       "missing field `property`"},
      {R"({"command":"forget_process","process_id":1,"creation_time":1,"value":{"property":"affinity"}})",
       "missing field `value`"},
      {R"({"command":"forget_process","process_id":4294967296,"creation_time":1,"value":{"property":"affinity","value":1}})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"command":"commit","id":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"command":"commit","id":18446744073709551616})",
       "invalid value: integer `18446744073709551616`, expected u64"},
      {R"({"command":"commit","id":1.5})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"command":"commit","id":1e3})", "invalid type: floating point `1e3`, expected u64"},
      {R"({"command":"commit","id":"1"})", "invalid type: string \"1\", expected u64"},
      {R"({"command":"commit","id":null})", "invalid type: null, expected u64"},
      {R"({"command":1,"id":1})", "invalid type: integer `1`, expected variant identifier"},
      {R"([1])", "invalid type: sequence, expected internally tagged enum RecoveryCommand"},
      {R"({"command":"begin","id":1,"entry":{"target":"thread_suspension","process":{"id":1,"creation_time":1,"executable_path":"p"},"thread_id":1,"thread_creation_time":1,"original_suspend_count":65536,"expected_suspend_count":1}})",
       "invalid value: integer `65536`, expected u16"},
      {R"({"command":"begin","id":1,"entry":{"target":"process","identity":[],"original":{},"expected":{}}})",
       "invalid type: sequence, expected struct ProcessIdentity"},
      {R"({"command":"forget_process","process_id":1,"creation_time":1,"value":{"property":"power_throttling","value":3}})",
       "invalid type: integer `3`, expected struct variant ProcessValue::PowerThrottling"},
      {R"({"command":"forget_process","process_id":1,"creation_time":1,"value":{"property":"dynamic_priority_boost","value":true}})",
       "unknown variant `dynamic_priority_boost`, expected one of `priority_class`, "
       "`power_throttling`, `affinity`, `cpu_sets`, `dynamic_priority_boost_disabled`, "
       "`io_priority`, `gpu_priority`, `memory_priority`"},
      {R"({"command":"forget_process","process_id":1,"creation_time":1,"value":{"property":"dynamic_priority_boost_disabled","value":1}})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"command":"commit","id":1} x)", "trailing characters"},
      {R"({"command":"commit","id":1}{})", "trailing characters"},
      {"{\"command\":\"forget_job\",\"name\":" + deep + "}", "recursion limit exceeded"},
  };
  for (const auto& [line, text] : cases) {
    auto read = read_recovery_command(line);
    ASSERT_FALSE(read) << line;
    EXPECT_EQ(failure_text(read), text) << line;
  }
}

TEST(RecoveryJournalCodec, MalformedJsonGivesTheReadersOwnMessage) {
  for (const std::string line : {"", "{", "{}", "{\"command\":\"commit\",\"id\":1", "nul",
                                 "{\"command\":\"forget_job\",\"name\":\"\xFF\"}"}) {
    auto read = read_recovery_command(line);
    ASSERT_FALSE(read) << line;
    EXPECT_FALSE(failure_text(read).empty());
    EXPECT_EQ(failure_text(read).find("[json.exception"), std::string::npos) << failure_text(read);
  }
  EXPECT_EQ(failure_text(read_recovery_command("{}")), "missing field `command`");
}

TEST(RecoveryJournalCodec, NestingUpToTheLimitIsParsedDeeperIsNot) {
  // 126 arrays inside the two objects: 128 levels, parsed (the extra member is skipped).
  const std::string ok = "{\"command\":\"commit\",\"id\":1,\"x\":" + std::string(127, '[') +
                         std::string(127, ']') + "}";
  EXPECT_TRUE(read_recovery_command(ok)) << failure_text(read_recovery_command(ok));
  const std::string deep = "{\"command\":\"commit\",\"id\":1,\"x\":" + std::string(128, '[') +
                           std::string(128, ']') + "}";
  EXPECT_EQ(failure_text(read_recovery_command(deep)), "recursion limit exceeded");
}

}  // namespace
}  // namespace quellmark
