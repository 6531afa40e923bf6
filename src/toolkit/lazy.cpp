#include "toolkit/lazy.h"

#include <algorithm>
#include <atomic>
#include <span>

#include "toolkit/display_list.h"
#include "toolkit/theme.h"

namespace quellmark::toolkit {

namespace {

// Where the part stood when it was walked: what its widgets read of their place.
struct Placement {
  Rectangle bounds;
  Rectangle content;
  Rectangle viewport;
  friend bool operator==(const Placement&, const Placement&) = default;
};

// A redraw event the part answered without asking for anything, and where.
struct QuietRedraw {
  Placement placement;
  Cursor cursor;
};

struct Overlaid {
  Placement placement;
  Vector translation;
  friend bool operator==(const Overlaid&, const Overlaid&) = default;
};

struct Shaped {
  Placement placement;
  Cursor cursor;
  MouseCursor shape = MouseCursor::None;
};

// The part's drawing as a display list took it, and everything outside the tree it was drawn
// under. Theme and text colour are read by styles while drawing.
struct Recording {
  std::vector<DrawItem> items;
  // Names these items in the lists they are added to, so a comparison can pass over them.
  std::uint64_t serial = 0;
  Placement placement;
  Vector translation;
  Rectangle clip;
  float opacity = 1;
  Cursor cursor = Cursor::unavailable();
  Theme theme;
  Color text_color;
  std::uint64_t text_generation = 0;
};

// A part drawing more than this is walked every frame rather than kept: the recordings live in
// the tree for as long as the window, and the few parts worth keeping draw a few dozen calls.
constexpr std::size_t kMaxRecordedItems = 256;
constexpr std::size_t kMaxRecordedBytes = 48 * 1024;

struct LazyState {
  std::shared_ptr<const Lazy::Inputs> inputs;
  std::shared_ptr<Element> element;
  // The last layout and what it was made under.
  std::optional<Node> node;
  Limits limits;
  const TextMeasurer* text = nullptr;
  std::uint64_t text_generation = 0;
  // Every node of the layout, relative to the part's corner, a pixel wider all round: a cursor
  // outside it is over none of the part's widgets.
  Rectangle extent;
  // Set only while nothing but skipped redraws reached the part since.
  std::optional<QuietRedraw> quiet;
  // Drawing is const, and keeping what it drew changes nothing a widget sees.
  mutable std::unique_ptr<Recording> recording;
  // Where the part was asked for an overlay and had none.
  std::optional<Overlaid> no_overlay;
  // The pointer shape its widgets gave, and for which pointer and place.
  mutable std::optional<Shaped> shape;

