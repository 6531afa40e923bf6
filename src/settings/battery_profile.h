#pragma once

// The battery profile: a second configuration used on battery power. It keeps its own feature
// and rule sections; the interface preferences, the advanced options and the three preset lists
// are one set shared with the main profile.

#include "settings/settings.h"

namespace quellmark {

// The battery profile for editing, created first as a copy of the main profile when absent.
Settings& ensure_battery_profile(Settings& settings);

// Copies the shared sections of the main profile into the battery profile and drops any profile
// nested inside it. Returns the battery profile, or nullptr when there is none.
Settings* sync_battery_profile_shared_sections(Settings& settings);

// The other way: the battery profile's shared sections replace the main profile's, so an edit
// made on the battery profile holds for both. Does nothing when there is no battery profile.
void adopt_battery_profile_shared_sections(Settings& settings);

}  // namespace quellmark
