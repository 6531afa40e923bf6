#include "features/priority_separation.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace quellmark {

namespace {

using platform::RegistryRoot;

RegistryError registry_error(RegistryError::Kind kind, const platform::OsError& error) {
  return RegistryError{kind, error.code, error.message};
}

PrioritySeparationError separation_error(PrioritySeparationError::Kind kind,
                                         RegistryError registry) {
  return PrioritySeparationError{kind, std::move(registry)};
}

PrioritySeparationError separation_error(PrioritySeparationError::Kind kind) {
  return PrioritySeparationError{kind, std::nullopt};
}

}  // namespace

std::string registry_system_error_text(const RegistryError& error) {
  return error.system_message + " (os error " + std::to_string(error.code) + ")";
}

std::string registry_error_text(const RegistryError& error) {
  std::string_view lead;
  switch (error.kind) {
    case RegistryError::Kind::OpenForRead:
      lead = "Failed to open registry key for read: ";
      break;
    case RegistryError::Kind::ReadValue:
      lead = "Failed to read registry value: ";
      break;
    case RegistryError::Kind::OpenForWrite:
      lead = "Failed to open registry key for write: ";
      break;
    case RegistryError::Kind::CreateKey:
      lead = "Failed to create registry key: ";
      break;
    case RegistryError::Kind::WriteValue:
      lead = "Failed to write registry value: ";
      break;
  }
  return std::string(lead) + registry_system_error_text(error);
}

std::string fmt_priority_separation_error(const PrioritySeparationError& error) {
  using Kind = PrioritySeparationError::Kind;
  auto with_registry = [&](std::string_view lead) {
    std::string text(lead);
    if (error.registry) text += registry_error_text(*error.registry);
    return text;
  };
  switch (error.kind) {
    case Kind::ReadFailed:
      return with_registry("Failed to read Win32 Priority Separation: ");
    case Kind::BackupReadFailed:
      return with_registry("Failed to read the Win32 Priority Separation backup: ");
    case Kind::Unavailable:
      return "Win32 Priority Separation is unavailable.";
    case Kind::NoBackup:
      return "No Win32 Priority Separation backup is available.";
    case Kind::BackupWriteFailed:
      return with_registry("Failed to write the Win32 Priority Separation backup: ");
    case Kind::WriteFailed:
      return with_registry("Failed to write Win32 Priority Separation: ");
  }
  return {};
}

RegistryDwordRead read_registry_dword(platform::Registry& registry, RegistryRoot root,
                                      std::string_view subkey, std::string_view name) {
  auto read = registry.read_dword(root, subkey, name);
  if (read) return *read;
  const bool opening = read.error().step == platform::RegistryReadError::Step::Open;
  return err(registry_error(opening ? RegistryError::Kind::OpenForRead : RegistryError::Kind::ReadValue,
                            read.error().error));
}

RegistryDwordRead SystemPrioritySeparationRegistry::read_priority_separation() {
  return read_registry_dword(registry_, RegistryRoot::LocalMachine, kPriorityControlKey,
                             kPrioritySeparationValueName);
}

RegistryDwordRead SystemPrioritySeparationRegistry::read_priority_separation_backup() {
  return read_registry_dword(registry_, RegistryRoot::CurrentUser, kQuellmarkUserKey,
                             kPrioritySeparationBackupName);
}

RegistryWrite SystemPrioritySeparationRegistry::write_priority_separation(std::uint32_t value) {
  auto opened = registry_.open_key(RegistryRoot::LocalMachine, kPriorityControlKey,
                                   platform::RegistryAccess::Write);
  if (!opened) return err(registry_error(RegistryError::Kind::OpenForWrite, opened.error()));
  auto written = registry_.set_registry_value(**opened, kPrioritySeparationValueName,
                                              platform::registry_dword_value(value));
  if (!written) return err(registry_error(RegistryError::Kind::WriteValue, written.error()));
  return {};
}

RegistryWrite SystemPrioritySeparationRegistry::write_priority_separation_backup(
    std::uint32_t value) {
  auto created =
      registry_.create_current_user_key(kQuellmarkUserKey, platform::RegistryAccess::Write);
  if (!created) return err(registry_error(RegistryError::Kind::CreateKey, created.error()));
  auto written = registry_.set_registry_value(**created, kPrioritySeparationBackupName,
                                              platform::registry_dword_value(value));
  if (!written) return err(registry_error(RegistryError::Kind::WriteValue, written.error()));
  return {};
}

PrioritySeparationResult<PrioritySeparationValues> load_priority_separation(
    PrioritySeparationRegistry& registry) {
  using Kind = PrioritySeparationError::Kind;
  auto value = registry.read_priority_separation();
  if (!value) return err(separation_error(Kind::ReadFailed, value.error()));
  auto backup = registry.read_priority_separation_backup();
  if (!backup) return err(separation_error(Kind::BackupReadFailed, backup.error()));
  return PrioritySeparationValues{*value, *backup};
}

