/*
 * Drives a settings store through gtest cases, with persistence and startup registration replaced
 * by in-memory fakes that record calls and can be told to fail. The store keeps a persisted copy
 * and an editable draft. Edits touch the draft, explicit saves and immediate switches write
 * through the persistence, and publishing composes both copies into a snapshot for the runtime.
 * Three counters are followed throughout: the persisted revision, the draft edit count and the
 * snapshot generation. A refused operation must leave copies and counters as they were, so most
 * cases check the fakes' records as well as the returned result.
 */
#include "settings/settings_store.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settings/battery_profile.h"
#include "settings/settings_compare.h"
#include "settings/validation.h"
#include "support/fake_settings_store.h"

namespace quellmark {
namespace {

using testing::FakePersistence;
using testing::FakeStartupRegistration;
using testing::StoreFixture;
using testing::same_text_paths;

// Handed to the fixture as the load failure; load_error() must return the same text unaltered.
constexpr std::string_view kLoadError = "Failed to parse C:\\q\\settings.toml: broken";

// Looks at the result first, because error() has a meaning only on a refusal. The cases stream
// this text into assertions so that an unexpected refusal shows its reason.
std::string refusal_text(const SettingsStoreResult<bool>& result) {
  return result ? std::string("(no refusal)") : settings_store_error_to_string(result.error());
}

// Compares the full user-visible sentences, so any rewording has to be repeated here.
TEST(SettingsStoreError, TextsOfEveryVariant) {
  struct Case {
    SettingsStoreError error;
    std::string text;
  };
  // The two outdated variants take the older revision first: draft_outdated(3, 5) must print draft
  // revision 3 and persisted revision 5. The three failure variants pass their message through
  // with no prefix added.
  const Case cases[] = {
      {SettingsStoreError::draft_outdated(3, 5),
       "Settings changed after this draft was created (draft revision 3, persisted revision 5)."},
      {SettingsStoreError::patch_outdated(2, 4),
       "Settings changed before a runtime patch could be applied (patch revision 2, persisted "
       "revision 4)."},
      {SettingsStoreError::auto_save_disabled(),
       "Automatic saving is disabled because settings could not be loaded. Repair settings.toml "
       "and restart, or explicitly Save or Import settings to replace it."},
      {SettingsStoreError::save_failed("Failed to save x: y"), "Failed to save x: y"},
      {SettingsStoreError::export_failed("Failed to export x: y"), "Failed to export x: y"},
      {SettingsStoreError::import_failed("Failed to read x: y"), "Failed to read x: y"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(settings_store_error_to_string(c.error), c.text);
  // Pins the numeric value of the kind as well, so a renumbering of the enum shows up here.
  EXPECT_EQ(static_cast<int>(SettingsStoreErrorKind::ImportFailed), 5);
}

TEST(SettingsStore, OpeningUsesTheLoadedSettingsOrDefaultsWithTheLoadError) {
  Settings loaded = default_settings();
  loaded.general.check_interval_ms = 4000;
  StoreFixture good(loaded);
  EXPECT_FALSE(good->load_error());
  EXPECT_TRUE(settings_eq(good->persisted(), loaded));
  EXPECT_TRUE(settings_eq(good->draft(), loaded));

  // Builds the fixture from a failure instead of settings, which is how the cases simulate a file
  // that cannot be parsed.
  StoreFixture broken(fail(std::string(kLoadError)));
  EXPECT_EQ(broken->load_error(), std::string(kLoadError));
  EXPECT_TRUE(settings_eq(broken->persisted(), default_settings()));
  EXPECT_FALSE(broken->has_unsaved_changes());
  // Opening with defaults must not write them, or the user's broken but repairable file would be
  // lost. Startup registration is left alone for the same event.
  EXPECT_TRUE(broken.persistence->saved.empty());
  EXPECT_TRUE(broken.registration->calls.empty());
}

TEST(SettingsStore, FirstPublicationIsGenerationZeroRevisionOne) {
  Settings loaded = default_settings();
  // Gives the loaded settings a preset so that the check on the snapshot below has something to
  // drop.
  loaded.cpu_allocation_presets.push_back({"All", 0xF});
  StoreFixture store(loaded);
  PublishedSettings first = store->publish_settings_snapshot();
  EXPECT_EQ(first.generation, 0u);
  EXPECT_EQ(first.persisted_revision, 1u);
  ASSERT_TRUE(first.snapshot);
  // Nothing has been edited, so draft and persisted copy are equal and composing the loaded
  // settings with themselves gives the expected snapshot.
  EXPECT_TRUE(settings_eq(*first.snapshot, compose_runtime_settings(loaded, loaded)));
  // Presets stay in the store's copies and are not passed to the runtime: one was loaded, none is
  // in the snapshot.
  EXPECT_TRUE(first.snapshot->cpu_allocation_presets.empty());
  // Compares the pointers, not the contents: publishing again without a change must hand out the
  // same snapshot object.
  EXPECT_EQ(store->publish_settings_snapshot().snapshot, first.snapshot);
}

// Walks one store through three draft edits that reach the snapshot differently: a feature flag is
// held back until saved, an interface preference passes at once, and the master switch is ignored
// in the draft.
TEST(SettingsStore, GenerationGrowsOnlyWhenTheSnapshotContentChanges) {
  StoreFixture store;
  const PublishedSettings first = store->publish_settings_snapshot();

  // Feature sections reach the runtime only when saved.
  store->edit_draft([](Settings& s) { s.process_priority.enabled = true; });
  EXPECT_TRUE(store->has_unsaved_changes());
  PublishedSettings after_feature = store->publish_settings_snapshot();
  // The draft now differs from the persisted copy, but the composed content does not, so the
  // generation stays at 0 and the old snapshot object is reused.
  EXPECT_EQ(after_feature.generation, 0u);
  EXPECT_EQ(after_feature.snapshot, first.snapshot);

  // Interface preferences take effect from the draft at once.
  store->edit_draft([](Settings& s) { s.general.check_interval_ms = 250; });
  PublishedSettings after_interval = store->publish_settings_snapshot();
  EXPECT_EQ(after_interval.generation, 1u);
  // Generation and revision move independently. The interval edit changes what the runtime sees
  // (generation 0 to 1) but saves nothing, so the revision is still 1.
  EXPECT_EQ(after_interval.persisted_revision, 1u);
  EXPECT_EQ(after_interval.snapshot->general.check_interval_ms, 250u);
  EXPECT_FALSE(after_interval.snapshot->process_priority.enabled);
  EXPECT_TRUE(store.persistence->saved.empty());
  // The holder of the old snapshot still sees the old content.
  EXPECT_EQ(first.snapshot->general.check_interval_ms, 1000u);

  // The master switch always comes from the persisted copy.
  store->edit_draft([](Settings& s) { s.general.enabled = false; });
  EXPECT_EQ(store->publish_settings_snapshot().generation, 1u);
  EXPECT_TRUE(store->publish_settings_snapshot().snapshot->general.enabled);
}

// The switch is applied to the persisted copy and the draft separately. Saving the draft instead
// would write the user's unfinished edits to the file.
TEST(SettingsStore, MasterSwitchSavesBothCopiesAndKeepsTheDraftsOtherEdits) {
  StoreFixture store;
  ASSERT_TRUE(store->set_master_switch(true));
  // The result has two layers: it holds a value when the request was not refused, and that value
  // says whether anything changed. The switch is already on, so this is a success holding false,
  // with no write and no new revision.
  EXPECT_FALSE(*store->set_master_switch(true));
  EXPECT_TRUE(store.persistence->saved.empty());
  EXPECT_EQ(store->persisted_revision(), 1u);

  store->edit_draft([](Settings& s) {
    ensure_battery_profile(s);
    s.memory_trim.enabled = true;
  });
  // Remembered because the edit above has already raised the count; the check further down is
  // relative to it.
  const std::uint64_t edits = store->draft_edit_count();
  SettingsStoreResult<bool> changed = store->set_master_switch(false);
  ASSERT_TRUE(changed) << refusal_text(changed);
  EXPECT_TRUE(*changed);
  ASSERT_EQ(store.persistence->saved.size(), 1u);
  EXPECT_FALSE(store.persistence->saved[0].general.enabled);
  // The unsaved draft edit does not reach the file.
  EXPECT_FALSE(store.persistence->saved[0].memory_trim.enabled);
  EXPECT_FALSE(store.persistence->saved[0].on_battery);
  EXPECT_FALSE(store->persisted().general.enabled);
  EXPECT_FALSE(store->draft().general.enabled);
  // The general section is shared by both profiles, so the draft's battery profile has to follow
  // the switch too.
  EXPECT_FALSE(store->draft().on_battery->general.enabled);
  EXPECT_TRUE(store->draft().memory_trim.enabled);
  EXPECT_EQ(store->persisted_revision(), 2u);
  // The base revision moves along with the persisted one. If it stayed at 1, the draft with its
  // remaining edits would count as based on outdated settings.
  EXPECT_EQ(store->draft_base_revision(), 2u);
  EXPECT_EQ(store->draft_edit_count(), edits + 1);
  PublishedSettings published = store->publish_settings_snapshot();
  EXPECT_EQ(published.persisted_revision, 2u);
  EXPECT_FALSE(published.snapshot->general.enabled);
  // This is the first publish call in the case, yet it gives generation 1: the content from
  // opening counts as generation 0, and the switch changed it before anything was published.
  EXPECT_EQ(published.generation, 1u);
}

TEST(SettingsStore, LoadErrorTurnsAutomaticSavingOffUntilAnExplicitSave) {
  StoreFixture store(fail(std::string(kLoadError)));
  // Nothing would change: not a refusal.
  SettingsStoreResult<bool> unchanged = store->set_master_switch(true);
  ASSERT_TRUE(unchanged) << refusal_text(unchanged);
  EXPECT_FALSE(*unchanged);

  struct Case {
    const char* name;
    std::function<SettingsStoreResult<bool>(SettingsStore&)> operation;
  };
  // Each operation would really change something, and the navigation call passes the current
  // revision, 1. The load error is therefore the one reason left for a refusal, not an unchanged
  // value or an outdated patch.
  const Case refused[] = {
      {"master switch", [](SettingsStore& s) { return s.set_master_switch(false); }},
      {"feature",
       [](SettingsStore& s) {
         return s.set_feature_enabled(false, FEATURE_ENABLED_FLAGS[16 - 7], true);
       }},
      {"navigation", [](SettingsStore& s) { return s.set_navigation_collapsed(1, true); }},
  };
  // The cases share one store, so a change left behind by one refused operation would also show in
  // the checks of the next.
  for (const Case& c : refused) {
    SettingsStoreResult<bool> result = c.operation(*store);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().kind, SettingsStoreErrorKind::AutoSaveDisabled) << c.name;
    EXPECT_TRUE(settings_eq(store->draft(), default_settings())) << c.name;
    EXPECT_EQ(store->draft_edit_count(), 0u) << c.name;
  }
  EXPECT_TRUE(store.persistence->saved.empty());
  EXPECT_EQ(store->persisted_revision(), 1u);

  // The draft can still be edited and discarded.
  store->edit_draft([](Settings& s) { s.general.hide_to_tray = true; });
  store->discard_settings_draft();
  EXPECT_FALSE(store->has_unsaved_changes());
  EXPECT_TRUE(store.persistence->saved.empty());

  // An explicit save writes the file and turns automatic saving back on.
  store->edit_draft([](Settings& s) { s.general.hide_to_tray = true; });
  auto saved = store->save_settings_draft();
  ASSERT_TRUE(saved);
  // The successful save replaces the unreadable file, so the error no longer applies and the
  // immediate switch below is accepted.
  EXPECT_FALSE(store->load_error());
  SettingsStoreResult<bool> now = store->set_master_switch(false);
  ASSERT_TRUE(now) << refusal_text(now);
  EXPECT_TRUE(*now);
  // One write from the explicit save and one from the master switch after it.
  EXPECT_EQ(store.persistence->saved.size(), 2u);
}

// Import is an explicit request to replace the settings, so unlike the immediate switches it is
// not blocked by the load error.
TEST(SettingsStore, ImportWorksDespiteALoadErrorAndClearsIt) {
  StoreFixture store(fail(std::string(kLoadError)));
  Settings chosen = default_settings();
  chosen.general.startup_with_windows = true;
  chosen.timer_resolution.enabled = true;
  // The reference points into the settings being prepared, so the two changes below become part of
  // the file to import.
  Settings& battery = ensure_battery_profile(chosen);
  battery.timer_resolution.enabled = false;
  battery.general.check_interval_ms = 9999;  // out of step with the main profile
  store.persistence->files["D:\\mine.toml"] = clone_settings(chosen);

  auto imported = store->import_settings("D:\\mine.toml");
  ASSERT_TRUE(imported);
  EXPECT_TRUE(*imported);
  EXPECT_FALSE(store->load_error());
  ASSERT_EQ(store.persistence->saved.size(), 1u);
  // The shared sections are put back in step before writing.
  EXPECT_EQ(store.persistence->saved[0].on_battery->general.check_interval_ms, 1000u);
  EXPECT_FALSE(store.persistence->saved[0].on_battery->timer_resolution.enabled);
  EXPECT_TRUE(settings_eq(store->persisted(), store.persistence->saved[0]));
  // The import replaces the draft as well as the persisted copy, so nothing is left unsaved.
  EXPECT_TRUE(settings_eq(store->draft(), store->persisted()));
  EXPECT_EQ(store->persisted_revision(), 2u);
  EXPECT_EQ(store->draft_base_revision(), 2u);
  // Replacing the draft counts as one edit, starting from 0, so anything that watches the count
  // notices the new content.
  EXPECT_EQ(store->draft_edit_count(), 1u);
  // The imported settings ask for startup with Windows, so that choice is also passed to the
  // registration, once.
  EXPECT_EQ(store.registration->calls, std::vector<bool>{true});
  // Would be refused as AutoSaveDisabled if the import had left the load error in place.
  EXPECT_TRUE(store->set_master_switch(false));
}

// An import can fail at two stages, reading the chosen file and then writing it as the current
// settings. Both must leave the unsaved draft edit, the revision and the edit count alone.
TEST(SettingsStore, RefusedImportsLeaveTheStoreAsItWas) {
  StoreFixture store;
  store->edit_draft([](Settings& s) { s.memory_trim.enabled = true; });
  auto missing = store->import_settings("D:\\absent.toml");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, SettingsStoreErrorKind::ImportFailed);
  EXPECT_EQ(settings_store_error_to_string(missing.error()),
            "Failed to read D:\\absent.toml: missing");

  // This file can be read, so the import gets past the first stage and fails at the write.
  store.persistence->files["D:\\x.toml"] = default_settings();
  store.persistence->save_failure = "Failed to save C:\\q\\settings.toml: disk full (os error 112)";
  auto unsaved = store->import_settings("D:\\x.toml");
  ASSERT_FALSE(unsaved);
  // The failure at the second stage is reported as SaveFailed with the persistence's own text, not
  // as ImportFailed.
  EXPECT_EQ(unsaved.error(), SettingsStoreError::save_failed(*store.persistence->save_failure));
  EXPECT_TRUE(store->draft().memory_trim.enabled);
  EXPECT_EQ(store->persisted_revision(), 1u);
  // The 1 comes from the edit at the start of the case; neither refused import added to it.
  EXPECT_EQ(store->draft_edit_count(), 1u);
  EXPECT_TRUE(store.registration->calls.empty());
}

TEST(SettingsStore, FeatureSwitchOnTheMainProfileCreatesTheBatteryProfileFirst) {
  StoreFixture store;
  // The checks below show that this entry gives access to by_time.enabled. Entries can be null, so
  // it is tested before use.
  const FeatureEnabledAccessor by_time = FEATURE_ENABLED_FLAGS[26 - 7];
  ASSERT_NE(by_time, nullptr);

  // Unchanged flag: the profile created on the copies is dropped with them.
  SettingsStoreResult<bool> same = store->set_feature_enabled(false, by_time, false);
  ASSERT_TRUE(same) << refusal_text(same);
  EXPECT_FALSE(*same);
  EXPECT_FALSE(store->draft().on_battery);
  EXPECT_FALSE(store->persisted().on_battery);

  SettingsStoreResult<bool> changed = store->set_feature_enabled(false, by_time, true);
  ASSERT_TRUE(changed) << refusal_text(changed);
  EXPECT_TRUE(*changed);
  // Both copies get the flag and the new battery profile, so the draft does not look changed
  // against what was saved.
  for (const Settings* copy : {&store->draft(), &store->persisted()}) {
    EXPECT_TRUE(copy->by_time.enabled);
    ASSERT_TRUE(copy->on_battery);
    // The profile made by this switch takes the new value too, or the feature would come back
    // on battery power.
    EXPECT_TRUE(copy->on_battery->by_time.enabled);
  }
  ASSERT_EQ(store.persistence->saved.size(), 1u);
  EXPECT_TRUE(settings_eq(store.persistence->saved[0], store->persisted()));

  // Once the profile exists, the battery switch changes only the battery profile.
  ASSERT_TRUE(*store->set_feature_enabled(true, by_time, false));
  EXPECT_FALSE(store->persisted().on_battery->by_time.enabled);
  EXPECT_TRUE(store->persisted().by_time.enabled);
  EXPECT_FALSE(store->draft().on_battery->by_time.enabled);
  EXPECT_TRUE(store->draft().by_time.enabled);
  // Started at 1; the unchanged request added nothing and the two real changes added one each.
  EXPECT_EQ(store->persisted_revision(), 3u);
}

// Switching a feature off must not leave it on in the battery profile that the switch itself
// creates, whichever profile it addresses; a profile that already exists keeps its own value.
TEST(SettingsStore, FeatureSwitchThatCreatesTheBatteryProfileSetsBothProfiles) {
  struct Case {
    const char* name;
    bool battery;
    bool draft_has_profile;  // made on the draft only, not saved
  };
  const Case cases[] = {
      {"main switch", false, false},
      {"battery switch", true, false},
      {"main switch, draft profile exists", false, true},
      {"battery switch, draft profile exists", true, true},
  };
  // Gives access to memory_trim.enabled, as the checks below show.
  const FeatureEnabledAccessor trim = FEATURE_ENABLED_FLAGS[23 - 7];
  ASSERT_NE(trim, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings loaded = default_settings();
    // The feature starts on, because a battery profile created from the main one copies its value.
    // Starting with it off would hide a flag that the switch failed to clear.
    loaded.memory_trim.enabled = true;
    StoreFixture store(loaded);
    // Puts the profile in the draft but not in the persisted copy, so one call has to create it in
    // one copy and respect it in the other.
    if (c.draft_has_profile) store->edit_draft([](Settings& s) { ensure_battery_profile(s); });

    SettingsStoreResult<bool> changed = store->set_feature_enabled(c.battery, trim, false);
    ASSERT_TRUE(changed) << refusal_text(changed);
    EXPECT_TRUE(*changed);

    // The persisted copy had no profile: this call made it, so both flags are off.
    ASSERT_EQ(store.persistence->saved.size(), 1u);
    const Settings* written[] = {&store.persistence->saved[0], &store->persisted()};
    for (const Settings* copy : written) {
      ASSERT_TRUE(copy->on_battery);
      EXPECT_FALSE(copy->memory_trim.enabled);
      EXPECT_FALSE(copy->on_battery->memory_trim.enabled);
    }
    const Settings& draft = store->draft();
    ASSERT_TRUE(draft.on_battery);
    if (c.draft_has_profile) {
      // Only the addressed profile of the draft changes.
      EXPECT_EQ(draft.memory_trim.enabled, c.battery);
      EXPECT_EQ(draft.on_battery->memory_trim.enabled, !c.battery);
    } else {
      EXPECT_FALSE(draft.memory_trim.enabled);
      EXPECT_FALSE(draft.on_battery->memory_trim.enabled);
    }
  }
}

// Edits of the shared sections made while On Battery is edited belong to both profiles.
TEST(SettingsStore, EditingTheBatteryProfileKeepsSharedSectionEdits) {
  Settings loaded = default_settings();
  loaded.cpu_allocation_presets = {{"All", 0xF}};
  loaded.timer_resolution.enabled = true;
  // A file may hold a battery profile whose shared sections differ; the main profile's count.
  Settings& stale = ensure_battery_profile(loaded);
  stale.cpu_allocation_presets = {{"Stale", 0x1}};
  stale.general.check_interval_ms = 9999;
  StoreFixture store(loaded);
  store->set_edited_profile(PowerProfile::OnBattery);
  const std::uint64_t edits = store->draft_edit_count();

  store->edit_profile([](Settings& battery) {
    // The file's battery profile holds 9999. The store must copy the main profile's 1000 over it
    // before calling the edit function, or saving back would spread the stale values to both
    // profiles.
    EXPECT_EQ(battery.general.check_interval_ms, 1000u) << "edited from the main profile's values";
    battery.general.check_interval_ms = 4321;
    battery.advanced.show_advanced_controls = true;
    battery.cpu_allocation_presets.push_back({"Half", 0x3});
    battery.adaptive_engine_presets.emplace_back().name = "Quiet";
    battery.advanced_power_plan_tuning_presets.push_back({"Tuned", {}});
    battery.timer_resolution.enabled = false;
  });

  const Settings& draft = store->draft();
  ASSERT_TRUE(draft.on_battery);
  const Settings& battery = *draft.on_battery;
  // The preset list ends as All and Half in both profiles: Stale was dropped before the edit and
  // Half was added to the main profile's list.
  for (const Settings* profile : {&draft, &battery}) {
    EXPECT_EQ(profile->general.check_interval_ms, 4321u);
    EXPECT_TRUE(profile->advanced.show_advanced_controls);
    EXPECT_EQ(profile->cpu_allocation_presets,
              (std::vector<CpuAllocationPreset>{{"All", 0xF}, {"Half", 0x3}}));
    ASSERT_EQ(profile->adaptive_engine_presets.size(), 1u);
    EXPECT_EQ(profile->adaptive_engine_presets[0].name, "Quiet");
    ASSERT_EQ(profile->advanced_power_plan_tuning_presets.size(), 1u);
    EXPECT_EQ(profile->advanced_power_plan_tuning_presets[0].name, "Tuned");
  }
  // A per-profile section stays the battery profile's own.
  EXPECT_FALSE(battery.timer_resolution.enabled);
  EXPECT_TRUE(draft.timer_resolution.enabled);
  // A battery profile never carries a battery profile of its own; copying the shared sections back
  // must not nest one.
  EXPECT_FALSE(battery.on_battery);
  // The edit function makes six changes, but one call counts as one edit.
  EXPECT_EQ(store->draft_edit_count(), edits + 1);

  // Interface preferences edited this way reach the runtime at once, as from the main profile.
  EXPECT_EQ(store->publish_settings_snapshot().snapshot->general.check_interval_ms, 4321u);
}

// No battery profile exists at first, so edit_profile creates it before running the edit. The
// shared hide_to_tray reaches both profiles, while process_priority stays with the battery
// profile.
TEST(SettingsStore, EditingTheBatteryProfileCreatesItFromTheMainProfile) {
  StoreFixture store;
  store->set_edited_profile(PowerProfile::OnBattery);
  store->edit_profile([](Settings& battery) {
    battery.general.hide_to_tray = true;
    battery.process_priority.enabled = true;
  });
  const Settings& draft = store->draft();
  ASSERT_TRUE(draft.on_battery);
  EXPECT_TRUE(draft.general.hide_to_tray);
  EXPECT_TRUE(draft.on_battery->general.hide_to_tray);
  EXPECT_FALSE(draft.process_priority.enabled);
  EXPECT_TRUE(draft.on_battery->process_priority.enabled);

  // Plugged In edits the main profile, and the shared sections follow it.
  store->set_edited_profile(PowerProfile::PluggedIn);
  store->edit_profile([](Settings& main) {
    main.general.hide_to_tray = false;
    main.process_priority.enabled = false;
  });
  // The shared flag follows the main profile back to false, while the battery profile keeps its
  // own process_priority.
  EXPECT_FALSE(store->draft().on_battery->general.hide_to_tray);
  EXPECT_TRUE(store->draft().on_battery->process_priority.enabled);
}

// The switch works on copies and adopts them only after the write succeeds, so a failed write
// leaves no flag, no new battery profile and no counter change behind.
TEST(SettingsStore, FailedImmediateSaveChangesNothing) {
  StoreFixture store;
  store.persistence->save_failure = "Failed to save C:\\q\\settings.toml: denied (os error 5)";
  const FeatureEnabledAccessor trim = FEATURE_ENABLED_FLAGS[23 - 7];
  const PublishedSettings before = store->publish_settings_snapshot();
  SettingsStoreResult<bool> result = store->set_feature_enabled(false, trim, true);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), SettingsStoreError::save_failed(*store.persistence->save_failure));
  EXPECT_FALSE(store->draft().memory_trim.enabled);
  EXPECT_FALSE(store->persisted().memory_trim.enabled);
  EXPECT_FALSE(store->draft().on_battery);
  EXPECT_EQ(store->persisted_revision(), 1u);
  EXPECT_EQ(store->draft_edit_count(), 0u);
  // Same pointer as before the attempt, so the runtime is not given a new snapshot for a change
  // that was refused.
  EXPECT_EQ(store->publish_settings_snapshot().snapshot, before.snapshot);
}

