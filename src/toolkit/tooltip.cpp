/*
 * Shows a tip beside a wrapped content widget, and lets a canvas function record shapes that are
 * then painted at the canvas's place. The tooltip's tree has two children, content and tip; in the
 * base layer layout, events and drawing reach the content alone, while the tip is laid out and
 * drawn through an overlay object. update() keeps a hover flag in the tree state, and overlay()
 * reads it to decide whether a tip exists. A canvas draw fills a Frame in local coordinates, then
 * replays it under a clip.
 */
#include "toolkit/tooltip.h"

#include "toolkit/controls.h"
#include "toolkit/text.h"

namespace quellmark::toolkit {

namespace {

// Kept in the tree, not in the widget, because the tree can be carried over as a cache when the
// widgets are built anew.
struct TooltipState {
  bool hovered = false;
};

// Holds references to the tooltip's tip element, style function and tip subtree, so it must not
// outlive the widget or the tree it was made from.
class TooltipOverlay final : public Overlay {
 public:
  TooltipOverlay(Element& tip, Tree& tree, Rectangle anchor, TooltipPosition position, float gap,
                 float padding, float wrap_width, bool snap, const ContainerStyleFn& style,
                 bool follows_pointer)
      : tip_(tip),
        tree_(tree),
        anchor_(anchor),
        position_(position),
        gap_(gap),
        padding_(padding),
        wrap_width_(wrap_width),
        snap_(snap),
        style_(style),
        follows_pointer_(follows_pointer) {}

  Node layout(TextMeasurer& text, Size window) override {
    // The wrap width limits the content alone and padding is added afterwards: a limit of 320 with
    // padding 5 allows a box 330 wide.
    Limits limits{{0, 0}, {wrap_width_, window.height}};
    Node content = tip_.widget().layout(tree_, text, limits);
    content.move_to({padding_, padding_});
    Size size{content.size().width + 2 * padding_, content.size().height + 2 * padding_};
    Node node(size, std::move(content));
    node.move_to(place_tooltip(anchor_, size, position_, gap_, window, snap_));
    return node;
  }

  void draw(Renderer& renderer, Layout layout, Cursor cursor) const override {
    // A tip shown for the pointer goes with it, also where the pointer left while something
    // above (a dialog) took its moves.
    if (follows_pointer_ && !cursor.is_over(anchor_)) return;
    // The style is worked out at draw time, so it follows the theme installed for this pass.
    ContainerStyle style = style_(current_theme());
    renderer.fill_quad(
        Quad{layout.bounds(), style.background.value_or(Color::transparent()), style.border});
    // The optional keeps the scope alive until draw() returns. Declared inside the if, it would
    // end before the tip's content is drawn, and the text colour would be lost.
    std::optional<TextColorScope> text_color;
    if (style.text_color) text_color.emplace(*style.text_color);
    Rectangle bounds = layout.bounds();
    tip_.widget().draw(tree_, renderer, layout.child(0), cursor, bounds);
  }

  // A tip never takes the pointer from what lies below it.
  bool is_over(Layout, Point) const override { return false; }
  float index() const override { return 2.0f; }