namespace {

// The value in force, required.
PrioritySeparationResult<std::uint32_t> read_value_in_force(PrioritySeparationRegistry& registry) {
  using Kind = PrioritySeparationError::Kind;
  auto value = registry.read_priority_separation();
  if (!value) return err(separation_error(Kind::ReadFailed, value.error()));
  if (!*value) return err(separation_error(Kind::Unavailable));
  return **value;
}

PrioritySeparationResult<std::uint32_t> write_backup(PrioritySeparationRegistry& registry,
                                                     std::uint32_t value) {
  auto written = registry.write_priority_separation_backup(value);
  if (!written)
    return err(separation_error(PrioritySeparationError::Kind::BackupWriteFailed, written.error()));
  return value;
}

PrioritySeparationResult<std::uint32_t> write_value(PrioritySeparationRegistry& registry,
                                                    std::uint32_t value) {
  auto written = registry.write_priority_separation(value);
  if (!written)
    return err(separation_error(PrioritySeparationError::Kind::WriteFailed, written.error()));
  return value;
}

}  // namespace

PrioritySeparationResult<std::uint32_t> save_priority_separation_backup(
    PrioritySeparationRegistry& registry) {
  auto value = read_value_in_force(registry);
  if (!value) return value;
  return write_backup(registry, *value);
}

PrioritySeparationResult<PrioritySeparationValues> restore_priority_separation_backup(
    PrioritySeparationRegistry& registry) {
  using Kind = PrioritySeparationError::Kind;
  auto backup = registry.read_priority_separation_backup();
  if (!backup) return err(separation_error(Kind::BackupReadFailed, backup.error()));
  if (!*backup) return err(separation_error(Kind::NoBackup));
  auto written = write_value(registry, **backup);
  if (!written) return err(std::move(written).error());
  return PrioritySeparationValues{*written, **backup};
}

PrioritySeparationApplied apply_priority_separation(PrioritySeparationRegistry& registry,
                                                    std::uint32_t value) {
  PrioritySeparationApplied applied{value, std::nullopt, false};
  auto backup = registry.read_priority_separation_backup();
  if (!backup) {
    applied.written =
        err(separation_error(PrioritySeparationError::Kind::BackupReadFailed, backup.error()));
    return applied;
  }
  applied.backup = *backup;
  if (!*backup) {
    auto saved = save_priority_separation_backup(registry);
    if (!saved) {
      applied.written = err(std::move(saved).error());
      return applied;
    }
    applied.backup = *saved;
    applied.backup_written = true;
  }
  applied.written = write_value(registry, value);
  return applied;
}

std::uint32_t priority_separation_field(PrioritySeparationPart part, std::uint32_t value) {
  switch (part) {
    case PrioritySeparationPart::QuantumDuration:
      return value & 0x30;
    case PrioritySeparationPart::QuantumBehaviour:
      return value & 0x0C;
    case PrioritySeparationPart::ForegroundBoost:
      return value & 0x03;
  }
  return 0;
}

namespace {

constexpr std::string_view kKeyPrefix = "settings.win32_priority_separation_";

std::string_view part_suffix(PrioritySeparationPart part, std::uint32_t field) {
  switch (part) {
    case PrioritySeparationPart::QuantumDuration:
      return field == 0x10 ? "quantum_duration_long" : "quantum_duration_short";
    case PrioritySeparationPart::QuantumBehaviour:
      return field == 0x08 ? "quantum_behaviour_fixed" : "quantum_behaviour_variable";
    case PrioritySeparationPart::ForegroundBoost:
      return field == 0   ? "foreground_boost_none"
             : field == 1 ? "foreground_boost_medium"
                          : "foreground_boost_high";
  }
  return "foreground_boost_high";
}

// The twelve named values; everything else, in 20..42 or outside, is "custom".
std::string_view value_suffix(std::uint32_t value) {
  switch (value) {
    case 20:
      return "long_variable_none";
    case 21:
      return "long_variable_medium";
    case 22:
      return "long_variable_high";
    case 24:
      return "long_fixed_none";
    case 25:
      return "long_fixed_medium";
    case 26:
      return "long_fixed_high";
    case 36:
      return "short_variable_none";
    case 37:
      return "short_variable_medium";
    case 38:
      return "short_variable_high";
    case 40:
      return "short_fixed_none";
    case 41:
      return "short_fixed_medium";
    case 42:
      return "short_fixed_high";
    default:
      return "custom";
  }
}

}  // namespace

std::string priority_separation_part_label(PrioritySeparationPart part, std::uint32_t field,
                                           const TextLookup& translate) {
  return translate(std::string(kKeyPrefix) + std::string(part_suffix(part, field)));
}

std::string priority_separation_value_description(std::uint32_t value,
                                                  const TextLookup& translate) {
  char number[40];
  std::snprintf(number, sizeof number, "0x%02X (%u) - ", static_cast<unsigned>(value),
                static_cast<unsigned>(value));
  return number + translate(std::string(kKeyPrefix) + "desc_" + std::string(value_suffix(value)));
}

std::uint32_t compose_priority_separation(std::uint32_t duration_field,
                                          std::uint32_t behaviour_field, std::uint32_t boost) {
  const std::uint32_t short_quantum = duration_field == 0x10 ? 0 : 1;
  const std::uint32_t fixed = behaviour_field == 0x08 ? 1 : 0;
  const std::uint32_t foreground = std::min<std::uint32_t>(boost, 2);
  return 20 + 16 * short_quantum + 4 * fixed + foreground;
}

std::uint32_t normalize_priority_separation(std::uint32_t value) {
  return compose_priority_separation(value & 0x30, value & 0x0C, value & 0x03);
}

}  // namespace quellmark
