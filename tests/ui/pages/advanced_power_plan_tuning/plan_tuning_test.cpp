// Advanced Power Plan Tuning through the shell over the simulated machine's power plans: which
// plan is tuned, typed values, writing with a read-back and every failure text, the presets and
// their editor, Save and Discard, the notice and the preset pickers' choice.

#include "settings/settings_compare.h"
#include "ui/pages/advanced_power_plan_tuning/tuning_views.h"
#include "ui/pages/shared/power_plan_fixture.h"

namespace quellmark {
namespace {

using M = AdvancedPowerPlanTuningMessage;
using testing::kBalanced;
using testing::kHigh;

// The simulated plans file their values under the supply side and this number, the first field of
// the setting's GUID. Seeding, reading back and injecting failure codes all build their keys here,
// so they reach the same entry.
std::uint32_t setting_key(ProcessorPowerSetting setting) {
  return processor_power_setting_guids(setting).second.data1;
}

// The two plans get different numbers so a test can tell which plan and which side a shown value
// came from: A/C core parking is 50 in Balanced and 100 in High performance, battery core parking
// 30 and 100.
class PlanTuning : public testing::PowerPlanPages {
 protected:
  // The base runs first because it sets up the simulated machine, and High performance must be in
  // the schemes before it is seeded, since seed looks the plan up there.
  void SetUp() override {
    PowerPlanPages::SetUp();
    // Beside the fixture's active Balanced plan, High performance; both with values of their own.
    testing::FakePowerScheme high;
    high.guid = *parse_power_plan_guid(kHigh);
    high.name = "High performance";
    ui.power.schemes.push_back(high);
    seed(kBalanced, {50, 5, 100, 60, BoostMode::Enabled}, {30, 5, 80, 40, BoostMode::Disabled}, 2);
    seed(kHigh, {100, 100, 100, 100, BoostMode::Aggressive}, {100, 50, 100, 100, BoostMode::Enabled},
         1);
  }

  // Puts values straight into the simulated plan, past the page. A page that is already loaded
  // keeps its old numbers until it reads the plan again, which lets a test prove that a reload
  // took place. The plan must already be among the schemes, because the lookup result is used
  // unchecked.
  void seed(const std::string& plan, ProcessorPowerValues ac, ProcessorPowerValues battery,
            std::uint32_t personality) {
    auto& values = ui.power.find(*parse_power_plan_guid(plan))->values;
    for (const bool on_ac : {true, false}) {
      const ProcessorPowerValues& v = on_ac ? ac : battery;
      values[{on_ac, setting_key(ProcessorPowerSetting::CoreParkingMinCores)}] = v.core_parking_min;
      values[{on_ac, setting_key(ProcessorPowerSetting::ProcessorMinimumState)}] = v.performance_min;
      values[{on_ac, setting_key(ProcessorPowerSetting::ProcessorMaximumState)}] = v.performance_max;
      values[{on_ac, setting_key(ProcessorPowerSetting::PerformanceBoostPolicy)}] = v.boost_policy;
      values[{on_ac, setting_key(ProcessorPowerSetting::PerformanceBoostMode)}] =
          static_cast<std::uint32_t>(v.boost_mode);
    }
    // Personality belongs to the plan and not to a side here; it is stored under the A/C key
    // alone.
    values[{true, setting_key(ProcessorPowerSetting::Personality)}] = personality;
  }
  // Reads the simulated plan itself and not the page, to tell a value that was written from one
  // that is merely shown.
  std::uint32_t stored(const std::string& plan, bool ac, ProcessorPowerSetting setting) {
    return ui.power.find(*parse_power_plan_guid(plan))->values[{ac, setting_key(setting)}];
  }