 private:
  Element& tip_;
  Tree& tree_;
  Rectangle anchor_;
  TooltipPosition position_;
  float gap_;
  float padding_;
  float wrap_width_;
  bool snap_;
  const ContainerStyleFn& style_;
  bool follows_pointer_;
};

}  // namespace

// Background and text come from the same pair, so the text is the readable choice on that
// background.
ContainerStyle tooltip_box(const Theme& theme) {
  const auto& b = theme.extended.background;
  return ContainerStyle{b.weakest.color, Border{b.weak.color, 1, Radius::all(5)}, b.weakest.text};
}

// Centres the tip on the chosen side of the anchor. For an anchor at (100, 50) sized 40 by 20, a
// 60 by 30 tip and gap 4, Top gives x = 120 - 30 = 90 and y = 50 - 4 - 30 = 16, and Bottom gives y
// = 70 + 4 = 74.
Point place_tooltip(Rectangle anchor, Size tip, TooltipPosition position, float gap, Size window,
                    bool snap) {
  Point at;
  switch (position) {
    case TooltipPosition::Top:
      at = {anchor.center().x - tip.width / 2, anchor.y - gap - tip.height};
      break;
    case TooltipPosition::Bottom:
      at = {anchor.center().x - tip.width / 2, anchor.bottom() + gap};
      break;
    case TooltipPosition::Left:
      at = {anchor.x - gap - tip.width, anchor.center().y - tip.height / 2};
      break;
    case TooltipPosition::Right:
      at = {anchor.right() + gap, anchor.center().y - tip.height / 2};
      break;
  }
  // No other side is tried when space is short: snapping only shifts the tip, which may then cover
  // its anchor. Without snapping the position can lie outside the window.
  return snap ? snap_inside(Rectangle::from(at, tip), window) : at;
}

Tag Tooltip::tag() const { return Tag::of<TooltipState>(); }
TreeState Tooltip::state() const { return TreeState::of(TooltipState{}); }

// The order is fixed: the other methods take index 0 as the content and index 1 as the tip.
std::vector<Tree> Tooltip::children() const {
  std::vector<Tree> c;
  c.emplace_back(content_);
  c.emplace_back(tip_);
  return c;
}

void Tooltip::diff(Tree& tree) const {
  // A tree without exactly two children has nothing to match against, so both subtrees are built
  // afresh; this also makes the fixed indexes valid before layout.
  if (tree.children.size() != 2) {
    tree.children = children();
  } else {
    tree.children[0].diff(content_);
    tree.children[1].diff(tip_);
  }
}

// The node has exactly the content's size, so the tip takes no room in the surrounding layout. The
// content is its single child, hence child(0) in the other methods.
Node Tooltip::layout(Tree& tree, TextMeasurer& text, const Limits& limits) {
  Node content = content_.widget().layout(tree.children[0], text, limits);
  Size size = content.size();
  return Node(size, std::move(content));
}

void Tooltip::draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
                   const Rectangle& viewport) const {
  content_.widget().draw(tree.children[0], renderer, layout.child(0), cursor, viewport);
}

void Tooltip::operate(Tree& tree, Layout layout, Operation& operation) {
  content_.widget().operate(tree.children[0], layout.child(0), operation);
}

void Tooltip::update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
                     const Rectangle& viewport) {
  auto& state = tree.state.get<TooltipState>();
  // Other events leave the flag as it was. Leaving the window or losing its focus clears it, since
  // no move may follow to do so.
  if (std::holds_alternative<CursorMoved>(event) || std::holds_alternative<CursorLeft>(event) ||
      std::holds_alternative<WindowFocusLost>(event)) {
    bool over = std::holds_alternative<CursorMoved>(event) && cursor.is_over(layout.bounds());
    // A redraw is requested only when the flag flips, not for each move within the content.
    if (over != state.hovered) {
      state.hovered = over;
      shell.request_redraw();
    }
  }
  // The content gets the event whether or not the hover flag changed.
  content_.widget().update(tree.children[0], event, layout.child(0), cursor, shell, viewport);
}

MouseCursor Tooltip::mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                       const Rectangle& viewport) const {
  return content_.widget().mouse_interaction(tree.children[0], layout.child(0), cursor, viewport);
}

std::unique_ptr<Overlay> Tooltip::overlay(Tree& tree, Layout layout, TextMeasurer& text,
                                          const Rectangle& viewport, Vector translation) {
  auto inner =
      content_.widget().overlay(tree.children[0], layout.child(0), text, viewport, translation);
  // The translation is applied to the anchor before it is compared with the viewport.
  Rectangle anchor = layout.bounds().translated(translation);
  // Serves only as the visibility test; the tip is still placed against the whole anchor, even
  // when part of it is clipped.
  Rectangle visible = anchor.intersection(viewport);
  std::unique_ptr<Overlay> tip;
  // Without a flag there is no condition. With one, its value is read anew at each call, so it
  // takes effect without rebuilding the widget.
  const bool wanted = !only_while_ || *only_while_;
  const bool shown = pinned_ || tree.state.get<TooltipState>().hovered;
  if (wanted && shown && visible.width > 0 && visible.height > 0) {
    tip = std::make_unique<TooltipOverlay>(tip_, tree.children[1], anchor, position_, gap_,
                                           padding_, wrap_width_, snap_, style_, !pinned_);
  }
  // The content may have an overlay of its own; a group is made only when both exist.
  if (!inner) return tip;
  if (!tip) return inner;
  std::vector<std::unique_ptr<Overlay>> both;
  both.push_back(std::move(inner));
  both.push_back(std::move(tip));
  return group_overlays(std::move(both));
}

