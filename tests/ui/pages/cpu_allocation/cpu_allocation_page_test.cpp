// The two CPU allocation pages through the shell: the processors read when a page opens, masks
// limited to them, the remembered choice, one executable for both pages, and the presets shared
// by both with their editor.

#include <cmath>
#include <string>
#include <vector>

#include "support/fake_system.h"
#include "ui/pages/shared/feature_page_fixture.h"
#include "ui/widgets/core_choices.h"

namespace quellmark::testing {
namespace {

using Message = CpuAllocationMessage;

// Two performance cores with two threads each, then two efficiency cores.
std::vector<std::uint8_t> hybrid_records() {
  CoreRecordsBuilder records;
  records.core(1, {{0x3, 0}}).core(1, {{0xC, 0}}).core(0, {{0x10, 0}}).core(0, {{0x20, 0}});
  return records.bytes;
}

class AllocationPage : public FeaturePage {
 protected:
  void open(bool hard, std::vector<std::uint8_t> records = hybrid_records(),
            std::uint32_t count = 6) {
    ui.machine.system.system.core_records = std::move(records);
    ui.machine.system.system.processor_count = count;
    hard_ = hard;
    start(hard ? Page::ProcessorAffinityHard : Page::CpuSetsSoft);
  }
  template <class M>
  void send(M m, std::optional<bool> hard = std::nullopt) {
    ui.send(msg::CpuAllocation{hard.value_or(hard_), {std::move(m)}});
  }
  void add(const std::string& path, std::optional<bool> hard = std::nullopt) {
    send(Message::ExecutablePathChanged{path}, hard);
    send(Message::AddRule{}, hard);
  }
  CpuAllocationPageState& page() { return hard_ ? state().affinity_page : state().cpu_sets_page; }
  const CpuAllocationSettings& section() {
    return hard_ ? edited().processor_affinity_hard : edited().cpu_sets_soft;
  }
  std::uint64_t available() { return ui::all_processors_mask(state().cpu_processors); }

  bool hard_ = false;
};

TEST_F(AllocationPage, WithoutATopologyTheProcessorCountGivesTheMask) {
  struct Case {
    std::uint32_t count;
    std::uint64_t mask;
  };
  open(false, {}, 8);
  for (const Case& c : {Case{8, 0xFF}, Case{0, 0x1}, Case{64, ~0ull}, Case{130, ~0ull}}) {
    SCOPED_TRACE(c.count);
    // Read again at each opening of the page.
    ui.machine.system.system.processor_count = c.count;
    ui.send(msg::NavigateTo{Page::CpuSetsSoft});
    EXPECT_EQ(available(), c.mask);
    add("C:\\Apps\\Tool" + std::to_string(c.count) + ".exe");
    EXPECT_EQ(section().rules.back().focus_core_mask, c.mask);
    EXPECT_EQ(section().rules.back().background_core_mask, c.mask);
  }
}

TEST_F(AllocationPage, AUniformMachineOffersNoPerformanceOrEfficiencyChoices) {
  open(false, {}, 4);
  const std::vector<ui::CoreChoice> choices = ui::build_core_choices(state().cpu_processors);
  ASSERT_EQ(choices.size(), 6u);
  EXPECT_EQ(choices[1].mask, 0u);
  EXPECT_EQ(choices[2].mask, 0u);
  EXPECT_EQ(choices[3].mask, choices[0].mask) << "no SMT: one thread per core is every thread";
  add("C:\\Apps\\Tool.exe");
  send(Message::ShowPresets{true});
  const std::vector<std::string> drawn = texts();
  for (const char* hidden : {"P-cores", "E-cores", "P-cores no SMT", "E-cores no SMT"})
    EXPECT_EQ(std::find(drawn.begin(), drawn.end(), hidden), drawn.end()) << hidden;
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), "All cores no SMT"), drawn.end());
}