// A patch carries the persisted revision it was computed from and is refused when the settings
// have been saved since, so old runtime data cannot be merged into newer settings.
TEST(SettingsStore, RuntimePatchesAreCheckedAgainstThePersistedRevision) {
  StoreFixture store;
  ASSERT_TRUE(*store->set_master_switch(false));  // persisted revision 2

  SuppressedExecutablesPatch patch;
  patch.revision = 1;
  // The patch holds one list of executables per feature, indexed by the enum value; only this one
  // is filled.
  patch.executables[static_cast<std::size_t>(ReportedExecutableList::MemoryTrim)] = {
      "C:\\Games\\loud.exe"};
  SettingsStoreResult<bool> stale = store->apply_suppressed_executables_patch(patch);
  ASSERT_FALSE(stale);
  EXPECT_EQ(refusal_text(stale),
            "Settings changed before a runtime patch could be applied (patch revision 1, "
            "persisted revision 2).");
  // The first argument is the revision the caller last saw, so this call goes through the same
  // check as the patch: 1 against 2.
  SettingsStoreResult<bool> stale_nav = store->set_navigation_collapsed(1, true);
  ASSERT_FALSE(stale_nav);
  EXPECT_EQ(stale_nav.error(), SettingsStoreError::patch_outdated(1, 2));
  // The one write is the master switch; neither refused patch saved anything.
  EXPECT_EQ(store.persistence->saved.size(), 1u);

  // The same patch at the current revision merges into both profiles and saves.
  store->edit_draft([](Settings& s) { ensure_battery_profile(s); });
  ASSERT_TRUE(store->save_settings_draft());
  patch.revision = store->persisted_revision();
  SettingsStoreResult<bool> merged = store->apply_suppressed_executables_patch(patch);
  ASSERT_TRUE(merged) << refusal_text(merged);
  EXPECT_TRUE(*merged);
  for (const Settings* copy :
       {&store->persisted(), store->persisted().on_battery.get(), &store->draft()}) {
    // The merge changes its argument and returns whether it added anything, so it can serve as a
    // check on a copy: false means the executables are already there. Dropping the battery profile
    // from the copy makes the answer concern this one profile alone.
    Settings probe = clone_settings(*copy);
    probe.on_battery.reset();
    EXPECT_FALSE(merge_reported_executables(probe, patch.executables, {0xF, same_text_paths}));
  }
  EXPECT_TRUE(settings_eq(store.persistence->saved.back(), store->persisted()));

  // Nothing new to merge: not changed, nothing written.
  patch.revision = store->persisted_revision();
  const std::size_t writes = store.persistence->saved.size();
  EXPECT_FALSE(*store->apply_suppressed_executables_patch(patch));
  EXPECT_EQ(store.persistence->saved.size(), writes);
}