// --- Canvas

void Frame::fill_rectangle(Rectangle r, Color color) {
  items_.push_back(Item{Item::Kind::Rect, r, {}, color, 0, {}, TextAlign::Start});
}

void Frame::line(Point from, Point to, Color color, float width) {
  items_.push_back(Item{Item::Kind::Line, {}, {from, to}, color, width, {}, TextAlign::Start});
}

void Frame::polyline(std::vector<Point> points, Color color, float width) {
  // Fewer than two points make no segment, so nothing is stored and primitives() does not count
  // the call.
  if (points.size() < 2) return;
  items_.push_back(
      Item{Item::Kind::Polyline, {}, std::move(points), color, width, {}, TextAlign::Start});
}

void Frame::text(std::string content, Point at, Color color, float size, TextAlign align_x) {
  // A text item has no size field: the font size travels in the rectangle's height, where replay()
  // reads it back.
  items_.push_back(
      Item{Item::Kind::Text, {at.x, at.y, 0, size}, {}, color, 0, std::move(content), align_x});
}

// Items are drawn in the order they were recorded, so later ones cover earlier ones.
void Frame::replay(Renderer& renderer, Point origin) const {
  // Labels are short; a box this wide holds any of them on one line.
  constexpr float kTextBox = 400;
  const Vector o{origin.x, origin.y};
  for (const auto& item : items_) {
    switch (item.kind) {
      case Item::Kind::Rect:
        renderer.fill_quad(Quad{item.rect.translated(o), item.color, {}});
        break;
      case Item::Kind::Line:
        renderer.draw_line(item.points[0] + o, item.points[1] + o, item.color, item.width);
        break;
      case Item::Kind::Polyline: {
        std::vector<Point> moved;
        moved.reserve(item.points.size());
        for (Point p : item.points)
          moved.push_back(p + o);
        renderer.draw_polyline(moved, item.color, item.width);
        break;
      }
      case Item::Kind::Text: {
        TextStyle style = default_text_style(item.rect.height);
        style.weight = 400;
        float x = item.rect.x;
        // Shifts the box so that the given x stays the alignment point. For x = 100, a centred box
        // spans -100 to 300 and an end-aligned one -300 to 100.
        if (item.align == TextAlign::Center) x -= kTextBox / 2;
        if (item.align == TextAlign::End) x -= kTextBox;
        renderer.draw_text(
            TextRun{item.text, style, item.color,
                    Rectangle{x, item.rect.y, kTextBox, style.line_height}.translated(o),
                    item.align, TextAlign::Start, TextWrap::None});
        break;
      }
    }
  }
}

Node Canvas::layout(Tree&, TextMeasurer&, const Limits& limits) {
  return Node(limits.width(width_).height(height_).resolve(width_, height_, {}));
}

void Canvas::draw(const Tree&, Renderer& renderer, Layout layout, Cursor,
                  const Rectangle& viewport) const {
  Rectangle b = layout.bounds();
  Rectangle visible = b.intersection(viewport);
  // An empty draw function must be caught here, because calling an empty std::function throws.
  if (visible.width <= 0 || visible.height <= 0 || !draw_) return;
  Frame frame(b.size());
  draw_(frame);
  // Shapes may reach past the canvas, so the clip confines them to its visible part; the pop must
  // follow the replay to restore clipping for later widgets.
  renderer.push_clip(visible);
  frame.replay(renderer, b.position());
  renderer.pop_clip();
}

}  // namespace quellmark::toolkit
