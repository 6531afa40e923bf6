// The Adaptive Engine page's update through the shell's top-level update: typed numbers and their
// drafts, the base policy's bounds, the read-only editor, presets and their names, the preset the
// selector recognises, and custom rules.

#include <map>

#include "adaptive/adaptive_presets.h"
#include "settings/settings_compare.h"
#include "ui/pages/adaptive_engine/adaptive_page_fixture.h"

namespace quellmark::testing {
namespace {

using namespace adaptive_page;

AdaptiveEnginePreset named_preset(const Settings& from, std::string name) {
  return preset_from_adaptive_settings(from, std::move(name));
}

// Runs one draft per field through the whole table, so the order of the cases matters: an accepted
// text must come before a refused one to show that the refusal goes back past it.
TEST_F(AdaptivePage, TypedNumbersReachTheSettingOnlyAsDigitsWithinTheRange) {
  struct Case {
    const StepperRow* row;
    const char* text;
    // None: refused, the setting holds what it held before the field's draft began, not what
    // an earlier text of the same draft stored.
    std::optional<std::uint64_t> stored;
  };
  // A leading plus and leading zeros are taken, blanks and exponents are not. 18446744073709551616
  // is 2^64, one more than 64 bits hold, and must be refused rather than wrap to 0. 249 is one
  // below the range of 250 to 5000, and 5000 itself is still inside.
  const Case cases[] = {
      {&kReactionTime, "", std::nullopt},
      {&kReactionTime, "+300", 300},
      {&kMaximumRestrainedApps, "007", 7},
      {&kMaximumRestrainedApps, "-1", std::nullopt},
      {&kReactionTime, "3e2", std::nullopt},
      {&kReactionTime, " 300", std::nullopt},
      {&kReactionTime, "300 ", std::nullopt},
      {&kReactionTime, "18446744073709551616", std::nullopt},
      {&kReactionTime, "249", std::nullopt},
      {&kReactionTime, "5000", 5000},
      {&kMaximumRestrainedApps, "65", std::nullopt},
  };
  std::map<const StepperRow*, std::uint64_t> held;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row->field.key) + " <- '" + c.text + "'");
    auto value = [&] {
      return c.row == &kReactionTime ? process().reaction_time_ms
                                     : std::uint64_t{process().maximum_restrained_apps};
    };
    // try_emplace keeps the value found first, so `held` stays at the value from before the
    // field's first text. "+300" stores 300, and "3e2" then has to bring back the held value, not
    // 300.
    held.try_emplace(c.row, value());
    type(*c.row, c.text);
    EXPECT_EQ(draft_of(*c.row), c.text);  // the field shows what was typed either way
    EXPECT_EQ(invalid(*c.row), !c.stored);
    EXPECT_EQ(value(), c.stored.value_or(held.at(c.row)));
  }
}

TEST_F(AdaptivePage, AValidDraftStaysAsTypedAndAnInvalidOneNamesTheFieldUnderEveryTab) {
  type(kMaximumRestrainedApps, "007");
  EXPECT_EQ(process().maximum_restrained_apps, 7);
  EXPECT_TRUE(page_shows("007"));

  type(kReactionTime, "");
  EXPECT_EQ(page().number_drafts.first_invalid_message(), "Reaction time: 250..5000");
  // The invalid draft outlives a change of tab, so the message has to be there on all four.
  for (std::uint64_t tab = 0; tab < 4; ++tab) {
    SCOPED_TRACE(tab);
    send({M::SelectTab{tab}});
    EXPECT_TRUE(page_region("adaptive_engine.invalid_number"));
  }
  // The shell refuses to save and names the field.
  ui.send(msg::Save{});
  EXPECT_EQ(state().status, "Reaction time: 250..5000");
  EXPECT_TRUE(ui.persistence->saved.empty());

  type(kReactionTime, "300");
  EXPECT_FALSE(page().number_drafts.any_invalid());
  EXPECT_FALSE(page_region("adaptive_engine.invalid_number"));
  EXPECT_EQ(process().reaction_time_ms, 300u);
}

