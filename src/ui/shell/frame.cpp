#include "ui/shell/frame.h"

#include <algorithm>

#include "settings/settings_compare.h"
#include "toolkit/lazy.h"
#include "toolkit/tooltip.h"
#include "toolkit/widgets.h"
#include "ui/strings/strings.h"
#include "ui/app/page_list.h"
#include "ui/app/update_parts.h"
#include "ui/widgets/animated.h"
#include "ui/widgets/blocks.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/styles.h"

namespace quellmark {

using namespace toolkit;

FrameSizes frame_sizes(float window_width) {
  FrameSizes sizes;
  sizes.wide = window_width >= 1280;
  sizes.gutter = sizes.wide ? 20 : 12;
  sizes.sidebar = std::min(std::max(0.18f * window_width, 240.0f), 264.0f);
  sizes.side_panel = std::min(std::max(0.21f * window_width, 240.0f), 320.0f);
  return sizes;
}

float page_column_width(float window_width, bool sidebar_collapsed, float side_panel_column) {
  const FrameSizes sizes = frame_sizes(window_width);
  const float sidebar = sidebar_collapsed ? kCollapsedColumn : sizes.sidebar;
  // The frame's row keeps its gap before the side panel's column even while it has no panel.
  const float left = window_width - sidebar - side_panel_column - 2 * kFrameGap - 2 * sizes.gutter;
  return std::min(std::max(left, 0.0f), kPageMaxWidth);
}

UnsavedReason unsaved_bar_reason(const AppState& state) {
  if (state.settings_differ) return UnsavedReason::SettingsDiffer;
  if (page_writes_pending(state)) return UnsavedReason::TuningPending;
  if (editor_holds_changes(state)) return UnsavedReason::EditorOpen;
  if (has_invalid_page_draft(state)) return UnsavedReason::InvalidDraft;
  return UnsavedReason::None;
}

void refresh_unsaved_flag(AppState& state) {
  const std::pair<std::uint64_t, std::uint64_t> at{state.settings.persisted_revision(),
                                                   state.settings.draft_edit_count()};
  if (state.settings_compared_at == at) return;
  state.settings_compared_at = at;
  state.settings_differ = state.settings.has_unsaved_changes();
}

void refresh_page_caches(AppState& state) {
  if (state.services == nullptr) return;
  on_current_page(state, [&state](const auto& face, auto& page) {
    using Face = std::remove_cvref_t<decltype(face)>;
    if constexpr (FaceWithCaches<Face>)
      face.refresh_caches(page, state.settings, state.services->system_info);
    return true;
  });
}

bool current_page_editor_open(const AppState& state) {
  return on_current_page(state,
                         [](const auto& face, const auto& page) { return face.editor_open(page); });
}

namespace {

Element tip_text(std::string_view key) {
  return Text(translate_or_key(key)).line_height(1.3f * 14);
}

// The side panel's own column: the panel, a rule and the toggle, at the panel's width.
Element side_panel_column(const AppState& state, std::optional<Element> panel,
                          const FrameSizes& sizes) {
  const bool has_panel = panel.has_value();
  const bool expanded = !state.side_panel_collapsed;
  Element body = Space(Length::shrink(), Length::shrink());
  if (panel) {
    Element shown = Container(ui::MotionLayer::visibility(std::move(*panel), expanded))
                        .padding(Padding{0, kSidePanelInset, 0, kSidePanelInset})
                        .width(Length::fill())
                        .height(Length::fill());
    Row toggle_row;
    toggle_row.add(expanded ? Element(Text(translate_or_key("nav.collapse_side_panel"))
                                          .size(13)
                                          .line_height(1.3f * 13)
                                          .width(Length::fill()))
                            : Element(Text("")));
    toggle_row.add(
        ui::ui_icon(expanded ? "icons/panel-right-close.svg" : "icons/panel-right-open.svg"));
    Element toggle = ui::AnimatedButton(std::move(toggle_row).spacing(8).width(Length::fill()))
                         .width(Length::fill())
                         .height(Length::fixed(40))
                         .padding(Padding{10, 13, 10, 13})
                         .on_press(send_app(msg::ToggleSidePanel{}))
                         .into_element();
    if (!expanded) {
      toggle = Tooltip(std::move(toggle), tip_text("nav.expand_side_panel"), TooltipPosition::Left)
                   .style(ui::tooltip_style);
    }
    Element column =
        Column(elements(std::move(shown), frame_rule(),
                        Container(std::move(toggle)).id(WidgetId{"side_panel.toggle"})))
            .spacing(2)
            .width(Length::fill())
            .height(Length::fill());
    body = ui::MotionLayer::width_pair(
        Container(std::move(column)).id(WidgetId{"side_panel"}).height(Length::fill()), expanded,
        kCollapsedColumn, sizes.side_panel);
  }
  return ui::MotionLayer::visibility(std::move(body), has_panel);
}

// The stand-in for an editor whose page is not built yet: an empty card.
Element editor_stub(Page page) {
  return Container(Column(elements(Text(translate_or_key(page_label_key(page)))
                                       .family("Segoe UI")
                                       .weight(600)
                                       .size(20),
                                   Space(Length::fill(), Length::fixed(240))))
                       .spacing(16))
      .id(WidgetId{kEditorModalId})
      .width(Length::fixed(560))
      .padding(Padding::all(16))
      .themed(ui::panel_style);
}

// The open editor's card; the pages whose editors are not built yet show the stand-in.
Element editor_card(const AppState& state) {
  const PageViewInputs inputs = page_view_inputs(state);
  std::optional<Element> card;
  on_current_page(state, [&](const auto& face, const auto& page) {
    using Face = std::remove_cvref_t<decltype(face)>;
    if constexpr (FaceWithEditorCard<Face>) {
      if (auto own = face.editor_card(page, inputs))
        card = carried_element(face, inputs.page, std::move(*own));
    }
    return true;
  });
  // Shrinks to the card, which fills up to its own bounds, so the centring sees its size.
  if (card) return Container(std::move(*card)).id(WidgetId{kEditorModalId});
  return editor_stub(state.current_page);
}

Element backdrop_layer(std::optional<AppMessage> on_press) {
  Element shade = ui::dialog_backdrop();
  if (on_press) shade = MouseArea(std::move(shade)).on_press(*on_press).on_right_press(*on_press);
  return Opaque(std::move(shade));
}

Element centred_card_layer(Element card) { return ui::centred_dialog_card(std::move(card), 16); }

Element modal_stack(Element base, Element backdrop, Element top) {
  // Nothing of the page is drawn over the editor: its tips, menus and range marks stay beneath.
  return Stack(elements(std::move(base), std::move(backdrop), std::move(top)))
      .top_overlays_only(true)
      .width(Length::fill())
      .height(Length::fill());
}

}  // namespace

Element modal_layers(Element base, Element card, std::optional<AppMessage> on_backdrop_press) {
  return modal_stack(std::move(base), backdrop_layer(std::move(on_backdrop_press)),
                     centred_card_layer(std::move(card)));
}

namespace {

// The first page's notice over the whole window, while one shows.
std::optional<Element> window_notice(const AppState& state) {
  std::optional<Element> notice;
  any_page(state, [&](const auto& face, const auto& page) {
    using Face = std::remove_cvref_t<decltype(face)>;
    if constexpr (FaceWithWindowNotice<Face>) {
      if (auto own = face.window_notice(page))
        notice = carried_element(face, state.current_page, std::move(*own));
    }
    return notice.has_value();
  });
  return notice;
}

constexpr float kUnsavedBarMargin = 16;

// The main column with the unsaved-changes card over its lower right corner. While the card
// shows, the column gives up the card's height and margins at its bottom, so that every row of
// the page can be scrolled clear of the card instead of hiding under it and losing its clicks to
// it. While it is hidden the column is told that room may be taken back, so a page that would
// then overflow keeps its scrollbar's room from the start: the card's coming never moves what
// lies under the caret or the pointer.
class UnsavedBarRoom final : public Wrapper {
 public:
  UnsavedBarRoom(Element column, Element card, bool shown)
      : Wrapper(Space(Length::fill(), Length::fill())),
        column_(&column.widget()),
        card_(&card.widget()),
        shown_(shown) {
    // The layers' widgets live on the heap, where the stack keeps them for this pass.
    Element bar = ui::MotionLayer::visibility(std::move(card), shown);
    bar_ = &bar.widget();
    content_ = Stack(elements(std::move(column), std::move(bar)));
  }
  LengthSize size() const override { return {Length::fill(), Length::fill()}; }
  Node layout(Tree& tree, TextMeasurer& text, const Limits& limits) override {
    Tree& layers = tree.children[0];
    const Size size = limits.resolve(Length::fill(), Length::fill(), {});
    const float margin = kUnsavedBarMargin;
    const Limits bar_limits{
        {0, 0},
        {std::max(size.width - 2 * margin, 0.0f), std::max(size.height - 2 * margin, 0.0f)}};
    // The card's height whether it shows or not (its layout is kept while nothing changes).
    const float card_height =
        card_->layout(layers.children[1].children[0], text, bar_limits).size().height;
    const float room = card_height > 0 ? card_height + 2 * margin : 0;
    Node bar = bar_->layout(layers.children[1], text, bar_limits);
    const Size shown = bar.size();
    bar.move_to({size.width - margin - shown.width, size.height - margin - shown.height});
    Limits column_limits{{0, 0}, {size.width, size.height}};
    if (shown_) {
      column_limits.max.height = std::max(size.height - room, 0.0f);
    } else {
      column_limits.coverable = room;
    }
    Node column = column_->layout(layers.children[0], text, column_limits);
    NodeList stacked(2);
    const std::span<Node> parts = stacked.edit();
    parts[0] = std::move(column);
    parts[1] = std::move(bar);
    return Node(size, Node(size, std::move(stacked)));
  }

