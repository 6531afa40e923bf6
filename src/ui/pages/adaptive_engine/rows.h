#pragma once

// The row forms every tab of the Adaptive Engine page is built from: the labelled row, the
// stepper row, the option row with the page's drop-down fields, and the policy section.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"
#include "toolkit/theme.h"
#include "toolkit/widget.h"
#include "toolkit/widgets.h"
#include "ui/pages/adaptive_engine/state.h"
#include "ui/pages/adaptive_engine/model.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/select.h"

namespace quellmark::adaptive_page {

// What one build of the page reads: the settings shown, the context and whether it is inert.
struct TabInputs {
  const AdaptiveEnginePageState& page;
  const Settings& settings;
  std::size_t context = kPageContext;
  bool read_only = false;
};

// The label of a settings row: the translated label with its unit in brackets, and an info icon
// with the help text when one exists. Four processor rows take their help from own keys.
toolkit::Element setting_row_label(std::string_view label_key, std::string_view unit_key = {});
std::string_view row_help_key(std::string_view label_key, std::string& scratch);

// The page's numbers: label, minus, the field (the draft, else the stored value) and plus.
toolkit::Element stepper_row(const TabInputs& in, const StepperRow& row, std::uint64_t stored);

// The page's drop-down fields: an option's label and stored code.
using ByteChoice = ui::LabeledChoice<std::uint8_t>;
using ChoiceColor = std::optional<toolkit::Color> (*)(const ByteChoice&, const toolkit::Theme&);

// One kind of field: the codes it offers in order, their labels, and a value colour.
struct OptionKind {
  std::vector<std::uint8_t> values;
  std::string (*label)(std::uint8_t);
  ChoiceColor color = nullptr;
  toolkit::Length width = toolkit::Length::shrink();
};

// The kinds of the page, with the priority lists as `expose_all` chooses them.
OptionKind process_priority_kind(bool expose_all);
OptionKind thread_priority_kind(bool expose_all);
OptionKind io_priority_kind(bool expose_all);
OptionKind gpu_priority_kind(bool expose_all);
OptionKind memory_priority_kind();
OptionKind priority_boost_kind();
OptionKind background_efficiency_kind();
OptionKind boost_mode_kind();
OptionKind processor_selection_kind();
OptionKind cpu_allocation_method_kind();

std::string boost_mode_option_label(std::uint8_t mode);
std::string cpu_allocation_method_label(std::uint8_t method);

// The field of a kind showing `stored` (its label even when the kind does not offer it); a choice
// sends SelectOption with the chosen code's position in the kind's list.
ui::Select<ByteChoice> option_select(const OptionKind& kind, std::uint8_t stored,
                                     OptionSetter setter);
// The same for the efficiency modes, whose choice sends SetFlag with the chosen state.
ui::Select<ByteChoice> flag_select(const OptionKind& kind, bool stored, FlagSetter setter);
// Position of the first equal entry; 0 when none is.
std::uint64_t option_position(std::span<const std::uint8_t> values, std::uint8_t value);

// The label and, in a 280-wide box, the field or (read-only) the stored value's label.
toolkit::Element option_row(const TabInputs& in, std::string_view label_key,
                            const OptionKind& kind, std::uint8_t stored, OptionSetter setter);

// "On" or "Off" and a switch; inert while read-only.
toolkit::Element switch_with_state(bool read_only, bool value, FlagSetter setter);

// A collapsible section whose header carries the policy's switch.
toolkit::Element policy_section(const TabInputs& in, std::string_view title_key, bool value,
                                FlagSetter setter, std::size_t section, toolkit::Column body);

// A tab's section title: 16-pixel text without a panel.
toolkit::Element section_title(std::string_view key);
// A text in the secondary colour.
toolkit::Element secondary_text(std::string text);

// The page's message as what a control sends.
ui::MessageFn send_page(AdaptiveEngineMessage message);

}  // namespace quellmark::adaptive_page