TEST_F(AdaptivePage, TheBasePolicyIsCheckedBeforeItIsNormalisedAndMovedBoundsShowTheirValue) {
  // Out of range is refused before anything is lowered to 100.
  type(kCoreParkingMin, "150");
  EXPECT_TRUE(invalid(kCoreParkingMin));
  EXPECT_EQ(base().core_parking_min, 0u);

  type(kProcessorMin, "20");
  type(kProcessorMax, "60");
  // The minimum passes the maximum of 60 and lifts it to 80. The text "60" is dropped with it,
  // otherwise the field would hide the new value.
  type(kProcessorMin, "80");
  EXPECT_EQ(base().performance_min, 80u);
  EXPECT_EQ(base().performance_max, 80u);
  EXPECT_EQ(draft_of(kProcessorMax), std::nullopt);  // shows the raised maximum
  EXPECT_EQ(draft_of(kProcessorMin), "80");

  type(kProcessorMin, "50");
  // The other way round the minimum still wins: 10 is below 50, so the maximum is stored as 50.
  // The typed 10 stays in its field, and the minimum keeps its text because its value did not
  // change.
  type(kProcessorMax, "10");
  EXPECT_EQ(base().performance_min, 50u);
  EXPECT_EQ(base().performance_max, 50u);
  EXPECT_EQ(draft_of(kProcessorMax), "10");
  EXPECT_EQ(draft_of(kProcessorMin), "50");  // its value did not move
}

TEST_F(AdaptivePage, APercentAboveAHundredFromTheFileIsLoweredByTheNextAcceptedNumber) {
  // Loading caps nothing, so the draft may hold what a file held.
  state().settings.edit_draft(
      [](Settings& s) { s.adaptive_engine.base_processor_policy.boost_policy = 250; });
  // The number goes to another field of the policy: accepting it also lowers boost_policy from 250
  // to 100.
  type(kCoreParkingMin, "10");
  EXPECT_EQ(base().boost_policy, 100u);
  EXPECT_EQ(base().core_parking_min, 10u);
}

TEST_F(AdaptivePage, AReadOnlyEditorTakesNoSettingAndTheEditorNeverSelectsCustomRules) {
  send({M::ViewBuiltinPreset{2}});
  ASSERT_TRUE(page().editor_open());
  ASSERT_TRUE(page().editor_read_only);
  const Settings before = clone_settings(*page().editor_settings);
  const std::uint64_t edits = state().settings.draft_edit_count();
  // While the editor is open these messages are aimed at its copy instead of the draft. They cover
  // a flag, an option, a typed number and two processor selections, and typing must not even leave
  // a draft text behind.
  send({M::SetFlag{set_adaptive_cpu_pressure_restraint_enabled, true}});
  send({M::SelectOption{set_base_boost_mode, 5}});
  type(kReactionTime, "300");
  send({M::SetSpecificProcessors{0x3}});
  send({M::SetZoneProcessors{0x3}});
  EXPECT_TRUE(settings_eq(*page().editor_settings, before));
  EXPECT_TRUE(page().number_drafts.empty());
  EXPECT_EQ(state().settings.draft_edit_count(), edits + 5);  // each still counts as an edit

  // Tabs and sections still work, the editor's own apart from the page's.
  send({M::SelectTab{3}});
  // Tab 3 holds the custom rules and is refused in the editor, so the tab stays at 0.
  EXPECT_EQ(page().selected_tab[kEditorContext], 0);
  send({M::SelectTab{2}});
  send({M::TogglePrioritySection{6}});
  EXPECT_EQ(page().selected_tab[kEditorContext], 2);
  EXPECT_TRUE(page().priority_sections_expanded[kEditorContext][6]);
  // The page and the editor have an entry each in these arrays, so what is opened in the editor
  // leaves the page as it was.
  EXPECT_FALSE(page().priority_sections_expanded[kPageContext][6]);
  EXPECT_EQ(page().selected_tab[kPageContext], 0);

  send({M::ClosePresetEditor{}});
  send({M::SelectTab{3}});
  EXPECT_EQ(page().selected_tab[kPageContext], 3);
}

