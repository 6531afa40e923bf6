#include "ui/pages/cpu_limiter/limiter_blocks.h"

#include "toolkit/widgets.h"
#include "ui/pages/cpu_limiter/state.h"
#include "ui/widgets/select.h"

namespace quellmark::limiter {

using namespace toolkit;
using Message = CpuLimiterMessage;
using ModeChoice = ui::LabeledChoice<TriState>;

namespace {

TriState mode_of(const CpuLimiterRule& rule, std::uint8_t tier) {
  if (tier == 0) return rule.focus_mode;
  if (tier == 1) return rule.visible_window_mode;
  return rule.background_mode;
}

ModeChoice choice(TriState mode) { return {cpu_limiter_mode_label(mode), mode}; }

constexpr TriState kModes[] = {TriState::Default, TriState::Enabled, TriState::Disabled};

}  // namespace

std::vector<std::string> mode_labels() {
  std::vector<std::string> labels;
  for (TriState mode : kModes) labels.push_back(cpu_limiter_mode_label(mode));
  return labels;
}


Element percent_stepper(const ui::FieldDrafts& drafts, std::optional<std::size_t> rule,
                        const std::string& path, std::uint8_t tier, std::uint8_t value) {
  ui::ValueMessageFn<std::uint8_t> on_set;
  if (rule) {
    on_set = [index = *rule, tier](std::uint8_t v) {
      return AnyMessage(Message{Message::SetRuleTierPercent{index, v, tier}});
    };
  } else {
    on_set = [tier](std::uint8_t v) {
      return AnyMessage(Message{Message::SetDefaultPercent{tier, v}});
    };
  }
  Element stepper = ui::numeric_stepper_cpu_limiter(
      drafts, cpu_limiter_percent_field(path, tier), tier, value, std::move(on_set),
      [rule, tier](std::string text) {
        return AnyMessage(Message{Message::PercentDraftChanged{rule, std::move(text), tier}});
      });
  return Container(std::move(stepper))
      .id(WidgetId{cpu_limiter_percent_field_id(rule.has_value(), tier)});
}

Element mode_select(std::size_t index, std::uint8_t tier, const CpuLimiterRule& rule,
                    Length width) {
  std::vector<ModeChoice> options;
  for (TriState mode : kModes) options.push_back(choice(mode));
  return ui::Select<ModeChoice>(
             std::move(options), choice(mode_of(rule, tier)),
             [index, tier](ModeChoice chosen) {
               return AnyMessage(Message{Message::SetRuleTierMode{index, tier, chosen.value}});
             })
      .width(width);
}

}  // namespace quellmark::limiter

namespace quellmark {

std::string cpu_limiter_percent_field_id(bool rule, std::uint8_t tier) {
  return std::string(rule ? "cpu_limiter.editor.percent." : "cpu_limiter.default.") +
         std::to_string(tier);
}

}  // namespace quellmark