// An exception within the shared general section: this flag is written to the main profile alone.
// The revisions run from 1 at opening to 2 after the draft save, which is the value passed in, and
// 3 after the flag is saved.
TEST(SettingsStore, NavigationCollapsedChangesOnlyTheMainProfile) {
  StoreFixture store;
  store->edit_draft([](Settings& s) { ensure_battery_profile(s); });
  ASSERT_TRUE(store->save_settings_draft());
  SettingsStoreResult<bool> changed = store->set_navigation_collapsed(2, true);
  ASSERT_TRUE(changed) << refusal_text(changed);
  EXPECT_TRUE(store->persisted().general.navigation_collapsed);
  EXPECT_FALSE(store->persisted().on_battery->general.navigation_collapsed);
  EXPECT_TRUE(store->draft().general.navigation_collapsed);
  EXPECT_EQ(store->persisted_revision(), 3u);
}

// Validation comes first, then the write, then the startup registration. A draft that fails
// validation therefore reaches neither of the later steps.
TEST(SettingsStore, SavingTheDraftValidatesWritesAndRegistersStartup) {
  StoreFixture store;
  store->edit_draft([](Settings& s) {
    // A share of 100 is refused by validation, and the message comes back as a SaveFailed error.
    s.adaptive_engine_process.dynamic_resource_zone_settings.foreground_share_percent = 100;
  });
  auto refused = store->save_settings_draft();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), SettingsStoreError::save_failed(std::string(kZoneShareMessage)));
  EXPECT_TRUE(store.persistence->saved.empty());
  EXPECT_EQ(store->persisted_revision(), 1u);
  EXPECT_TRUE(store.registration->calls.empty());

  // Removes the invalid share; left in the draft, it would make the second save fail as well.
  store->discard_settings_draft();
  EXPECT_FALSE(store->has_unsaved_changes());
  store->set_edited_profile(PowerProfile::OnBattery);
  store->edit_profile([](Settings& s) { s.io_priority.enabled = true; });
  // edit_draft works on the main profile even while On Battery is selected. The flag is in a
  // shared section, so the written battery profile must have it too, as checked below.
  store->edit_draft([](Settings& s) { s.general.startup_with_windows = true; });
  ASSERT_TRUE(store->draft().on_battery);
  EXPECT_FALSE(store->draft().io_priority.enabled);

  store.registration->failure = "Failed to write startup registry value: denied";
  const std::uint64_t edits = store->draft_edit_count();
  auto saved = store->save_settings_draft();
  // Two results are nested: the outer one tells whether the settings were saved, the inner one
  // whether startup was registered. Test both, since a success outside can hold a failure inside.
  ASSERT_TRUE(saved);
  // The registration failure is the value; the save stands.
  ASSERT_FALSE(*saved);
  EXPECT_EQ(saved->error().message, "Failed to write startup registry value: denied");
  EXPECT_EQ(store.registration->calls, std::vector<bool>{true});
  ASSERT_EQ(store.persistence->saved.size(), 1u);
  const Settings& written = store.persistence->saved[0];
  EXPECT_TRUE(written.on_battery->io_priority.enabled);
  EXPECT_TRUE(written.on_battery->general.startup_with_windows);
  EXPECT_TRUE(settings_eq(store->persisted(), written));
  // The failed registration must not leave the draft marked as unsaved, because the file already
  // holds it.
  EXPECT_FALSE(store->has_unsaved_changes());
  EXPECT_EQ(store->persisted_revision(), 2u);
  EXPECT_EQ(store->draft_base_revision(), 2u);
  // Saving does not alter the draft's content, so unlike an import or an immediate switch it does
  // not raise the edit count.
  EXPECT_EQ(store->draft_edit_count(), edits);
  EXPECT_EQ(store->publish_settings_snapshot().persisted_revision, 2u);
}