TEST_F(AdaptivePage, PresetNamesAreUniqueIgnoringCaseAndSurroundingBlanks) {
  // Puts one preset in the list for the cases to collide with. Later cases build on it: the third
  // renames it and the fourth adds a second.
  send({M::AddPreset{}});
  send({M::PresetNameChanged{"gaming"}});
  send({M::SavePreset{}});
  ASSERT_EQ(draft().adaptive_engine_presets.size(), 1u);
  EXPECT_FALSE(page().editor_open());

  struct Case {
    const char* name;
    std::optional<std::uint64_t> target;  // none: a new preset
    bool saved;
  };
  // Names are trimmed and compared without case. A blank name is refused with the same message as
  // a duplicate. A preset is not compared with itself, so index 0 may change from gaming to
  // GAMING.
  const Case cases[] = {
      {" Gaming ", std::nullopt, false},
      {"   ", std::nullopt, false},
      {"GAMING", 0, true},  // its own name, in other letters
      {" Work ", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.target) {
      send({M::EditCustomPreset{*c.target}});
    } else {
      send({M::AddPreset{}});
    }
    const std::size_t count = draft().adaptive_engine_presets.size();
    send({M::PresetNameChanged{c.name}});
    send({M::SavePreset{}});
    EXPECT_EQ(page().editor_open(), !c.saved);
    if (!c.saved) {
      EXPECT_EQ(page().editor_error, "A preset with this name already exists.");
      EXPECT_EQ(draft().adaptive_engine_presets.size(), count);
      send({M::ClosePresetEditor{}});
    }
  }
  ASSERT_EQ(draft().adaptive_engine_presets.size(), 2u);
  EXPECT_EQ(draft().adaptive_engine_presets[0].name, "GAMING");
  EXPECT_EQ(draft().adaptive_engine_presets[1].name, "Work");
}

TEST_F(AdaptivePage, SaveIsRefusedWhileANumberIsInvalidAndForAPresetThatVanished) {
  for (const char* name : {"One", "Two"}) {
    send({M::AddPreset{}});
    send({M::PresetNameChanged{name}});
    send({M::SavePreset{}});
  }
  send({M::AddPreset{}});
  send({M::PresetNameChanged{"Three"}});
  // Below 250, so the draft is invalid and the save must leave the editor open and the list at
  // two.
  type(kReactionTime, "1");
  send({M::SavePreset{}});
  EXPECT_TRUE(page().editor_open());
  EXPECT_EQ(draft().adaptive_engine_presets.size(), 2u);
  send({M::ClosePresetEditor{}});

  // The edited preset is deleted behind the editor's back, then Save: closed, nothing written.
  send({M::EditCustomPreset{1}});
  AdaptiveEnginePageState& p = page();
  // Removes "Two", the preset under edit, and leaves its index 1 past the end of a list of one.
  // Save must neither write there nor rename "One" nor add "Renamed" as a new preset.
  state().settings.edit_draft([](Settings& s) { s.adaptive_engine_presets.pop_back(); });
  send({M::PresetNameChanged{"Renamed"}});
  send({M::SavePreset{}});
  EXPECT_FALSE(p.editor_open());
  ASSERT_EQ(draft().adaptive_engine_presets.size(), 1u);
  EXPECT_EQ(draft().adaptive_engine_presets[0].name, "One");
}

