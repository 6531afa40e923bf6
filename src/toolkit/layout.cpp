/*
 * Turns size rules and limits into positioned node trees. Limits travel down: each step returns a
 * narrowed copy, and resolve() picks the final size once the content has been measured.
 * flex_layout() lays out the children in passes, places them along the axis, then aligns them
 * across it. It writes them through one edit() span, taken while the list is unshared, and moves
 * that list into the returned node.
 */
#include "toolkit/layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "toolkit/widget.h"

namespace quellmark::toolkit {

// The portion is stored as a float, which holds every 16-bit value exactly. A portion of 0 gives
// factor 0, so such a length counts as not filling.
std::uint16_t Length::fill_factor() const {
  switch (kind_) {
    case Kind::Fill:
      return 1;
    case Kind::FillPortion:
      return static_cast<std::uint16_t>(value_);
    default:
      return 0;
  }
}

Limits Limits::none() {
  float inf = std::numeric_limits<float>::infinity();
  return {{0, 0}, {inf, inf}};
}

// With 80 coverable and a max height of 600, a box of 550 keeps 30, and one of 520 or less keeps
// none. Returning early on zero also avoids infinity minus infinity under unbounded limits.
float Limits::covered_after(float lower_max_height) const {
  // A box kept that much shorter than the space ends above part of what may be covered.
  if (coverable <= 0) return 0;
  return std::max(coverable - (max.height - lower_max_height), 0.0f);
}

// A fixed rule pins both ends after clamping: 300 inside 0..200 becomes 200..200. The width is
// then known, so compression is switched off and fills inside may expand. Other rules leave the
// limits as they are.
Limits Limits::width(Length width) const {
  Limits l = *this;
  if (width.kind() == Length::Kind::Fixed) {
    float w = std::max(std::min(width.value(), max.width), min.width);
    l.min.width = l.max.width = w;
    l.compress_width = false;
  }
  return l;
}

Limits Limits::height(Length height) const {
  Limits l = *this;
  if (height.kind() == Length::Kind::Fixed) {
    float h = std::max(std::min(height.value(), max.height), min.height);
    l.min.height = l.max.height = h;
    l.compress_height = false;
    // covered_after() reads this object's max height, still the old one; l already holds the
    // pinned height.
    l.coverable = covered_after(h);
  }
  return l;
}

// Lowers the upper end but not below min, and leaves compression on, since a cap does not settle
// the size.
Limits Limits::max_width(float width) const {
  Limits l = *this;
  l.max.width = std::max(std::min(width, max.width), min.width);
  return l;
}

Limits Limits::max_height(float height) const {
  Limits l = *this;
  l.max.height = std::max(std::min(height, max.height), min.height);
  l.coverable = covered_after(l.max.height);
  return l;
}

// Both ends stop at zero, so padding larger than the space gives an empty range rather than a
// negative one. An infinite max stays infinite; coverable and the compress flags carry over.
Limits Limits::shrink(Size by) const {
  Limits l = *this;
  l.min = {std::max(min.width - by.width, 0.0f), std::max(min.height - by.height, 0.0f)};
  l.max = {std::max(max.width - by.width, 0.0f), std::max(max.height - by.height, 0.0f)};
  return l;
}

Limits Limits::loose() const {
  Limits l = *this;
  l.min = {0, 0};
  return l;
}

namespace {
// A fill takes the whole upper end unless compressing, when it falls through to the clamped
// intrinsic size like a shrink. Where the bounds conflict, lo wins.
float resolve_axis(Length rule, float lo, float hi, bool compress, float intrinsic) {
  if (rule.is_fill() && !compress) return hi;
  if (rule.kind() == Length::Kind::Fixed) return std::max(std::min(rule.value(), hi), lo);
  return std::max(std::min(intrinsic, hi), lo);
}

// The offset goes negative when the item is larger than the space: centring 120 in 100 gives -10,
// overhanging both sides equally.
float offset_for(Alignment a, float space, float size) {
  switch (a) {
    case Alignment::Start:
      return 0;
    case Alignment::Center:
      return (space - size) / 2;
    case Alignment::End:
      return space - size;
  }
  return 0;
}
}  // namespace

Size Limits::resolve(Length width, Length height, Size intrinsic) const {
  return {resolve_axis(width, min.width, max.width, compress_width, intrinsic.width),
          resolve_axis(height, min.height, max.height, compress_height, intrinsic.height)};
}

NodeList::NodeList(std::size_t count)
    : items_(count > 0 ? std::make_shared<Node[]>(count) : nullptr), size_(count) {}

// An empty vector leaves items_ null, and the move then writes nothing.
NodeList::NodeList(std::vector<Node> nodes) : NodeList(nodes.size()) {
  std::move(nodes.begin(), nodes.end(), items_.get());
}

NodeList::NodeList(Node only) : NodeList(std::size_t{1}) { items_[0] = std::move(only); }

const Node& NodeList::at(std::size_t i) const {
  if (i >= size_) throw std::out_of_range("NodeList::at");
  return items_[i];
}

// Finish with the span before copying the list, since copies share the block and would see later
// writes. Copied nodes still share their own child lists.
std::span<Node> NodeList::edit() {
  if (items_ && items_.use_count() > 1) {
    auto own = std::make_shared<Node[]>(size_);
    std::copy(begin(), end(), own.get());
    items_ = std::move(own);
  }
  return {items_.get(), size_};
}

// Adds to the current position, so move_to() has to come first.
Node& Node::align(Alignment x, Alignment y, Size space) {
  bounds.x += offset_for(x, space.width, bounds.width);
  bounds.y += offset_for(y, space.height, bounds.height);
  return *this;
}

namespace {
struct AxisView {
  Axis axis;
  float main(Size s) const { return axis == Axis::Horizontal ? s.width : s.height; }
  float cross(Size s) const { return axis == Axis::Horizontal ? s.height : s.width; }
  Size pack(float main, float cross) const {
    return axis == Axis::Horizontal ? Size{main, cross} : Size{cross, main};
  }
  Length main(const LengthSize& s) const { return axis == Axis::Horizontal ? s.width : s.height; }
  Length cross(const LengthSize& s) const { return axis == Axis::Horizontal ? s.height : s.width; }
};
}  // namespace

Node flex_layout(Axis axis, TextMeasurer& text, const Limits& outer, Length width, Length height,
                 const Padding& padding, float spacing, Alignment align_items,
                 std::vector<Element>& children, std::vector<Tree>& trees) {
  AxisView ax{axis};
  // The rules apply before padding is taken off, so a fixed 200 with 10 on each side leaves 180
  // for the children.
  Limits limits =
      outer.width(width).height(height).shrink({padding.horizontal(), padding.vertical()});
  const std::size_t n = children.size();
  // The count is unsigned, so n - 1 would wrap around for an empty container.
  const float total_spacing = spacing * static_cast<float>(n > 0 ? n - 1 : 0);
  const bool main_compress =
      axis == Axis::Horizontal ? limits.compress_width : limits.compress_height;
  const float max_cross = ax.cross(limits.max);
  // A container that shrinks across measures its children across and takes the largest.
  const bool cross_shrinks = ax.cross(LengthSize{width, height}).kind() == Length::Kind::Shrink;
  const bool cross_compress =
      cross_shrinks || (axis == Axis::Horizontal ? limits.compress_height : limits.compress_width);
  float cross = cross_shrinks ? 0.0f : max_cross;

  float available = ax.main(limits.max) - total_spacing;
  NodeList laid_out(n);
  const std::span<Node> nodes = laid_out.edit();
  std::uint32_t fill_sum = 0;

  auto child_limits = [&](float min_main, float max_main, float max_cross_here, bool compress_main,
                          bool compress_cross) {
    Limits l;
    l.min = ax.pack(min_main, 0);
    l.max = ax.pack(max_main, max_cross_here);
    // A column's children all end where the column may be covered: the height it gives up comes
    // out of them. A row's children are as tall as it allows them.
    l.coverable = axis == Axis::Vertical ? limits.coverable : limits.covered_after(l.max.height);
    if (axis == Axis::Horizontal) {
      l.compress_width = compress_main;
      l.compress_height = compress_cross;
    } else {
      l.compress_height = compress_main;
      l.compress_width = compress_cross;
    }
    return l;
  };

  // Pass 1: everything that does not fill along the main axis (and fill children too, when this
  // container is itself being measured along it).
  // Rare, so kept apart: most containers then allocate nothing for it.
  // Children of a fixed size both ways (icons) take their room before the others, so a text
  // that wraps beside one gives way to it instead of squeezing it out of shape.
  std::vector<std::size_t> deferred_cross;
  for (const bool fixed_pass : {true, false}) {
    for (std::size_t i = 0; i < n; ++i) {
      LengthSize hint = children[i].widget().size_hint();
      const bool fixed_size = hint.width.kind() == Length::Kind::Fixed &&
                              hint.height.kind() == Length::Kind::Fixed;
      if (fixed_size != fixed_pass) continue;
      std::uint16_t main_factor = ax.main(hint).fill_factor();
      std::uint16_t cross_factor = ax.cross(hint).fill_factor();
      // Main-axis fills wait for pass 2. When compressing they are measured here instead, fill_sum
      // stays 0 and pass 2 is skipped.
      if (main_factor != 0 && !main_compress) {
        fill_sum += main_factor;
        continue;
      }
      if (cross_factor != 0 && cross_shrinks) {
        deferred_cross.push_back(i);  // fills across: sized once the cross extent is known
        continue;
      }
      // Children that overflow drive available below zero, so later ones get a max of 0 rather
      // than a negative one.
      Limits l = child_limits(0, std::max(available, 0.0f), max_cross, true, cross_compress);
      nodes[i] = children[i].widget().layout(trees[i], text, l);
      available -= ax.main(nodes[i].size());
      cross = std::max(cross, ax.cross(nodes[i].size()));
    }
  }
  std::sort(deferred_cross.begin(), deferred_cross.end());

  // Pass 1b: cross-filling children of a cross-shrinking container, given the found extent.
  for (std::size_t i : deferred_cross) {
    // In a column whose widest measured child is 120, a cross-filling divider gets 120. If nothing
    // has given an extent yet, the full cross space is used.
    float c = cross > 0 ? cross : max_cross;
    Limits l = child_limits(0, std::max(available, 0.0f), c, true, false);
    nodes[i] = children[i].widget().layout(trees[i], text, l);
    available -= ax.main(nodes[i].size());
    cross = std::max(cross, ax.cross(nodes[i].size()));
  }

  // Pass 2: fill children share what remains by their factors.
  if (fill_sum > 0) {
    float remaining = std::max(available, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
      LengthSize hint = children[i].widget().size_hint();
      std::uint16_t main_factor = ax.main(hint).fill_factor();
      if (main_factor == 0) continue;
      // With 300 left and factors 1 and 2, the shares are 100 and 200.
      float share = remaining * static_cast<float>(main_factor) / static_cast<float>(fill_sum);
      // With no bound along the axis there is nothing to share: fill takes its own size.
      const bool unbounded = std::isinf(share);
      bool fit_cross = ax.cross(hint).fill_factor() != 0 && cross_shrinks && cross > 0;
      // A finite share is both min and max, so the child gets exactly that room. An unbounded one
      // needs min 0, or it would be forced to infinite size.
      Limits l = child_limits(unbounded ? 0.0f : share, share, fit_cross ? cross : max_cross,
                              unbounded, fit_cross ? false : cross_compress);
      nodes[i] = children[i].widget().layout(trees[i], text, l);
      cross = std::max(cross, ax.cross(nodes[i].size()));
    }
  }

  // With padding 8, spacing 4 and children of 20 and 30, they start at 8 and 32, and content_main
  // comes to 54.
  float main = axis == Axis::Horizontal ? padding.left : padding.top;
  const float cross_start = axis == Axis::Horizontal ? padding.top : padding.left;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) main += spacing;
    nodes[i].move_to(axis == Axis::Horizontal ? Point{main, cross_start}
                                              : Point{cross_start, main});
    main += ax.main(nodes[i].size());
  }
  float content_main = main - (axis == Axis::Horizontal ? padding.left : padding.top);

  // The limits already exclude padding, so a fixed 200 is clamped to 180 here and the padding
  // added back below restores 200.
  Size inner = limits.resolve(width, height, ax.pack(content_main, cross));
  const float final_cross = ax.cross(inner);
  for (auto& node : nodes) {
    // Along the main axis the space equals the node's own size, so only the cross position
    // changes.
    if (axis == Axis::Horizontal) {
      node.align(Alignment::Start, align_items, {node.bounds.width, final_cross});
    } else {
      node.align(align_items, Alignment::Start, {final_cross, node.bounds.height});
    }
  }
  return Node({inner.width + padding.horizontal(), inner.height + padding.vertical()},
              std::move(laid_out));
}

}  // namespace quellmark::toolkit