  // The subtree may have changed: walk it again for everything.
  void forget() {
    quiet.reset();
    recording.reset();
    no_overlay.reset();
    shape.reset();
  }
};

LazyState& state_of(Tree& tree) { return tree.state.get<LazyState>(); }
const LazyState& state_of(const Tree& tree) { return tree.state.get<LazyState>(); }

void stretch(float& lo, float& hi, float a, float b) {
  lo = std::min(lo, a);
  hi = std::max(hi, b);
}

void extend(Rectangle& box, const Node& node, Vector at) {
  const Rectangle b = node.bounds.translated(at);
  float l = box.x, t = box.y, r = box.right(), d = box.bottom();
  stretch(l, r, b.x, b.right());
  stretch(t, d, b.y, b.bottom());
  box = {l, t, r - l, d - t};
  for (std::size_t i = 0; i < node.children.size(); ++i)
    extend(box, node.children[i], {b.x, b.y});
}

Rectangle extent_of(const Node& node) {
  Rectangle box{0, 0, node.bounds.width, node.bounds.height};
  for (std::size_t i = 0; i < node.children.size(); ++i)
    extend(box, node.children[i], {});
  return {box.x - 1, box.y - 1, box.width + 2, box.height + 2};
}

Placement placement_of(Layout layout, const Rectangle& viewport) {
  return {layout.bounds(), layout.child(0).bounds(), viewport};
}

// Widgets read the cursor only against their own bounds, so one that stays off every widget of
// the part is as good as the same cursor.
bool same_pointer(Cursor was, Cursor now, const LazyState& s, const Rectangle& bounds) {
  if (was == now) return true;
  const Rectangle extent = s.extent.translated({bounds.x, bounds.y});
  return !was.is_over(extent) && !now.is_over(extent);
}

bool same_swatch(const Swatch& a, const Swatch& b) {
  return a.base == b.base && a.weak == b.weak && a.strong == b.strong;
}

bool same_theme(const Theme& a, const Theme& b) {
  const BackgroundLevels& x = a.extended.background;
  const BackgroundLevels& y = b.extended.background;
  return a.palette == b.palette && a.name == b.name && a.extended.is_dark == b.extended.is_dark &&
         x.base == y.base && x.weakest == y.weakest && x.weaker == y.weaker && x.weak == y.weak &&
         x.neutral == y.neutral && x.strong == y.strong && x.stronger == y.stronger &&
         x.strongest == y.strongest && same_swatch(a.extended.primary, b.extended.primary) &&
         same_swatch(a.extended.secondary, b.extended.secondary) &&
         same_swatch(a.extended.success, b.extended.success) &&
         same_swatch(a.extended.warning, b.extended.warning) &&
         same_swatch(a.extended.danger, b.extended.danger);
}

std::size_t bytes_of(std::span<const DrawItem> items) {
  std::size_t bytes = items.size() * sizeof(DrawItem);
  for (const DrawItem& item : items) {
    if (const auto* run = std::get_if<TextRun>(&item.call)) {
      bytes += run->text.capacity() + run->whole.capacity() + run->style.family.capacity();
    } else if (const auto* line = std::get_if<PolylineDraw>(&item.call)) {
      bytes += line->points.capacity() * sizeof(Point);
    }
  }
  return bytes;
}

std::uint64_t next_serial() {
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

std::shared_ptr<Element> Lazy::built() const {
  if (!fresh_) fresh_ = std::make_shared<Element>(build_(*inputs_));
  return fresh_;
}

Tag Lazy::tag() const { return Tag::of<LazyState>(); }

TreeState Lazy::state() const {
  LazyState s;
  s.inputs = inputs_;
  s.element = built();
  return TreeState::of(std::move(s));
}

std::vector<Tree> Lazy::children() const {
  std::vector<Tree> c;
  c.emplace_back(*built());
  return c;
}

void Lazy::diff(Tree& tree) const {
  LazyState& s = state_of(tree);
  if (s.inputs && s.inputs->equals(*inputs_) && !tree.children.empty()) return;
  s.inputs = inputs_;
  s.element = built();
  s.node.reset();
  s.forget();
  tree.children.resize(1);
  tree.children[0].diff(*s.element);
}

Node Lazy::layout(Tree& tree, TextMeasurer& text, const Limits& limits) {
  LazyState& s = state_of(tree);
  if (s.node && s.limits == limits && s.text == &text && s.text_generation == text.generation()) {
    return *s.node;
  }
  const Limits own = limits.width(size_.width).height(size_.height);
  Node content = s.element->widget().layout(tree.children[0], text, own);
  const Size size = content.size();
  s.node = Node(size, std::move(content));
  s.limits = limits;
  s.text = &text;
  s.text_generation = text.generation();
  s.extent = extent_of(*s.node);
  s.forget();
  return *s.node;
}

void Lazy::draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
                const Rectangle& viewport) const {
  const LazyState& s = state_of(tree);
  const Widget& content = s.element->widget();
  // Only a display list keeps what it was given; any other renderer is drawn to afresh.
  auto* list = dynamic_cast<DisplayList*>(&renderer);
  if (list == nullptr || layout.child_count() != 1) {
    content.draw(tree.children[0], renderer, layout.child(0), cursor, viewport);
    return;
  }
  const Placement placement = placement_of(layout, viewport);
  const Theme& theme = current_theme();
  const Color text_color = current_text_color();
  const std::uint64_t generation = s.text != nullptr ? s.text->generation() : 0;
  if (const Recording* r = s.recording.get();
      r != nullptr && r->placement == placement && r->translation == list->translation() &&
      r->clip == list->clip() && r->opacity == list->opacity() &&
      r->text_generation == generation && r->text_color == text_color &&
      same_pointer(r->cursor, cursor, s, placement.bounds) && same_theme(r->theme, theme)) {
    list->append(r->items, r->serial);
    return;
  }
  const std::size_t first = list->items().size();
  content.draw(tree.children[0], renderer, layout.child(0), cursor, viewport);
  const auto drawn = std::span<const DrawItem>(list->items()).subspan(first);
  if (drawn.size() > kMaxRecordedItems || bytes_of(drawn) > kMaxRecordedBytes) {
    s.recording.reset();
    return;
  }
  if (!s.recording) s.recording = std::make_unique<Recording>();
  Recording& r = *s.recording;
  r.items.assign(drawn.begin(), drawn.end());
  r.serial = next_serial();
  list->mark_kept(first, r.serial);
  r.placement = placement;
  r.translation = list->translation();
  r.clip = list->clip();
  r.opacity = list->opacity();
  r.cursor = cursor;
  r.theme = theme;
  r.text_color = text_color;
  r.text_generation = generation;
}

void Lazy::operate(Tree& tree, Layout layout, Operation& operation) {
  LazyState& s = state_of(tree);
  // Focus and scrolling by id reach the widgets' state without an event.
  s.forget();
  s.element->widget().operate(tree.children[0], layout.child(0), operation);
}

void Lazy::update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
                  const Rectangle& viewport) {
  LazyState& s = state_of(tree);
  const bool redraw = std::holds_alternative<RedrawRequested>(event);
  // A part that answered the last redraw asking for nothing, and that nothing reached since,
  // answers this one alike: its widgets would find the same state, place and cursor.
  if (redraw && s.quiet && !shell.is_event_captured() && layout.child_count() == 1 &&
      s.quiet->placement == placement_of(layout, viewport) &&
      same_pointer(s.quiet->cursor, cursor, s, layout.bounds())) {
    return;
  }
  s.forget();
  // Kept parts must still hear what their widgets ask: a layout asked for again is made again,
  // and widgets that ask to be built again are.
  std::vector<AnyMessage> published;
  Shell own(published, shell.now());
  if (shell.is_event_captured()) own.capture_event();
  s.element->widget().update(tree.children[0], event, layout.child(0), cursor, own, viewport);
  if (own.is_layout_invalid()) s.node.reset();
  if (own.are_widgets_invalid()) s.inputs.reset();
  if (redraw && published.empty() && own.redraw_request().is_none() && !own.is_event_captured() &&
      !own.is_layout_invalid() && !own.are_widgets_invalid() && !own.input_method().enabled &&
      !own.is_wheel_kept_vertical() && layout.child_count() == 1) {
    s.quiet = QuietRedraw{placement_of(layout, viewport), cursor};
  }
  shell.merge(own, [](AnyMessage m) { return m; });
}

MouseCursor Lazy::mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                    const Rectangle& viewport) const {
  const LazyState& s = state_of(tree);
  const Widget& content = s.element->widget();
  // Nothing reached the widgets since they were asked: they would answer alike.
  const Placement placement = placement_of(layout, viewport);
  if (s.shape && s.shape->placement == placement &&
      same_pointer(s.shape->cursor, cursor, s, placement.bounds)) {
    return s.shape->shape;
  }
  const MouseCursor shape =
      content.mouse_interaction(tree.children[0], layout.child(0), cursor, viewport);
  s.shape = Shaped{placement, cursor, shape};
  return shape;
}

std::unique_ptr<Overlay> Lazy::overlay(Tree& tree, Layout layout, TextMeasurer& text,
                                       const Rectangle& viewport, Vector translation) {
  LazyState& s = state_of(tree);
  // Whether one opens is the widgets' state and place: unchanged since they had none, none.
  const Overlaid asked{placement_of(layout, viewport), translation};
  if (s.no_overlay && *s.no_overlay == asked) return nullptr;
  auto shown =
      s.element->widget().overlay(tree.children[0], layout.child(0), text, viewport, translation);
  // Events reach an overlay before the base layer and may change the state of the widget that
  // opened it, unseen by update: a part with one open is walked every time.
  if (shown) {
    s.forget();
  } else {
    s.no_overlay = asked;
  }
  return shown;
}

}  // namespace quellmark::toolkit