TEST_F(AdaptivePage, TheZoneBlockIsCheckedInOrderBeforeAPresetIsSaved) {
  struct Case {
    const char* name;
    std::function<void(AdaptiveEngineProcessSettings&)> arrange;
    const char* error;
  };
  // The first case has both a bad share and a bad index and must report the share. The last two
  // differ in the enabled flag alone: an empty custom selection is refused only while the zones
  // are on.
  const Case cases[] = {
      {"share and index both wrong",
       [](AdaptiveEngineProcessSettings& s) {
         s.dynamic_resource_zone_settings.foreground_share_percent = 100;
         s.dynamic_resource_zone_settings.specific_processors = {70};
       },
       "Dynamic Resource Zones foreground share must be between 1 and 99 percent."},
      {"an index above 63",
       [](AdaptiveEngineProcessSettings& s) {
         s.dynamic_resource_zone_settings.specific_processors = {64};
         s.dynamic_resource_zone_settings.background_processor_selection =
             ProcessorSelection::Custom;
         s.dynamic_resource_zones_enabled = true;
       },
       "Dynamic Resource Zones supports logical processor indices 0 through 63 only."},
      {"custom and empty with the zones on",
       [](AdaptiveEngineProcessSettings& s) {
         s.dynamic_resource_zone_settings.background_processor_selection =
             ProcessorSelection::Custom;
         s.dynamic_resource_zones_enabled = true;
       },
       "Dynamic Resource Zones requires a nonempty custom background selection."},
      {"custom and empty with the zones off",
       [](AdaptiveEngineProcessSettings& s) {
         s.dynamic_resource_zone_settings.background_processor_selection =
             ProcessorSelection::Custom;
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    send({M::AddPreset{}});
    send({M::PresetNameChanged{c.name}});
    // Written straight into the editor's copy, so that the check at save is what catches it and
    // not one made by a message.
    c.arrange(page().editor_settings->adaptive_engine_process);
    send({M::SavePreset{}});
    EXPECT_EQ(page().editor_error, c.error);
    EXPECT_EQ(page().editor_open(), *c.error != '\0');
    if (page().editor_open()) send({M::ClosePresetEditor{}});
  }
  EXPECT_EQ(draft().adaptive_engine_presets.size(), 1u);
}

TEST_F(AdaptivePage, DeleteMovesLaterPresetsUpAndUseCurrentSettingsKeepsNameAndTarget) {
  for (const char* name : {"A", "B", "C", "D"}) {
    send({M::AddPreset{}});
    send({M::PresetNameChanged{name}});
    send({M::SavePreset{}});
  }
  send({M::EditCustomPreset{1}});
  // Sets the copy apart from the current settings, so that UseCurrentSettings has something to
  // replace. Name and target have to stay, so that a save would still go to preset 1.
  page().editor_settings->adaptive_engine_process.reaction_time_ms = 4000;
  send({M::UseCurrentSettings{}});
  EXPECT_EQ(page().editor_name, "B");
  EXPECT_EQ(page().editor_target, 1u);
  EXPECT_EQ(page().editor_settings->adaptive_engine_process.reaction_time_ms,
            process().reaction_time_ms);
  send({M::ClosePresetEditor{}});

  send({M::EditCustomPreset{2}});
  // Deleting the preset under edit closes the editor. D moves from index 3 to 2, so an editor left
  // open with target 2 would point at D.
  send({M::DeletePreset{2}});
  EXPECT_FALSE(page().editor_open());
  std::vector<std::string> names;
  for (const AdaptiveEnginePreset& p : draft().adaptive_engine_presets) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "D"}));
  send({M::DeletePreset{7}});  // a stale index
  EXPECT_EQ(draft().adaptive_engine_presets.size(), 3u);
}

TEST_F(AdaptivePage, APresetAddedWhileTheBatteryProfileIsEditedIsInBothLists) {
  // The battery profile is a second set of settings with a preset list of its own. A preset saved
  // to one list only would be missing while the other profile is edited.
  ui.send(msg::SelectProfile{PowerProfile::OnBattery});
  send({M::AddPreset{}});
  send({M::PresetNameChanged{"Travel"}});
  send({M::SavePreset{}});
  ASSERT_TRUE(draft().on_battery);
  ASSERT_EQ(draft().adaptive_engine_presets.size(), 1u);
  ASSERT_EQ(draft().on_battery->adaptive_engine_presets.size(), 1u);
  EXPECT_EQ(draft().adaptive_engine_presets[0].name, "Travel");
  EXPECT_TRUE(adaptive_engine_preset_eq(draft().adaptive_engine_presets[0],
                                        draft().on_battery->adaptive_engine_presets[0]));
}

TEST_F(AdaptivePage, ABuiltInPresetKeepsTheProfilesOwnRulesAndExclusions) {
  state().settings.edit_draft([](Settings& s) {
    ProcessExclusionRule rule;
    rule.enabled = true;
    rule.executable_path = "C:\\Tools\\keep.exe";
    s.adaptive_engine_process.custom_rules.push_back(rule);
    s.adaptive_engine_process.io_priority.exclusions.push_back(rule);
    s.adaptive_engine.background_pressure_profile.ac_policy = 5;
  });
  // Leaves both a stored 7 and a draft text. The preset sets the value to 80, and a draft left
  // behind would go on showing 7.
  type(kBackgroundPressureAcPolicy, "7");
  send({M::ApplyBuiltinPreset{0}});
  EXPECT_EQ(process().custom_rules.size(), 1u);
  EXPECT_EQ(process().io_priority.exclusions.size(), 1u);
  EXPECT_EQ(edited().adaptive_engine.background_pressure_profile.ac_policy, 80u);
  EXPECT_TRUE(page().number_drafts.empty());
}