 private:
  Widget* column_;
  Widget* card_;
  Widget* bar_ = nullptr;
  bool shown_;
};

// The card reads nothing but the strings: its buttons and their messages never change.
Element unsaved_card() {
  Row buttons;
  buttons.add(Space::with_width(Length::fill()));
  buttons.add(
      ui::text_button("common.discard", &ui::AnimatedButton::secondary, send_app(msg::Discard{})));
  buttons.add(ui::text_button("common.save", &ui::AnimatedButton::primary, send_app(msg::Save{})));
  Element column = Column(elements(Text(translate_or_key("unsaved.title"))
                                       .size(14)
                                       .line_height(1.3f * 14)
                                       .family("Segoe UI")
                                       .weight(600),
                                   Text(translate_or_key("unsaved.message")).width(Length::fill()),
                                   std::move(buttons).spacing(8).width(Length::fill())))
                       .spacing(12)
                       .width(Length::fill());
  Element bar = Container(std::move(column))
                    .id(WidgetId{kUnsavedBarId})
                    .width(Length::fixed(360))
                    .padding(Padding::all(12))
                    .themed(ui::panel_style);
  // A press on the card stops there, never reaching a row it covers.
  return Opaque(std::move(bar));
}

// The card itself, built while hidden too and kept: it is in every view, shown or not.
Element unsaved_bar_card() {
  return Lazy({Length::fixed(360), Length::shrink()}, std::string(*current_locale()),
              [](const std::string&) { return unsaved_card(); });
}

bool unsaved_bar_shown(const AppState& state, bool allowed) {
  return allowed && unsaved_bar_reason(state) != UnsavedReason::None;
}

// Any hash that tells page ids apart serves; this spreads them over the key's bits.
std::uint64_t page_key(Page page) { return (page_id(page) + 1) * 0x9E3779B97F4A7C15ull; }

}  // namespace

Element header_view(const AppState& state, const FrameSizes& sizes, float window_width,
                    bool has_side_panel, platform::PowerSource& power);

Element app_view(const AppState& state, float width) {
  const FrameSizes sizes = frame_sizes(width);
  if (!state.exit_pending) {
    if (auto notice = window_notice(state)) return std::move(*notice);
  }

  PowerSourceReading power(state.services != nullptr ? state.services->power_source : nullptr);

  Element sidebar = sidebar_view(state, sizes);
  std::optional<Element> panel = side_panel_view(state, state.current_page, power);
  const bool has_panel = panel.has_value();
  Element header = header_view(state, sizes, width, has_panel, power);

  // Keyed by the page alone: another page starts afresh, while a switch of the edited profile
  // keeps the page's widgets, and with them where it is scrolled to.
  Element content = ui::MotionLayer::keyed(page_content_view(state), page_key(state.current_page));
  // Wrapped as an element first: a container handed a container would take its place.
  Element centred = Container(Element(Container(std::move(content))
                                          .id(WidgetId{"page_content"})
                                          .width(Length::fill())
                                          .height(Length::fill())
                                          .max_width(kPageMaxWidth)))
                        .width(Length::fill())
                        .height(Length::fill())
                        .align_x(Alignment::Center);
  Element main = Container(Column(elements(std::move(header), std::move(centred)))
                               .spacing(12)
                               .width(Length::fill())
                               .height(Length::fill()))
                     .padding(Padding{24, sizes.gutter, 24, sizes.gutter})
                     .width(Length::fill())
                     .height(Length::fill())
                     .align_x(Alignment::Center)
                     .align_y(Alignment::Start);

  // The bar floats over the main column alone: over the whole window its corner would cover
  // the side panel's toggle. Under a modal it stays in the tree, hidden.
  const bool modal = current_page_editor_open(state);
  std::optional<PageDialog> dialog = modal ? std::nullopt : page_dialog_view(state);
  const bool bar_shown = unsaved_bar_shown(state, !modal);
  Element main_area = UnsavedBarRoom(std::move(main), unsaved_bar_card(), bar_shown && !dialog);
  Element base = Row(elements(std::move(sidebar), std::move(main_area),
                              side_panel_column(state, std::move(panel), sizes)))
                     .spacing(kFrameGap)
                     .width(Length::fill())
                     .height(Length::fill());
  if (modal) return modal_layers(std::move(base), editor_card(state));
  if (!dialog) return base;
  // A page's dialog saves nothing itself: what it edits waits for the bar, which stands over
  // the backdrop, in reach, with the card kept clear of it.
  Element top =
      UnsavedBarRoom(centred_card_layer(std::move(dialog->card)), unsaved_bar_card(), bar_shown);
  return modal_stack(std::move(base), backdrop_layer(std::move(dialog->on_backdrop_press)),
                     std::move(top));
}

}  // namespace quellmark
