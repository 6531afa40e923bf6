#pragma once

// Length rules, layout limits and the layout node tree that widgets produce.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "toolkit/geometry.h"

namespace quellmark::toolkit {

class Length {
 public:
  enum class Kind : std::uint8_t { Fill, FillPortion, Shrink, Fixed };

  static Length fill() { return Length(Kind::Fill, 1); }
  static Length fill_portion(std::uint16_t portion) { return Length(Kind::FillPortion, portion); }
  static Length shrink() { return Length(Kind::Shrink, 0); }
  static Length fixed(float pixels) { return Length(Kind::Fixed, pixels); }

  Kind kind() const { return kind_; }
  float value() const { return value_; }
  bool is_fill() const { return fill_factor() != 0; }
  // Share of the remaining space along an axis; 0 for rules that do not fill.
  std::uint16_t fill_factor() const;
  friend bool operator==(const Length&, const Length&) = default;

 private:
  Length(Kind kind, float value) : kind_(kind), value_(value) {}
  Kind kind_;
  float value_;
};

struct LengthSize {
  Length width = Length::shrink();
  Length height = Length::shrink();
};

enum class Alignment : std::uint8_t { Start, Center, End };

// What a parent allows a child: a size range, and per axis whether the parent is measuring
// (compressing), in which case fill rules take only their intrinsic size.
struct Limits {
  Size min;
  Size max;
  bool compress_width = false;
  bool compress_height = false;
  // How much of this space's bottom a layer that comes and goes over it may take back (the
  // window's unsaved-changes card). A vertical scroller here lays its content beside its bar
  // already when the content would overflow with that much less height, so the layer's coming
  // never narrows the content under the pointer.
  float coverable = 0;

  static Limits none();
  static Limits exact(Size size) { return {size, size}; }

  Limits width(Length width) const;
  Limits height(Length height) const;
  Limits max_width(float width) const;
  Limits max_height(float height) const;
  Limits shrink(Size by) const;
  Limits loose() const;
  Size resolve(Length width, Length height, Size intrinsic) const;
  // What of `coverable` is left to a box no taller than `lower_max_height`, top-aligned here.
  float covered_after(float lower_max_height) const;
  friend bool operator==(const Limits&, const Limits&) = default;
};

struct Node;

// A node's children. They are made once by the node's layout and then shared by every copy of
// the node, so a part whose layout is kept hands it back without copying the tree below it.
// Writing through edit() first gives this list its own copy of the one level when it is shared.
class NodeList {
 public:
  NodeList() = default;
  // `count` empty nodes, for a layout to fill through edit() before the list is shared.
  explicit NodeList(std::size_t count);
  NodeList(std::vector<Node> nodes);
  explicit NodeList(Node only);
  NodeList(const NodeList&) = default;
  NodeList& operator=(const NodeList&) = default;
  NodeList(NodeList&& other) noexcept
      : items_(std::move(other.items_)), size_(std::exchange(other.size_, 0)) {}
  NodeList& operator=(NodeList&& other) noexcept {
    items_ = std::move(other.items_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Node& operator[](std::size_t i) const;
  const Node& at(std::size_t i) const;
  const Node* begin() const;
  const Node* end() const;
  std::span<Node> edit();

 private:
  std::shared_ptr<Node[]> items_;
  std::size_t size_ = 0;
};

struct Node {
  Rectangle bounds;  // position relative to the parent node
  NodeList children;

  Node() = default;
  explicit Node(Size size) : bounds{0, 0, size.width, size.height} {}
  Node(Size size, NodeList kids) : bounds{0, 0, size.width, size.height}, children(std::move(kids)) {}
  Node(Size size, Node only)
      : bounds{0, 0, size.width, size.height}, children(std::move(only)) {}

  Size size() const { return bounds.size(); }
  Node& move_to(Point p) {
    bounds.x = p.x;
    bounds.y = p.y;
    return *this;
  }
  Node& translate(Vector v) {
    bounds.x += v.x;
    bounds.y += v.y;
    return *this;
  }
  // Places this node inside a space of `space` size at its position, by the alignments.
  Node& align(Alignment x, Alignment y, Size space);
};

inline const Node& NodeList::operator[](std::size_t i) const { return items_[i]; }
inline const Node* NodeList::begin() const { return items_.get(); }
inline const Node* NodeList::end() const { return items_.get() + size_; }

// A node with the absolute offset of its parent: what widgets see when they draw and update.
class Layout {
 public:
  Layout(const Node& node, Vector parent_offset = {}) : node_(&node), offset_(parent_offset) {}
  Rectangle bounds() const { return node_->bounds.translated(offset_); }
  std::size_t child_count() const { return node_->children.size(); }
  Layout child(std::size_t i) const {
    auto b = bounds();
    return Layout(node_->children[i], {b.x, b.y});
  }
  const Node& node() const { return *node_; }

 private:
  const Node* node_;
  Vector offset_;
};

class Element;
class Tree;
class TextMeasurer;

enum class Axis : std::uint8_t { Horizontal, Vertical };

// Lays out a row (horizontal) or column (vertical) of children: fixed and shrinking children
// first, then the fill children share what remains by their factors.
Node flex_layout(Axis axis, TextMeasurer& text, const Limits& limits, Length width, Length height,
                 const Padding& padding, float spacing, Alignment align_items,
                 std::vector<Element>& children, std::vector<Tree>& trees);

}  // namespace quellmark::toolkit