// --- Recognition

std::string shown_preset(const AdaptiveEnginePageState& page) {
  return page.recognised_preset ? page.recognised_preset->label : "Custom";
}

TEST_F(AdaptivePage, TheSelectorShowsTheMatchingPresetAndTheOneAppliedLastAmongEquals) {
  // Defaults match no preset.
  EXPECT_EQ(shown_preset(page()), "Custom");
  send({M::ApplyBuiltinPreset{1}});
  EXPECT_EQ(shown_preset(page()), "Balanced - Dynamic (Recommended)");
  // Two custom presets with the built-in values: the built-in one still wins while nothing else
  // was applied.
  state().settings.edit_draft([](Settings& s) {
    s.adaptive_engine_presets.push_back(named_preset(s, "First"));
    s.adaptive_engine_presets.push_back(named_preset(s, "Second"));
  });
  // edit_draft goes past the page, and a page message makes the selector look again.
  send({M::SelectTab{0}});
  EXPECT_EQ(shown_preset(page()), "Balanced - Dynamic (Recommended)");
  // Three options are equal now, and the one applied last is preferred. This choice is remembered
  // through the save, through an edit that matches nothing and through the discard.
  send({M::ApplyCustomPreset{1}});
  EXPECT_EQ(shown_preset(page()), "Second");
  ui.send(msg::Save{});
  ASSERT_FALSE(ui.persistence->saved.empty());
  EXPECT_EQ(shown_preset(page()), "Second");
  type(kReactionTime, "900");
  EXPECT_EQ(shown_preset(page()), "Custom");
  ui.send(msg::Discard{});
  EXPECT_EQ(shown_preset(page()), "Second");

  // A fresh page state remembers nothing: the first equal option in list order.
  page() = AdaptiveEnginePageState{};
  send({M::SelectTab{0}});
  EXPECT_EQ(shown_preset(page()), "Balanced - Dynamic (Recommended)");
  state().settings.edit_draft([](Settings& s) {
    // Zero is copied before the reaction time changes, so it keeps the Balanced values and does
    // not match afterwards. First and Second are rebuilt with 1234, and First is ahead in the
    // list.
    s.adaptive_engine_presets.insert(s.adaptive_engine_presets.begin(),
                                     named_preset(s, "Zero"));
    s.adaptive_engine_process.reaction_time_ms = 1234;
    s.adaptive_engine_presets[1] = named_preset(s, "First");
    s.adaptive_engine_presets[2] = named_preset(s, "Second");
  });
  send({M::SelectTab{0}});
  EXPECT_EQ(shown_preset(page()), "First");
}

TEST_F(AdaptivePage, ATickOrAPointerMoveCopiesNoSettingsAndTheViewNeverDoes) {
  state().settings.edit_draft([](Settings& s) {
    for (int i = 0; i < 5; ++i)
      s.adaptive_engine_presets.push_back(preset_from_adaptive_settings(s, std::to_string(i)));
  });
  for (std::uint64_t tab = 0; tab < 4; ++tab) {
    SCOPED_TRACE(tab);
    send({M::SelectTab{tab}});
    ui.draw();
    const std::uint64_t before = settings_clone_count();
    ui.send(msg::Tick{});
    ui.harness().send({toolkit::CursorMoved{{500, 300}}, toolkit::CursorMoved{{520, 420}}});
    ui.draw();
    EXPECT_EQ(settings_clone_count(), before);
  }
  // A page message counts as an edit, so the selector is worked out again once (one copy), and
  // the editor's copy is made by the message that opens it; the editor's frames copy nothing.
  const std::uint64_t before = settings_clone_count();
  send({M::AddPreset{}});
  EXPECT_EQ(settings_clone_count(), before + 2);
  ui.draw();
  ui.send(msg::Tick{});
  ui.harness().send({toolkit::CursorMoved{{600, 400}}});
  ui.draw();
  EXPECT_EQ(settings_clone_count(), before + 2);
}

