// The CPU Limiter rule editor: one rule of the working copy, its status, and per tier the mode
// and, for a custom tier, the share of CPU time. Save stays off while a typed value is invalid.

#include "toolkit/controls.h"
#include "toolkit/widgets.h"
#include "ui/pages/cpu_limiter/state.h"
#include "ui/pages/cpu_limiter/limiter_blocks.h"
#include "ui/pages/shared/page_blocks.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/rule_table.h"
#include "ui/widgets/styles.h"

namespace quellmark {

using namespace toolkit;
using Message = CpuLimiterMessage;

namespace {

constexpr const char* kTierKeys[] = {"cpu_limiter.focus_allowed_cpu_time",
                                     "cpu_limiter.visible_window_allowed_cpu_time",
                                     "cpu_limiter.background_allowed_cpu_time"};

template <class M>
ui::MessageFn send_page(M m) {
  return [m = std::move(m)] { return AnyMessage(Message{m}); };
}

Element line() { return ui::ruled_row(Space(Length::fill(), Length::fixed(0))); }

Element tier_panel(const CpuLimiterPageState& page, const CpuLimiterRule& rule, std::uint8_t tier) {
  const TriState modes[] = {rule.focus_mode, rule.visible_window_mode, rule.background_mode};
  const std::uint8_t percents[] = {rule.focus_allowed_cpu_time_percent,
                                   rule.visible_window_allowed_cpu_time_percent,
                                   rule.background_allowed_cpu_time_percent};
  Column column;
  column.add(Row(elements(ui::at_least_tall(
                              ui::fluid_box(ui::help_label(kTierKeys[tier])).width(Length::fill())),
                          limiter::mode_select(page.editing_rule, tier, rule, Length::fixed(240))))
                 .spacing(12)
                 .align_items(Alignment::Center)
                 .width(Length::fill()));
  if (modes[tier] == TriState::Enabled) {
    column.add(limiter::percent_stepper(page.percent_drafts, page.editing_rule,
                                        rule.executable_path, tier, percents[tier]));
  }
  return ui::panel(std::move(column).spacing(12).width(Length::fill()));
}

}  // namespace

std::optional<Element> cpu_limiter_rule_editor_view(const CpuLimiterPageState& page,
                                                    std::span<const RunningApp> running_apps,
                                                    const CpuLimiterStatus& status,
                                                    platform::PathResolver& paths) {
  if (!page.editor_copy || page.editing_rule >= page.editor_copy->size()) return std::nullopt;
  const CpuLimiterRule& rule = (*page.editor_copy)[page.editing_rule];

  Element title =
      Container(Row(elements(Text(translate_or_key("common.edit"))
                                 .line_height(1.3f * 14)
                                 .width(Length::fill()),
                             ui::AnimatedButton(ui::ui_icon("icons/x.svg"))
                                 .padding(5)
                                 .on_press(send_page(Message::CancelRuleEditor{}))
                                 .into_element()))
                    .align_items(Alignment::Center)
                    .width(Length::fill()))
          .padding(Padding::all(16))
          .width(Length::fill());

  // The master switch is not the editor's business: only the section switch it copied counts.
  const bool switched_on = page.editor_section_values[0] != 0;
  Column body;
  body.add(Row(elements(Text(translate_or_key("common.status"))
                            .line_height(1.3f * 14)
                            .width(Length::fill()),
                        pages::status_badge(
                            cpu_limiter_rule_status(paths, rule, switched_on, status))))
               .align_items(Alignment::Center)
               .width(Length::fill()));
  body.add(ui::panel(Column(elements(ui::app_cell(paths, rule.executable_path, running_apps, 1),
                                     Text(rule.executable_path)
                                         .line_height(1.3f * 14)
                                         .themed(pages::secondary_text)))
                         .spacing(8)
                         .width(Length::fill())));
  for (std::uint8_t tier = 0; tier < 3; ++tier) body.add(tier_panel(page, rule, tier));
  Element scrolled = ui::scrollable_column(std::move(body).spacing(24).width(Length::fill()));

  const bool invalid = has_invalid_cpu_limit_draft(page.percent_drafts);
  Element footer =
      Container(Row(elements(Space::with_width(Length::fill()),
                             pages::text_button("common.cancel",
                                                send_page(Message::CancelRuleEditor{})),
                             Container(pages::text_button(
                                           "common.save",
                                           invalid ? ui::MessageFn()
                                                   : send_page(Message::SaveRuleEditor{}),
                                           true))
                                 .id(WidgetId{kCpuLimiterEditorSaveId})))
                    .spacing(8)
                    .align_items(Alignment::Center)
                    .width(Length::fill()))
          .padding(Padding::all(16))
          .width(Length::fill());

  Element card = Column(elements(std::move(title), line(),
                                 Container(std::move(scrolled))
                                     .padding(Padding::all(16))
                                     .width(Length::fill())
                                     .height(Length::fill()),
                                 line(), std::move(footer)))
                     .width(Length::fill())
                     .height(Length::fill());
  return Element(Container(std::move(card))
                     .width(Length::fill())
                     .height(Length::fill())
                     .max_width(900)
                     .max_height(680)
                     .themed(ui::modal_dialog_style));
}

}  // namespace quellmark