  // Page messages travel through the shell like any other, so its handling is under test along
  // with the page's.
  void tune(AdvancedPowerPlanTuningMessage m) {
    ui.send(msg::AdvancedPowerPlanTuning{std::move(m)});
  }
  // Sends a finished number. One that is too large is cut to 100 on this path, while the same
  // number as text is refused; see type.
  void set(ProcessorPowerField field, std::uint32_t value, bool battery = false) {
    tune({M::SetValue{battery, field, value}});
  }
  // Sends text as entered in a field. Text that is refused leaves the field's earlier value in
  // place.
  void type(ProcessorPowerField field, std::string text, bool battery = false) {
    tune({M::ValueTextChanged{battery, field, std::move(text)}});
  }
  void target(std::string guid) { tune({M::TargetPlanSelected{std::move(guid)}}); }
  // The index counts in the built-in presets for ViewBuiltIn and in the draft's own list for
  // EditCustom. New has no use for it, hence the default.
  void open_editor(PresetEditorKind kind, std::size_t index = 0) {
    tune({M::OpenPresetEditor{kind, index}});
  }
  void name_preset(std::string name) { tune({M::PresetNameChanged{std::move(name)}}); }

  AdvancedPowerPlanTuningPageState& tuned() { return state().plan_tuning_page; }
  // Presets live in the settings draft, so saving or removing one shows up here at once, without a
  // msg::Save.
  const std::vector<AdvancedPowerPlanTuningPreset>& presets() {
    return edited().advanced_power_plan_tuning_presets;
  }
};

TEST_F(PlanTuning, OpeningThePageTunesTheActivePlan) {
  open(Page::AdvancedPowerPlanTuning);
  EXPECT_EQ(tuned().target_plan, kBalanced);
  ASSERT_TRUE(tuned().values);
  // These are the Balanced seeds from SetUp. Swapped sides would show 30 for 50, and the wrong
  // plan 100.
  EXPECT_EQ(tuned().values->ac, (ProcessorPowerValues{50, 5, 100, 60, BoostMode::Enabled}));
  EXPECT_EQ(tuned().values->battery, (ProcessorPowerValues{30, 5, 80, 40, BoostMode::Disabled}));
  EXPECT_EQ(tuned().personality, 2);
  EXPECT_FALSE(tuned().has_pending_edits);
  EXPECT_EQ(tuned().status, "Loaded processor tuning values from " + kBalanced + ".");
}

TEST_F(PlanTuning, WithoutAnActivePlanTheFirstIsTunedAndWithoutPlansNone) {
  ui.power.active.reset();
  open(Page::AdvancedPowerPlanTuning);
  EXPECT_EQ(tuned().target_plan, kBalanced);  // listed first
  // A list without plans, while nothing is pending, leaves nothing to tune.
  plans({});
  // With no plan left the values go too, so code that reads them must check for their absence
  // first.
  EXPECT_FALSE(tuned().target_plan);
  EXPECT_FALSE(tuned().values);
  EXPECT_EQ(tuned().status, "No power plan loaded.");
  EXPECT_TRUE(shows("No power plan loaded."));
}

TEST_F(PlanTuning, PendingEditsHoldTheTargetAgainstAnotherPlanAndANewList) {
  open(Page::AdvancedPowerPlanTuning);
  set(ProcessorPowerField::BoostPolicy, 61);
  ASSERT_TRUE(tuned().has_pending_edits);
  target(kHigh);
  EXPECT_EQ(tuned().target_plan, kBalanced);
  EXPECT_EQ(tuned().status,
            "Save or discard tuning changes before selecting another power plan.");
  // Even a list without the target changes nothing.
  plans({{kHigh, "High performance", true}});
  EXPECT_EQ(tuned().target_plan, kBalanced);
  // The plan itself still holds 60; 61 exists just in the page, and following the new list would
  // have lost it.
  EXPECT_EQ(tuned().values->ac.boost_policy, 61u);

  // Without edits a new list that still holds the target keeps it and its values; one without it
  // moves to its active plan.
  tune({M::RefreshValues{}});
  // Reading the plan again drops the edit, which frees the target to follow the next list.
  ASSERT_FALSE(tuned().has_pending_edits);
  plans(testing::three_plans());
  EXPECT_EQ(tuned().target_plan, kBalanced);
  plans({{kHigh, "High performance", true}});
  EXPECT_EQ(tuned().target_plan, kHigh);
  // 100 is High performance's seed, so the values were read from the new target and not carried
  // over from Balanced.
  EXPECT_EQ(tuned().values->ac.core_parking_min, 100u);
}

// A plan is still found and read from its upper-case GUID, but the page compares the target's
// spelling exactly. Selecting the same plan in another case is therefore a change of target: it
// reloads when nothing is pending and is refused when something is.
TEST_F(PlanTuning, TheTargetsGuidInOtherLetterCaseCountsAsAnotherPlan) {
  open(Page::AdvancedPowerPlanTuning);
  std::string upper = kBalanced;
  // std::toupper is defined for unsigned char values and EOF, so a plain char, which may be
  // signed, is converted first. Digits and hyphens pass through unchanged.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Changes the plan behind the loaded page, A/C core parking from 50 to 10, so that a 10 on the
  // page proves a fresh read.
  seed(kBalanced, {10, 5, 90, 20, BoostMode::Aggressive}, {30, 5, 80, 40, BoostMode::Disabled}, 2);
  target(upper);
  EXPECT_EQ(tuned().target_plan, upper);
  EXPECT_EQ(tuned().values->ac.core_parking_min, 10u) << "reloaded";
  // Written in that case, the target is no longer marked in its select, and the page warns of
  // nothing.
  EXPECT_FALSE(plan_tuning_notice(tuned(), state().power_plans, 5));
  // With an edit pending, the listed spelling is refused like any other plan.
  set(ProcessorPowerField::CoreParkingMin, 11);
  target(kBalanced);
  EXPECT_EQ(tuned().target_plan, upper);
  EXPECT_EQ(tuned().status,
            "Save or discard tuning changes before selecting another power plan.");
  // A GUID nobody lists does nothing.
  tune({M::RefreshValues{}});
  // The refresh before this dropped the pending edit, so the refusal here comes from the GUID
  // being unlisted and not from unsaved changes.
  target("0b1ce5a7-0000-4000-8000-00000000dead");
  EXPECT_EQ(tuned().target_plan, upper);
}

TEST_F(PlanTuning, TypedPercentagesAreWholeNumbersFromZeroToAHundred) {
  open(Page::AdvancedPowerPlanTuning);
  // An empty value marks text that must be refused.
  struct Case {
    const char* text;
    std::optional<std::uint32_t> value;
  };
  // A leading plus and leading zeros are accepted, but spaces are not trimmed, unlike in preset
  // names. 4294967296 is one more than 32 bits can hold and would become 0 if it were allowed to
  // wrap.
  const Case cases[] = {{"+42", 42}, {"007", 7},  {"100", 100},        {"0", 0},
                        {"101", {}}, {"-1", {}},  {"5%", {}},          {" 5", {}},
                        {"", {}},    {"+", {}},   {"4294967296", {}},  {"5.0", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    set(ProcessorPowerField::PerformanceMin, 33, true);
    type(ProcessorPowerField::PerformanceMin, c.text, true);
    // Every round first sets the field to 33, a number no accepted text yields, so finding 33
    // means the text was refused.
    EXPECT_EQ(tuned().values->battery.performance_min, c.value.value_or(33));
    EXPECT_EQ(tuned().values->ac.performance_min, 5u) << "the other side stays";
  }
  set(ProcessorPowerField::BoostPolicy, 250);
  // A number sent directly is clamped, 250 to 100, where the typed "101" above was refused.
  EXPECT_EQ(tuned().values->ac.boost_policy, 100u);
}

TEST_F(PlanTuning, AMaximumBelowTheMinimumIsWrittenAsTheMinimum) {
  open(Page::AdvancedPowerPlanTuning);
  set(ProcessorPowerField::PerformanceMin, 50);
  set(ProcessorPowerField::PerformanceMax, 10);
  EXPECT_EQ(tuned().values->ac.performance_max, 10u) << "left as typed until applied";
  tune({M::ApplyValues{}});
  // Minimum 50 and maximum 10 go in as 50 and 50: the maximum is raised and the minimum left
  // alone. The page then shows 50 too, because applying ends with a read-back.
  EXPECT_EQ(stored(kBalanced, true, ProcessorPowerSetting::ProcessorMaximumState), 50u);
  EXPECT_EQ(tuned().values->ac.performance_max, 50u);
  EXPECT_FALSE(tuned().has_pending_edits);
  EXPECT_EQ(tuned().status, "Applied custom processor tuning to " + kBalanced + ".");
}

TEST_F(PlanTuning, ApplyReportsTheWriteAndTheReadBackAsTheyFail) {
  const std::uint32_t parking = setting_key(ProcessorPowerSetting::CoreParkingMinCores);
  const std::uint32_t maximum = setting_key(ProcessorPowerSetting::ProcessorMaximumState);
  // An empty contains skips that check. read_back tells whether the page ends up with the plan's
  // values or keeps what was entered.
  struct Case {
    const char* name;
    bool write_fails, read_fails;
    std::string starts, contains;
    bool pending, read_back;
  };
  // The last row must stay last. Its writes succeed and leave battery core parking at 71 in the
  // plan, so a row after it that expects 30 from a read-back would fail.
  const Case cases[] = {
      {"the write fails", true, false, "Failed to write battery core parking minimum: ", "", true,
       true},
      {"both fail", true, true, "Failed to write battery core parking minimum: ",
       " Reading the actual values after the partial apply also failed: Failed to read processor "
       "power values: ",
       true, false},
      {"the read-back fails", false, true,
       "Processor power values were written, but readback failed: Failed to read processor power "
       "values: ",
       "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The codes of the previous round have to go before the page loads, or they would make this
    // round's first read or write fail.
    ui.power.value_write_codes.clear();
    ui.power.value_read_codes.clear();
    open(Page::AdvancedPowerPlanTuning);
    tune({M::RefreshValues{}});
    set(ProcessorPowerField::CoreParkingMin, 70);
    set(ProcessorPowerField::CoreParkingMin, 71, true);
    if (c.write_fails) ui.power.value_write_codes[{false, parking}] = 5;
    // The read fails on a different setting than the write, so one unreadable value is enough to
    // fail the whole read-back.
    if (c.read_fails) ui.power.value_read_codes[{false, maximum}] = 6;
    tune({M::ApplyValues{}});
    // rfind from position 0 can match at the very start alone, which makes this a prefix test; the
    // error text that follows is left open.
    EXPECT_EQ(tuned().status.rfind(c.starts, 0), 0u) << tuned().status;
    if (!c.contains.empty()) {
      EXPECT_NE(tuned().status.find(c.contains), std::string::npos);
    }
    EXPECT_EQ(tuned().has_pending_edits, c.pending);
    // A read-back shows what the plan holds: the A/C value went in before the battery one failed.
    EXPECT_EQ(tuned().values->ac.core_parking_min, 70u);
    // The refused battery write leaves the seeded 30 in the plan, and a read-back brings it to the
    // page. Without a read-back the entered 71 stays.
    EXPECT_EQ(tuned().values->battery.core_parking_min, c.read_back ? 30u : 71u);
    ui.send(msg::Discard{});
  }
}

TEST_F(PlanTuning, ASaveWhoseApplyFailsKeepsTheProgramAndShowsWhy) {
  open(Page::AdvancedPowerPlanTuning);
  set(ProcessorPowerField::BoostPolicy, 80);
  ui.power.value_write_codes[{true, setting_key(ProcessorPowerSetting::PerformanceBoostPolicy)}] = 5;
  // An ordinary settings change rides along, to show that settings are still stored when applying
  // the plan values fails.
  state().settings.edit_draft([](Settings& s) { s.general.hide_to_tray = true; });
  ui.send(msg::ExitRequested{});
  ui.send(msg::Save{});
  // The settings were written once although the plan refused its value; the failure holds back the
  // exit, not the file.
  EXPECT_EQ(ui.persistence->saved.size(), 1u);
  EXPECT_EQ(state().status, tuned().status);
  EXPECT_EQ(state().status.rfind("Failed to write A/C boost policy: ", 0), 0u) << state().status;
  EXPECT_TRUE(state().exit_pending);
  EXPECT_FALSE(state().exiting);

  // The page shows what the plan holds now, the edit still pending; once the plan takes values,
  // Save applies them and the exit goes ahead.
  EXPECT_EQ(tuned().values->ac.boost_policy, 60u);
  EXPECT_TRUE(tuned().has_pending_edits);
  // The read-back replaced the entered 80 with the plan's 60. The edit counts as pending, but 80
  // has to be entered again before Save can write it.
  ui.power.value_write_codes.clear();
  set(ProcessorPowerField::BoostPolicy, 80);
  ui.send(msg::Save{});
  EXPECT_EQ(stored(kBalanced, true, ProcessorPowerSetting::PerformanceBoostPolicy), 80u);
  EXPECT_TRUE(state().exiting);
}

TEST_F(PlanTuning, DiscardShowsThePlansValuesAgain) {
  open(Page::AdvancedPowerPlanTuning);
  set(ProcessorPowerField::CoreParkingMin, 3);
  // The first member picks the side, true for battery, so this test edits one value on each side.
  tune({M::SetBoostMode{true, BoostMode::EfficientAggressive}});
  ui.send(msg::Discard{});
  EXPECT_FALSE(tuned().has_pending_edits);
  EXPECT_EQ(tuned().values->ac.core_parking_min, 50u);
  EXPECT_EQ(tuned().values->battery.boost_mode, BoostMode::Disabled);
}

TEST_F(PlanTuning, PresetNamesAreTrimmedAndUniqueIgnoringCase) {
  open(Page::AdvancedPowerPlanTuning);
  open_editor(PresetEditorKind::New);
  ASSERT_TRUE(tuned().preset_editor);
  EXPECT_EQ(tuned().preset_editor->values, tuned().values->ac) << "the A/C values, not battery";
  name_preset("  Quiet \t");
  tune({M::SavePreset{}});
  EXPECT_FALSE(tuned().preset_editor);
  ASSERT_EQ(presets().size(), 1u);
  EXPECT_EQ(presets()[0].name, "Quiet");

  open_editor(PresetEditorKind::New);
  name_preset("QUIET");
  tune({M::SavePreset{}});
  // An editor that stays open is the sign of a refused save; a successful one closes it.
  EXPECT_TRUE(tuned().preset_editor) << "a name taken in other letter case";
  name_preset("   ");
  tune({M::SavePreset{}});
  EXPECT_TRUE(tuned().preset_editor) << "a blank name";
  EXPECT_EQ(presets().size(), 1u);
  tune({M::ClosePresetEditor{}});

  // A preset may keep its own name in other letter case.
  open_editor(PresetEditorKind::EditCustom, 0);
  name_preset("quiet");
  tune({M::PresetEditorValueTextChanged{ProcessorPowerField::PerformanceMax, "150"}});  // refused
  tune({M::PresetEditorValueTextChanged{ProcessorPowerField::PerformanceMax, "40"}});
  tune({M::SavePreset{}});
  ASSERT_EQ(presets().size(), 1u);
  EXPECT_EQ(presets()[0].name, "quiet");
  // Edits go in at the preset's own index, so the list keeps one entry, now with the new name and
  // a maximum of 40.
  EXPECT_EQ(presets()[0].values.performance_max, 40u);
  EXPECT_FALSE(tuned().has_pending_edits) << "presets are settings, not plan edits";

  // A built-in preset is only shown.
  open_editor(PresetEditorKind::ViewBuiltIn, 0);
  EXPECT_EQ(tuned().preset_editor->name, "Performance");
  name_preset("Mine");
  tune({M::SavePreset{}});
  EXPECT_EQ(tuned().preset_editor->name, "Performance");
  EXPECT_EQ(presets().size(), 1u);
}

TEST_F(PlanTuning, RemovingAnyPresetClosesTheEditorAndAShrunkListKeepsItOpen) {
  state().settings.edit_draft([](Settings& s) {
    s.advanced_power_plan_tuning_presets = {{"A", {1, 2, 3, 4, BoostMode::Disabled}},
                                            {"B", {5, 6, 7, 8, BoostMode::Enabled}}};
  });
  // Navigating alone, without the fixture's open, leaves the plan values unloaded; the preset
  // editor works without them.
  ui.send(msg::NavigateTo{Page::AdvancedPowerPlanTuning});
  open_editor(PresetEditorKind::EditCustom, 1);
  // Removing A moves B from index 1 to 0. An editor still holding index 1 would point past the
  // end, so it is closed whichever preset goes.
  tune({M::RemovePreset{0}});
  EXPECT_FALSE(tuned().preset_editor);
  ASSERT_EQ(presets().size(), 1u);
  EXPECT_EQ(presets()[0].name, "B");
  // An index past the end is ignored.
  tune({M::RemovePreset{4}});
  EXPECT_EQ(presets().size(), 1u);

  // The list shrank under an open editor: its Save changes nothing and it stays.
  open_editor(PresetEditorKind::EditCustom, 0);
  // Changing the draft directly sends no message, so the editor keeps index 0 into a list that is
  // now empty, and saving has to check the index again.
  state().settings.edit_draft([](Settings& s) { s.advanced_power_plan_tuning_presets.clear(); });
  tune({M::SavePreset{}});
  EXPECT_TRUE(tuned().preset_editor);
  EXPECT_TRUE(presets().empty());
}

TEST_F(PlanTuning, PresetsStayTheSameInBothProfiles) {
  ui.send(msg::SelectProfile{PowerProfile::OnBattery});
  ui.send(msg::NavigateTo{Page::AdvancedPowerPlanTuning});
  open_editor(PresetEditorKind::New);
  EXPECT_EQ(tuned().preset_editor->values, BUILTIN_TUNING_PRESETS[1].values)
      << "the Balanced values while nothing is loaded";
  name_preset("Travel");
  tune({M::SavePreset{}});
  ASSERT_TRUE(draft().on_battery);
  EXPECT_EQ(draft().advanced_power_plan_tuning_presets.size(), 1u);
  // The on-battery profile carries its own copy of the settings, so a saved preset must be written
  // to both or the profiles would drift apart.
  EXPECT_EQ(draft().on_battery->advanced_power_plan_tuning_presets,
            draft().advanced_power_plan_tuning_presets);
}

TEST_F(PlanTuning, APresetPickedBeforeAnyValuesIsDropped) {
  // Without loaded values there is nothing for the preset to change, so it is neither applied nor
  // remembered.
  tune({M::PresetPicked{false, {"Saver", BUILTIN_TUNING_PRESETS[2].values}}});
  EXPECT_FALSE(tuned().ac_preset);
  EXPECT_FALSE(tuned().has_pending_edits);
  // With values the battery side takes it, clamped, and remembers it as picked.
  open(Page::AdvancedPowerPlanTuning);
  const AdvancedPowerPlanTuningPreset odd{"Odd", {10, 60, 150, 10, BoostMode::Aggressive}};
  tune({M::PresetPicked{true, odd}});
  EXPECT_EQ(tuned().values->battery, (ProcessorPowerValues{10, 60, 100, 10, BoostMode::Aggressive}));
  EXPECT_EQ(tuned().values->ac.core_parking_min, 50u);
  // The remembered preset is the one handed in, its maximum still 150, while the values take the
  // clamped 100.
  EXPECT_EQ(tuned().battery_preset, odd);
  EXPECT_FALSE(tuned().ac_preset);
}

// --- What the page says

TEST(PlanTuningNotice, NamesWhatMayOverrideTheValues) {
  const std::vector<PowerPlanInfo> plans = {{kBalanced, "Balanced", true},
                                            {kHigh, "High performance", false}};
  struct Case {
    const char* name;
    std::string target;
    std::optional<std::uint8_t> personality;
    std::uint8_t mode;
    std::vector<PowerPlanInfo> listed;
    std::optional<std::string> notice;
  };
  const std::string warning = translate_or_key("processor_power.overlay_warning");
  // The first row meets every condition for the warning: the target is active, its personality is
  // 2 and the mode is 5. The next four rows each break one of them, by mode or by personality. An
  // inactive target gets a different notice, which names the active plan if there is one.
  const Case cases[] = {
      {"balanced plan, best performance mode", kBalanced, 2, 5, plans, warning},
      {"balanced plan, balanced mode", kBalanced, 2, 3, plans, std::nullopt},
      {"balanced plan, mode unknown", kBalanced, 2, 0, plans, std::nullopt},
      {"another personality", kBalanced, 1, 5, plans, std::nullopt},
      {"personality unread", kBalanced, std::nullopt, 5, plans, std::nullopt},
      {"inactive target", kHigh, 1, 5, plans,
       "Selected plan is not active. Active plan: Balanced (active)."},
      {"no plan active", kHigh, 1, 5,
       {{kBalanced, "Balanced", false}, {kHigh, "High performance", false}},
       "No power plan loaded."},
      {"target not listed", "0b1ce5a7-0000-4000-8000-00000000dead", 2, 5, plans, std::nullopt},
      {"no list", kBalanced, 2, 5, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdvancedPowerPlanTuningPageState page;
    page.target_plan = c.target;
    page.personality = c.personality;
    EXPECT_EQ(plan_tuning_notice(page, c.listed, c.mode), c.notice);
  }
}

TEST(PlanTuningPresetPicker, ShowsThePickedPresetElseTheLastListedMatchElseCustom) {
  const ProcessorPowerValues balanced = BUILTIN_TUNING_PRESETS[1].values;
  const ProcessorPowerValues saver = BUILTIN_TUNING_PRESETS[2].values;
  // My saver repeats the built-in Saver's values to create a tie. Capped has its minimum of 70
  // above its maximum of 20.
  const std::vector<AdvancedPowerPlanTuningPreset> custom = {{"My saver", saver},
                                                             {"Capped", {0, 70, 20, 0, BoostMode::Disabled}}};
  const auto options = tuning_preset_options(custom);
  // Three built-in presets come first and the two custom ones after them, so Capped is at index 4.
  // That order also decides ties: Saver's values match at index 2 and again at 3, and the later
  // one, My saver, wins unless Saver itself was picked.
  ASSERT_EQ(options.size(), 5u);
  EXPECT_EQ(options[4].values.performance_max, 70u) << "offered with the maximum raised";
  // An empty shown means that no preset matches and the picker falls back to Custom.
  struct Case {
    const char* name;
    std::optional<AdvancedPowerPlanTuningPreset> picked;
    ProcessorPowerValues values;
    std::optional<std::string> shown;
  };
  ProcessorPowerValues changed = balanced;
  changed.boost_policy = 61;
  const Case cases[] = {
      {"the Balanced values", std::nullopt, balanced, "Balanced"},
      {"one value off", std::nullopt, changed, std::nullopt},
      {"a custom preset over the built-in one", std::nullopt, saver, "My saver"},
      {"the picked built-in one while it matches", AdvancedPowerPlanTuningPreset{"Saver", saver},
       saver, "Saver"},
      {"a picked preset no longer matching", AdvancedPowerPlanTuningPreset{"Saver", saver}, balanced,
       "Balanced"},
      {"values read above 100", std::nullopt, {150, 5, 100, 60, BoostMode::Enabled}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto shown = matching_tuning_preset(options, c.picked, c.values);
    EXPECT_EQ(shown ? std::optional<std::string>(shown->name) : std::nullopt, c.shown);
  }
}

TEST_F(PlanTuning, ThePageShowsBothSidesAndTheirStepsStopAtTheEnds) {
  // The cell holds 4 and the page's mode index comes out as 5, one higher; index 0 is the unknown
  // mode in the notice cases above.
  state().power_mode = std::make_unique<PowerModeWatch>(std::make_shared<platform::PowerModeCell>(4),
                                                        nullptr);
  open(Page::AdvancedPowerPlanTuning);
  EXPECT_EQ(windows_power_mode_index(state()), 5);
  EXPECT_TRUE(shows("Windows power mode: Best performance"));
  EXPECT_TRUE(shows(translate_or_key("processor_power.overlay_warning")));
  EXPECT_TRUE(shows("Balanced (active)"));
  // Both sides start folded, so their value rows are not drawn yet.
  EXPECT_FALSE(shows(translate_or_key("processor_power.core_parking_min") + " (%)"));
  // Apply needs an edit.
  ASSERT_TRUE(click_on("processor_power.apply"));
  // The click landed, yet the status is still the one from loading, so nothing was applied.
  EXPECT_EQ(tuned().status, "Loaded processor tuning values from " + kBalanced + ".");
  set(ProcessorPowerField::CoreParkingMin, 0);
  ASSERT_TRUE(click_on("processor_power.apply"));
  EXPECT_EQ(tuned().status, "Applied custom processor tuning to " + kBalanced + ".");

  // The A/C preset picker finds Balanced among the built-in presets once the value is back (the
  // side panel lists it too); the battery one shows Custom.
  set(ProcessorPowerField::CoreParkingMin, 50);
  std::vector<std::string> drawn = texts();
  // Whole strings are compared, so the plan's "Balanced (active)" is not counted among the two.
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), std::string("Balanced")), 2);
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), translate_or_key("common.custom")), 1);
  // Each side unfolds on its own.
  tune({M::ToggleSection{1}});
  EXPECT_EQ(tuned().expanded, (std::array<bool, 2>{false, true}));
  drawn = texts();
  // One label means one unfolded side; with both open it would be drawn twice.
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(),
                       translate_or_key("processor_power.core_parking_min") + " (%)"),
            1);
}

