#pragma once

// The settings reader below the entry point: one parsed document, or one value of it, to a
// `Settings` record, with the failure kept apart from its rendering.

#include <string_view>
#include <vector>

#include "settings/reader_values.h"
#include "settings/settings.h"
#include "settings/toml/value.h"

namespace quellmark {

// A whole `Settings` from a value: a table by key, an array by section position. The battery
// profile under `on_battery` is read the same way, at most kMaxBatteryProfileDepth levels deep.
ReadResult<Settings> deserialize_settings(const tomldoc::Value& value, ReadContext& context);

// Parses `text` and reads it; a syntax error comes back as a failure with its message and place.
ReadResult<Settings> read_settings_document(std::string_view text);

// Every record the reader has a field table for, with its keys in field order.
struct SettingsRecordFields {
  std::string_view record;  // "struct GeneralSettings"
  std::vector<std::string_view> keys;
};
std::vector<SettingsRecordFields> settings_record_fields();

// The message when battery profiles nest deeper than the reader follows.
std::string battery_profile_depth_message();

}  // namespace quellmark
