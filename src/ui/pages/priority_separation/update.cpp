// The Win32PrioritySeparation page's actions: each reads or writes the registry at once, on the
// interface thread, and reports in the page's own line.

#include <algorithm>
#include <string>
#include <vector>

#include "ui/pages/priority_separation/state.h"
#include "ui/strings/strings.h"

namespace quellmark {

namespace {

using Message = Win32PrioritySeparationMessage;

std::string translate_text(std::string_view key) { return translate_or_key(key); }

std::string describe(std::uint32_t value) {
  return priority_separation_value_description(value, translate_text);
}

std::string with_value(std::string_view key, std::uint32_t value) {
  return fill_placeholders(translate_or_key(key), {"value"}, {describe(value)});
}

std::string with_error(std::string_view key, const PrioritySeparationError& error) {
  return fill_placeholders(translate_or_key(key), {"error"},
                           {fmt_priority_separation_error(error)});
}

PrioritySeparationRegistry& registry_of(Win32PrioritySeparationPageState& page) {
  return *page.registry;
}

void save_backup(Win32PrioritySeparationPageState& page) {
  auto saved = save_priority_separation_backup(registry_of(page));
  if (!saved) {
    page.status = with_error("settings.win32_priority_separation_backup_failed", saved.error());
    return;
  }
  page.backup_value = *saved;
  page.status = with_value("settings.win32_priority_separation_backup_saved", *saved);
}

void restore_backup(Win32PrioritySeparationPageState& page) {
  auto restored = restore_priority_separation_backup(registry_of(page));
  if (!restored) {
    if (restored.error().kind == PrioritySeparationError::Kind::NoBackup) {
      page.backup_value.reset();
      page.status = translate_or_key("settings.win32_priority_separation_no_backup");
      return;
    }
    page.status = with_error("settings.win32_priority_separation_restore_failed", restored.error());
    return;
  }
  const std::uint32_t written = *restored->value;
  page.current_value = written;
  page.draft_value = normalize_priority_separation(written);
  page.backup_value = restored->backup;
  page.status = with_value("settings.win32_priority_separation_restored", written);
}

void apply(Win32PrioritySeparationPageState& page) {
  const std::uint32_t value = normalize_priority_separation(page.draft_value);
  PrioritySeparationApplied applied = apply_priority_separation(registry_of(page), value);
  // A failed apply changes only the status line, even when it wrote the first backup before the
  // refusal; Refresh shows what the registry holds.
  if (!applied.written) {
    page.status = with_error("settings.win32_priority_separation_save_failed",
                             applied.written.error());
    return;
  }
  page.current_value = value;
  page.draft_value = value;
  page.backup_value = applied.backup;
  page.status = with_value("settings.win32_priority_separation_saved", value);
}

void set_part(Win32PrioritySeparationPageState& page, const Message::SetPart& m) {
  const std::vector<std::uint32_t> options = priority_separation_part_options(m.part);
  if (std::find(options.begin(), options.end(), m.value) == options.end()) return;
  page.draft_value =
      (normalize_priority_separation(page.draft_value) & ~priority_separation_part_mask(m.part)) |
      m.value;
}

}  // namespace

std::vector<std::uint32_t> priority_separation_part_options(PrioritySeparationPart part) {
  switch (part) {
    case PrioritySeparationPart::QuantumDuration:
      return {0x20, 0x10};
    case PrioritySeparationPart::QuantumBehaviour:
      return {0x04, 0x08};
    case PrioritySeparationPart::ForegroundBoost:
      return {0, 1, 2};
  }
  return {};
}

std::uint32_t priority_separation_part_mask(PrioritySeparationPart part) {
  switch (part) {
    case PrioritySeparationPart::QuantumDuration:
      return 0x30;
    case PrioritySeparationPart::QuantumBehaviour:
      return 0x0C;
    case PrioritySeparationPart::ForegroundBoost:
      return 0x03;
  }
  return 0;
}

void load_win32_priority_separation(Win32PrioritySeparationPageState& page) {
  PrioritySeparationRegistry& registry = registry_of(page);
  std::vector<std::string> errors;
  auto live = registry.read_priority_separation();
  if (live) {
    page.current_value = *live;
  } else {
    page.current_value.reset();
    errors.push_back(fmt_priority_separation_error(
        PrioritySeparationError{PrioritySeparationError::Kind::ReadFailed, live.error()}));
  }
  auto backup = registry.read_priority_separation_backup();
  if (backup) {
    page.backup_value = *backup;
  } else {
    page.backup_value.reset();
    errors.push_back(fmt_priority_separation_error(
        PrioritySeparationError{PrioritySeparationError::Kind::BackupReadFailed, backup.error()}));
  }
  if (page.current_value) page.draft_value = normalize_priority_separation(*page.current_value);
  if (!errors.empty()) {
    page.status.clear();
    for (std::size_t i = 0; i < errors.size(); ++i) {
      if (i > 0) page.status += '\n';
      page.status += errors[i];
    }
  } else if (page.current_value) {
    page.status = with_value("settings.win32_priority_separation_loaded", *page.current_value);
  } else {
    page.status = translate_or_key("settings.win32_priority_separation_load_failed");
  }
}

PageOutcome update_win32_priority_separation(Win32PrioritySeparationPageState& page,
                                             const Win32PrioritySeparationMessage& message) {
  std::visit(
      [&](const auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, Message::Refresh>) {
          load_win32_priority_separation(page);
        } else if constexpr (std::is_same_v<M, Message::SaveBackup>) {
          save_backup(page);
        } else if constexpr (std::is_same_v<M, Message::RestoreBackup>) {
          restore_backup(page);
        } else if constexpr (std::is_same_v<M, Message::Apply>) {
          apply(page);
        } else if constexpr (std::is_same_v<M, Message::SetPart>) {
          set_part(page, m);
        }
      },
      message.value);
  return PageOutcome::none();
}

}  // namespace quellmark
