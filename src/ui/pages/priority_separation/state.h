#pragma once

// The Win32PrioritySeparation page: the scheduler value and its backup as last read or written,
// the value being composed from its three parts, and the line that reports each action. Every
// action reads or writes the registry at once; nothing here is a settings edit.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "features/priority_separation.h"
#include "toolkit/widget.h"
#include "ui/page_outcome.h"

namespace quellmark {

struct Win32PrioritySeparationPageState {
  std::string status;
  // Both as read or written, raw; absent while unknown.
  std::optional<std::uint32_t> current_value;
  std::optional<std::uint32_t> backup_value;
  // Set by the interface's state from its services; every action goes through it.
  std::shared_ptr<PrioritySeparationRegistry> registry;
  // Always read through normalize_priority_separation.
  std::uint32_t draft_value = 0;
};

struct Win32PrioritySeparationMessage {
  struct Refresh {};
  struct SaveBackup {};
  struct RestoreBackup {};
  struct Apply {};
  struct SetPart {
    PrioritySeparationPart part = PrioritySeparationPart::QuantumDuration;
    std::uint32_t value = 0;
  };
  std::variant<Refresh, SaveBackup, RestoreBackup, Apply, SetPart> value;

};

// Reads both values and puts the draft back to the live one; run on every visit and by Refresh.
void load_win32_priority_separation(Win32PrioritySeparationPageState& page);
// Every action reads or writes the registry at once; the shell has nothing to do.
PageOutcome update_win32_priority_separation(Win32PrioritySeparationPageState& page,
                                             const Win32PrioritySeparationMessage& message);
toolkit::Element win32_priority_separation_view(const Win32PrioritySeparationPageState& page);

// The part values a drop-down offers, in the order shown.
std::vector<std::uint32_t> priority_separation_part_options(PrioritySeparationPart part);
// The part's bits in a value.
std::uint32_t priority_separation_part_mask(PrioritySeparationPart part);

// Container ids of the page's buttons.
inline constexpr const char* kSeparationApplyId = "priority_separation.apply";
inline constexpr const char* kSeparationRestoreId = "priority_separation.restore";
std::string priority_separation_select_id(PrioritySeparationPart part);

}  // namespace quellmark