TEST_F(AllocationPage, APickedChoiceIsStoredWithinTheMachineAndRememberedAsPicked) {
  open(true);
  ASSERT_EQ(available(), 0x3Fu);
  add("C:\\Apps\\Tool.exe");
  add("C:\\Apps\\Other.exe");
  send(Message::SelectRuleCores{"Wide", 0xFF0F, 0, 1});
  EXPECT_EQ(section().rules[0].visible_window_core_mask, 0x0Fu);
  const auto remembered = page().rule_core_choices.find({"C:\\Apps\\Tool.exe", 1});
  ASSERT_NE(remembered, page().rule_core_choices.end());
  EXPECT_EQ(remembered->second, (std::pair<std::string, std::uint64_t>{"Wide", 0xFF0F}));
  send(Message::SelectRuleCores{"All cores no SMT", 0x35, 1, 0});
  send(Message::SelectRuleCores{"x", 0x1, 7, 0});
  send(Message::SelectRuleCores{"x", 0x1, 0, 3});
  EXPECT_EQ(page().rule_core_choices.size(), 2u);
  // Removing a rule forgets its choices, not the others'.
  send(Message::RemoveRule{0});
  ASSERT_EQ(section().rules.size(), 1u);
  EXPECT_EQ(page().rule_core_choices.size(), 1u);
  EXPECT_EQ(page().rule_core_choices.begin()->first.first, "C:\\Apps\\Other.exe");
  // The P-cores mask matches a built-in choice: shown as picked.
  send(Message::SelectRuleCores{"P-cores", 0x0F, 0, 2});
  EXPECT_TRUE(shows("P-cores"));
}

TEST_F(AllocationPage, OneExecutableBelongsToOnePageOnly) {
  open(false);
  add("C:\\Apps\\Tool.exe");
  add("C:\\APPS\\tool.exe", true);
  EXPECT_TRUE(edited().processor_affinity_hard.rules.empty());
  EXPECT_EQ(state().affinity_page.executable_path_input, "C:\\APPS\\tool.exe");
  for (const char* text : {"tool.exe", "C:\\Windows\\dwm.exe", "C:\\Drivers\\RtkAudUService64.exe"}) {
    add(text, true);
    EXPECT_TRUE(edited().processor_affinity_hard.rules.empty()) << text;
  }
  add("C:\\Apps\\Other.exe", true);
  EXPECT_EQ(edited().processor_affinity_hard.rules.size(), 1u);
  EXPECT_EQ(section().rules.size(), 1u);
}

// A name another preset has is refused where it is typed, as a refused number is: the field's
// border and the line under it turn to the danger colour. A free name, or a blank one that only
// holds Save back, leaves both in their own colours.
TEST_F(AllocationPage, ADuplicatePresetNameMarksTheFieldRefused) {
  open(false);
  send(Message::NewPreset{});
  send(Message::PresetNameChanged{"Quiet"});
  send(Message::SavePreset{});
  ASSERT_EQ(edited().cpu_allocation_presets.size(), 1u);
  send(Message::NewPreset{});
  struct Case {
    const char* name;
    bool refused;
  };
  for (const Case& c : {Case{"Fresh", false}, Case{"quiet", true}, Case{"  QUIET  ", true},
                        Case{"   ", false}}) {
    SCOPED_TRACE(std::string("'") + c.name + "'");
    send(Message::PresetNameChanged{c.name});
    ui.draw();
    toolkit::testing::CapturingRenderer drawn;
    ui.harness().runtime().user_interface()->draw(drawn, toolkit::Cursor::unavailable());
    const toolkit::Color danger = toolkit::current_theme().palette.danger;
    const toolkit::TextRun* help = drawn.text("Preset names must be unique.");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->color == danger, c.refused);
    const auto field = region_of(ui, kCpuAllocationPresetNameId);
    ASSERT_TRUE(field);
    std::optional<toolkit::Color> border;
    for (const toolkit::Quad& quad : drawn.quads) {
      if (quad.border.width > 0 && std::abs(quad.bounds.x - field->x) < 0.5f &&
          std::abs(quad.bounds.y - field->y) < 0.5f &&
          std::abs(quad.bounds.width - field->width) < 0.5f)
        border = quad.border.color;
    }
    ASSERT_TRUE(border);
    EXPECT_EQ(*border == danger, c.refused);
    EXPECT_EQ(shows("A preset with this name already exists."), c.refused);
  }
}