// Here validation passes and the write fails. The edit has to stay in the draft, still marked
// unsaved, so that the user can try again.
TEST(SettingsStore, FailedDraftSaveKeepsEverything) {
  StoreFixture store;
  store->edit_draft([](Settings& s) { s.cpu_limiter.enabled = true; });
  store.persistence->save_failure = "Failed to save C:\\q\\settings.toml: denied (os error 5)";
  auto refused = store->save_settings_draft();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, SettingsStoreErrorKind::SaveFailed);
  EXPECT_TRUE(store->draft().cpu_limiter.enabled);
  EXPECT_FALSE(store->persisted().cpu_limiter.enabled);
  EXPECT_TRUE(store->has_unsaved_changes());
  EXPECT_EQ(store->persisted_revision(), 1u);
}

// Export writes the draft passed to it, unsaved edits included, to another path. It does not count
// as a save: the fake records the file but no write of the current settings.
TEST(SettingsStore, ExportGoesThroughThePersistenceWithTheDraft) {
  StoreFixture store;
  store->edit_draft([](Settings& s) { s.gpu_priority.enabled = true; });
  ASSERT_TRUE(store->persistence().export_settings_file("D:\\out.toml", store->draft()));
  EXPECT_TRUE(store.persistence->files.at("D:\\out.toml").gpu_priority.enabled);
  EXPECT_TRUE(store.persistence->saved.empty());
}

}  // namespace
}  // namespace quellmark