TEST_F(PlanTuning, TheBuiltInPresetEditorIsReadOnly) {
  ui.send(msg::NavigateTo{Page::AdvancedPowerPlanTuning});
  open_editor(PresetEditorKind::ViewBuiltIn, 0);
  EXPECT_TRUE(region(kEditorModalId));
  EXPECT_TRUE(shows("Aggressive"));
  EXPECT_FALSE(region(kTuningPresetSaveId));
  // Its name takes no typing.
  ASSERT_TRUE(click_on(kTuningPresetNameId));
  // The click before this aims the key at the name field, so an unchanged name shows that the
  // field refuses input and not that the key went elsewhere.
  ui.harness().send({toolkit::KeyPressed{toolkit::Key::character("x"), {}, "x"}});
  EXPECT_EQ(tuned().preset_editor->name, "Performance");

  // A duplicate name shows its line and disables Save.
  state().settings.edit_draft(
      [](Settings& s) { s.advanced_power_plan_tuning_presets = {{"Quiet", BUILTIN_TUNING_PRESETS[2].values}}; });
  open_editor(PresetEditorKind::New);
  // The line for a duplicate uses the same comparison as saving: spaces around the name and letter
  // case do not count.
  name_preset(" quiet ");
  EXPECT_TRUE(shows(translate_or_key("processor_power.duplicate_preset_name")));
  // The button is still drawn and can be hit while disabled, so the click succeeds and the open
  // editor shows that it had no effect.
  ASSERT_TRUE(click_on(kTuningPresetSaveId));
  EXPECT_TRUE(tuned().preset_editor);
  name_preset("");
  // A blank name cannot be saved either, but it is not reported as a duplicate.
  EXPECT_FALSE(shows(translate_or_key("processor_power.duplicate_preset_name")));
}

}  // namespace
}  // namespace quellmark
