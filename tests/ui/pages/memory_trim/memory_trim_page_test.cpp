// The Memory Trim page through the shell: typed thresholds apply only within their ranges, the
// exclusions refuse what may not be excluded, and the sections open by their own index only.

#include <string>
#include <vector>

#include "ui/pages/shared/feature_page_fixture.h"

namespace quellmark::testing {
namespace {

using Message = MemoryTrimMessage;

class MemoryTrimPage : public FeaturePage {
 protected:
  void SetUp() override { start(Page::MemoryTrim); }
  template <class M>
  void send(M m) {
    ui.send(msg::MemoryTrim{{std::move(m)}});
  }
  const MemoryTrimSettings& section() { return edited().memory_trim; }
};

TEST_F(MemoryTrimPage, TypedNumbersApplyWithinTheirRangesAndOtherwiseLeaveTheValue) {
  struct Case {
    int field;  // 0 memory load, 1 working set, 2 idle time
    const char* text;
    std::uint64_t stored;
  };
  const std::vector<Case> cases = {
      {0, "0", 80},         {0, "101", 80},           {0, "abc", 80},
      {0, "-5", 80},        {0, " 50", 80},           {0, "", 80},
      {0, "+50", 50},       {0, "100", 100},          {1, "1", 1},
      {1, "1048576", 1048576}, {1, "1048577", 256},     {1, "0", 256},
      {2, "86400", 86400},  {2, "86401", 300},        {2, "0", 300},
      {2, "99999999999999999999", 300},
  };
  // Each case is the field's next text without a save between: a text out of range gives the
  // setting back the value it had before the typing began (256 MB, 300 s), never a prefix's.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in field " + std::to_string(c.field));
    if (c.field == 0) send(Message::MemoryLoadThreshold{c.text});
    if (c.field == 1) send(Message::WorkingSetThreshold{c.text});
    if (c.field == 2) send(Message::IdleTime{c.text});
    const std::uint64_t stored = c.field == 0   ? section().system_memory_load_threshold_percent
                                 : c.field == 1 ? section().process_working_set_threshold_mb
                                                : section().process_idle_seconds;
    EXPECT_EQ(stored, c.stored);
  }
}

TEST_F(MemoryTrimPage, ExclusionsTakeAbsoluteNewPathsOfAnyButTheDefaultExcludedNames) {
  struct Case {
    const char* text;
    bool added;
  };
  const std::vector<Case> cases = {
      {" C:/Apps/Tool.exe ", true},
      {"C:\\APPS\\TOOL.EXE", false},  // the same file in other case
      {"Tool.exe", false},
      {"C:\\Windows\\dwm.exe", false},
      {"C:\\Windows\\DWM.EXE", false},
      {"D:\\Games\\Game.exe", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::size_t before = section().exclusions.size();
    send(Message::SearchChanged{c.text});
    send(Message::AddExclusion{});
    EXPECT_EQ(section().exclusions.size(), before + (c.added ? 1 : 0));
    EXPECT_EQ(state().memory_trim_page.search_text, c.added ? "" : c.text);
  }
  ASSERT_EQ(section().exclusions.size(), 2u);
  EXPECT_EQ(section().exclusions[0].executable_path, "C:\\Apps\\Tool.exe");
  EXPECT_TRUE(section().exclusions[0].enabled);
  EXPECT_FALSE(section().exclusions[0].process_background_priority);
  send(Message::RemoveExclusion{5});
  send(Message::RemoveExclusion{0});
  ASSERT_EQ(section().exclusions.size(), 1u);
  EXPECT_EQ(section().exclusions[0].executable_path, "D:\\Games\\Game.exe");
}

TEST_F(MemoryTrimPage, OnlyTheThreeSectionsOpen) {
  for (std::uint8_t index : {3, 255}) send(Message::ToggleSection{index});
  EXPECT_EQ(state().memory_trim_page.expanded, (std::array<bool, 3>{false, false, false}));
  EXPECT_FALSE(has_region(kMemoryTrimSearchId));
  send(Message::ToggleSection{2});
  EXPECT_EQ(state().memory_trim_page.expanded, (std::array<bool, 3>{false, false, true}));
  ui.draw();
  EXPECT_TRUE(has_region(kMemoryTrimSearchId));
  EXPECT_TRUE(shows("No custom rules are configured."));
  // Every edit is one of the profile's; a text that is no number stays in view, marked, and
  // the stored value is kept.
  const std::uint64_t before = state().settings.draft_edit_count();
  send(Message::ToggleSection{0});
  send(Message::WorkingSetThreshold{"12x"});
  EXPECT_EQ(state().settings.draft_edit_count(), before + 2);
  EXPECT_TRUE(shows("12x"));
  EXPECT_EQ(section().process_working_set_threshold_mb, 256u);
}

}  // namespace
}  // namespace quellmark::testing
