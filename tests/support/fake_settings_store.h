/*
 * Builds a settings store whose files and login registration live in memory. StoreFixture creates
 * both fakes, keeps plain pointers to them and hands their ownership to the store's opening call,
 * so a test can plant failures and inspect records while the store is in use.
 */
#pragma once

// A settings store over in-memory persistence and a recording start-up registration.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings_compare.h"
#include "settings/settings_store.h"

namespace quellmark::testing {

// Remembers what was written; a queued failure refuses the next save.
class FakePersistence final : public SettingsPersistence {
 public:
  Result<Settings> load_settings_file() override { return load_result; }
  Result<void> save_settings_file(const Settings& settings) override {
    // The failure stays set, so saves are refused until the test clears it, and a refused save
    // adds nothing to `saved`.
    if (save_failure) return fail(*save_failure);
    saved.push_back(clone_settings(settings));
    return {};
  }
  Result<Settings> import_settings_file(std::string_view path) override {
    // Reads the same map that export fills, so an exported path can be imported again.
    auto found = files.find(std::string(path));
    if (found == files.end()) return fail("Failed to read " + std::string(path) + ": missing");
    return clone_settings(found->second);
  }
  Result<void> export_settings_file(std::string_view path, const Settings& settings) override {
    files[std::string(path)] = clone_settings(settings);
    return {};
  }

  Result<Settings> load_result = default_settings();
  std::optional<std::string> save_failure;
  std::vector<Settings> saved;
  std::map<std::string, Settings> files;
};

class FakeStartupRegistration final : public StartupRegistration {
 public:
  StartupRegistrationResult sync_run_at_login(bool enabled) override {
    // Recorded before the failure check, so refused calls are listed too.
    calls.push_back(enabled);
    if (failure) return err(StartupRegistrationError{*failure});
    return {};
  }
  std::vector<bool> calls;
  std::optional<std::string> failure;
};

inline bool same_text_paths(std::string_view a, std::string_view b) { return a == b; }

struct StoreFixture {
  FakePersistence* persistence = nullptr;
  FakeStartupRegistration* registration = nullptr;
  std::optional<SettingsStore> store;

  explicit StoreFixture(Result<Settings> loaded = default_settings()) {
    auto owned_persistence = std::make_unique<FakePersistence>();
    owned_persistence->load_result = std::move(loaded);
    auto owned_registration = std::make_unique<FakeStartupRegistration>();
    // Taken before the moves below, which leave the owning pointers empty. They do not own the
    // fakes and must not be used once those are destroyed.
    persistence = owned_persistence.get();
    registration = owned_registration.get();
    ReportedExecutableMerge merge;
    merge.every_processor_mask = 0xF;
    // Paths match only when identical, so texts differing in case count as different.
    merge.paths_match = same_text_paths;
    store.emplace(open_settings_store(std::move(owned_persistence), std::move(owned_registration),
                                      std::move(merge)));
  }
  SettingsStore& operator*() { return *store; }
  SettingsStore* operator->() { return &*store; }
};

}  // namespace quellmark::testing