TEST_F(AdaptivePage, ADiscardBackToBalancedShowsBalancedWithoutAPageMessage) {
  state().settings.edit_draft([](Settings& s) {
    apply_builtin_adaptive_preset(s, BuiltinAdaptivePreset::Balanced);
  });
  ui.send(msg::Save{});
  ASSERT_FALSE(ui.persistence->saved.empty());
  state().settings.edit_draft([](Settings& s) { s.adaptive_engine_process.reaction_time_ms = 2222; });
  // A tick also makes the selector notice an edit made past the page.
  ui.send(msg::Tick{});
  EXPECT_EQ(shown_preset(page()), "Custom");
  ui.send(msg::Discard{});
  // The discard alone has to bring the name back. Balanced was applied to the settings directly
  // and not through the page, so the match rests on the values alone.
  EXPECT_EQ(shown_preset(page()), "Balanced - Dynamic (Recommended)");
}

// --- Custom rules

TEST_F(AdaptivePage, CustomRulesAreAbsoluteNewAndNoneOfTheEnginesOwnExclusions) {
  struct Case {
    const char* text;
    bool added;
  };
  // Explorer is refused in either folder and letter case. "notepad.exe" and "C:app.exe" are
  // relative, the latter to the current folder of drive C. The path with blanks and forward
  // slashes is trimmed and turned into C:\Tools\app.exe, which makes the next case a duplicate. A
  // network share counts as absolute.
  const Case cases[] = {
      {"C:\\Windows\\explorer.exe", false},
      {"D:\\Tools\\EXPLORER.EXE", false},
      {"notepad.exe", false},
      {"C:app.exe", false},
      {" C:/Tools/app.exe ", true},
      {"C:\\Tools\\app.exe", false},  // the same executable again
      {"\\\\server\\share\\tool.exe", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::size_t before = process().custom_rules.size();
    send({M::CustomRulePathChanged{c.text}});
    send({M::AddCustomRule{}});
    EXPECT_EQ(process().custom_rules.size(), before + (c.added ? 1 : 0));
    // A refused path stays in the box as typed, an accepted one clears it.
    EXPECT_EQ(page().custom_rule_path, c.added ? "" : c.text);
  }
  ASSERT_EQ(process().custom_rules.size(), 2u);
  const ProcessExclusionRule& first = process().custom_rules[0];
  EXPECT_EQ(first.executable_path, "C:\\Tools\\app.exe");
  EXPECT_TRUE(first.enabled);
  ProcessExclusionRule expected;  // every tier override unset
  expected.enabled = true;
  expected.executable_path = "C:\\Tools\\app.exe";
  // Comparing whole rules shows that the page sets nothing beyond the two fields.
  EXPECT_EQ(first, expected);

  send({M::SetCustomRuleEnabled{1, false}});
  EXPECT_FALSE(process().custom_rules[1].enabled);
  send({M::RemoveCustomRule{0}});
  ASSERT_EQ(process().custom_rules.size(), 1u);
  EXPECT_EQ(process().custom_rules[0].executable_path, "\\\\server\\share\\tool.exe");
  // Index 5 is past the end of the list; both messages must leave the list alone.
  send({M::RemoveCustomRule{5}});
  send({M::SetCustomRuleEnabled{5, true}});
  EXPECT_EQ(process().custom_rules.size(), 1u);
}

TEST_F(AdaptivePage, AResetKeepsTheRememberedPresetTheSidePanelViewTheTabAndOpenSections) {
  send({M::ApplyBuiltinPreset{3}});
  send({M::SetSidePanelView{1}});
  send({M::SelectTab{2}});
  send({M::ToggleCpuSection{1}});
  type(kReactionTime, "400");
  send({M::CustomRulePathChanged{"C:\\x.exe"}});
  ui.send(msg::Discard{});
  // The choice stays although its values leave the settings with the discard; it settles which of
  // several equal presets is shown later.
  EXPECT_EQ(page().selected_preset, (PresetChoice{"Speed - Fixed maximum", 3}));
  EXPECT_EQ(page().side_panel_mode, 1);
  EXPECT_EQ(page().selected_tab[kPageContext], 2);
  EXPECT_TRUE(page().cpu_sections_expanded[kPageContext][1]);
  EXPECT_TRUE(page().number_drafts.empty());
  EXPECT_TRUE(page().custom_rule_path.empty());
}

}  // namespace
}  // namespace quellmark::testing
