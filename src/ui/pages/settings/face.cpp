#include "ui/pages/settings/face.h"

#include "toolkit/widgets.h"
#include "ui/strings/strings.h"
#include "ui/widgets/animated.h"

namespace quellmark {

std::optional<SaveBlock> SettingsFace::save_blocker(const State& ui) const {
  if (!has_invalid_ui_preference_draft(ui)) return std::nullopt;
  return SaveBlock{SaveBlock::Reason::InvalidDraft, translate_or_key("unsaved.message")};
}

void SettingsFace::drop_drafts(State& ui) const {
  ui.drafts.clear();
  ui.latest_version.reset();
  ui.release_url.reset();
  ui.update_error.reset();
  ui.update_notice_visible = false;
}

toolkit::Element SettingsFace::view(const State& page, const PageViewInputs& in) const {
  return settings_page_view(page, in.page, in.draft);
}

std::optional<toolkit::Element> SettingsFace::window_notice(const State& ui) const {
  using namespace toolkit;
  if (!ui.update_notice_visible) return std::nullopt;
  ui::MessageFn download;
  if (ui.release_url)
    download = ui::send(SettingsMessage{SettingsMessage::OpenLink{*ui.release_url}});
  Row buttons;
  buttons.add(Space::with_width(Length::fill()));
  buttons.add(ui::text_button("about.download_update", nullptr, std::move(download)));
  buttons.add(ui::text_button("common.cancel", &ui::AnimatedButton::secondary,
                              ui::send(SettingsMessage{SettingsMessage::DismissUpdateNotice{}})));
  Element column =
      Column(elements(Text(translate_or_key("about.updates")).size(24).line_height(1.3f * 24),
                      Text(ui.latest_version.value_or("")).line_height(1.3f * 14),
                      std::move(buttons).spacing(8).width(Length::fill())))
          .spacing(16)
          .width(Length::fill());
  return Container(
             Element(
                 Container(std::move(column)).id(WidgetId{kUpdateNoticeId}).width(Length::fill())))
      .padding(Padding::all(24))
      .width(Length::fill())
      .height(Length::fill());
}

}  // namespace quellmark