TEST_F(AllocationPage, PresetsWithAnEmptyMaskAreNeverOfferedAndNamesStayUnique) {
  open(false);
  add("C:\\Apps\\Tool.exe");
  send(Message::NewPreset{});
  EXPECT_TRUE(page().preset_dialog_open);
  EXPECT_EQ(page().preset_core_mask, 0x3Fu);
  send(Message::PresetNameChanged{"  Quiet  "});
  send(Message::PresetCoresChanged{0x30});
  send(Message::SavePreset{});
  EXPECT_FALSE(page().preset_dialog_open);
  ASSERT_EQ(edited().cpu_allocation_presets.size(), 1u);
  EXPECT_EQ(edited().cpu_allocation_presets[0].name, "Quiet");
  EXPECT_EQ(edited().cpu_allocation_presets[0].core_mask, 0x30u);

  // A name taken apart from case and blanks, a blank name and an empty mask keep it open.
  send(Message::NewPreset{});
  for (const char* name : {"quiet", " QUIET ", "   "}) {
    send(Message::PresetNameChanged{name});
    send(Message::SavePreset{});
    EXPECT_TRUE(page().preset_dialog_open) << name;
    // A taken name says so; a blank one only keeps Save off.
    EXPECT_EQ(shows("A preset with this name already exists."), std::string(name) != "   ")
        << name;
  }
  send(Message::PresetNameChanged{"Empty"});
  send(Message::PresetCoresChanged{0});
  EXPECT_TRUE(shows("No logical CPUs selected"));
  send(Message::SavePreset{});
  EXPECT_TRUE(page().preset_dialog_open);
  send(Message::ClosePresetDialog{});
  // A preset of no processors, from a file written by hand, is not among the choices.
  edit_profile(
      [](Settings& s) { s.cpu_allocation_presets.push_back({"Nothing", 0}); });
  send(Message::ShowPresets{false});
  const std::vector<std::string> drawn = texts();
  EXPECT_EQ(std::find(drawn.begin(), drawn.end(), "Nothing"), drawn.end());
  // Editing a preset may keep its own name in other case.
  send(Message::EditPreset{0});
  send(Message::PresetNameChanged{"QUIET"});
  send(Message::SavePreset{});
  EXPECT_EQ(edited().cpu_allocation_presets[0].name, "QUIET");
  // The built-in choices open read-only and count as no editor.
  send(Message::ViewCorePreset{"P-cores", 0x0F});
  EXPECT_TRUE(page().preset_dialog_read_only);
  send(Message::PresetNameChanged{"Mine"});
  send(Message::PresetCoresChanged{0x1});
  EXPECT_EQ(page().preset_name_input, "P-cores");
  EXPECT_EQ(page().preset_core_mask, 0x0Fu);
  EXPECT_TRUE(has_region(kEditorModalId));
  const std::size_t before = saves();
  ui.send(msg::Save{});
  EXPECT_EQ(saves(), before + 1);
  // Deleting closes the editor and keeps the rules' masks.
  send(Message::EditPreset{0});
  send(Message::RemovePreset{0});
  EXPECT_FALSE(page().preset_dialog_open);
  EXPECT_EQ(edited().cpu_allocation_presets.size(), 1u);
}

TEST_F(AllocationPage, EditsOnTheBatteryProfileKeepThePresetsOneList) {
  open(false);
  ui.send(msg::SelectProfile{PowerProfile::OnBattery});
  add("C:\\Apps\\Tool.exe");
  send(Message::NewPreset{});
  send(Message::PresetNameChanged{"Battery"});
  send(Message::SavePreset{});
  ASSERT_TRUE(draft().on_battery);
  EXPECT_EQ(draft().on_battery->cpu_sets_soft.rules.size(), 1u);
  EXPECT_TRUE(draft().cpu_sets_soft.rules.empty());
  EXPECT_EQ(draft().cpu_allocation_presets, draft().on_battery->cpu_allocation_presets);
  EXPECT_EQ(draft().cpu_allocation_presets.size(), 1u);
}

}  // namespace
}  // namespace quellmark::testing
