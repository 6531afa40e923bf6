/*
 * Shows a long keyed column while building only a slice of its rows. Layout settles one row height
 * and reserves room for every key, then drawing, updating, cursor queries and overlays each first
 * call materialise, which brings the built slice in line with the viewport they were given. The
 * elements and nodes of that slice live in this object and last until the next layout, while the
 * rows' widget trees live in the column's tree state and are matched by key. The two lists run in
 * parallel, so the same position in both means the same row. Layout must come first, since it
 * supplies the text measurer and the row limits that building needs.
 */
#include "toolkit/lazy_column.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace quellmark::toolkit {

namespace {

struct LazyState {
  // Reached through a pointer so that drawing, which sees the tree as const, can keep it.
  std::unique_ptr<LazyKeyedColumn::Rows> rows = std::make_unique<LazyKeyedColumn::Rows>();
};

}  // namespace

Tag LazyKeyedColumn::tag() const { return Tag::of<LazyState>(); }
TreeState LazyKeyedColumn::state() const { return TreeState::of(LazyState{}); }

// Row trees are reconciled when the rows are built, so there is nothing to do here.
void LazyKeyedColumn::diff(Tree&) const {}

// Gives mutable rows from a const tree: constness stops at the unique_ptr and does not reach what
// it points to.
LazyKeyedColumn::Rows& LazyKeyedColumn::rows_of(const Tree& tree) const {
  return *tree.state.get<LazyState>().rows;
}

Node LazyKeyedColumn::layout(Tree&, TextMeasurer& text, const Limits& limits) {
  const float inf = std::numeric_limits<float>::infinity();
  Limits own = limits.width(width_);
  text_ = &text;
  // Rows laid out under the previous limits must not be reused. The trees in the tree state stay,
  // so the next materialise can hand them on by key.
  built_.clear();
  row_height_ = 0;
  float width = 0;
  if (!keys_.empty() && fixed_row_height_) {
    row_height_ = *fixed_row_height_;
    // With an unbounded width there is no measured row to fall back on, so the content width
    // counts as 0.
    width = std::isfinite(own.max.width) ? own.max.width : 0;
  } else if (!keys_.empty()) {
    // The first row stands for all of them.
    row_limits_ = Limits{{0, 0}, {own.max.width, inf}};
    // This element and its scratch tree serve only for measuring and are thrown away; row 0 is
    // built again if it falls in the slice.
    Element first = build_(0);
    ++built_count_;
    Tree scratch(first);
    Node node = first.widget().layout(scratch, text, row_limits_);
    row_height_ = node.size().height;
    width = node.size().width;
  }
  const float height = row_height_ * static_cast<float>(keys_.size());
  Size size = own.resolve(width_, Length::shrink(), {width, height});
  // Later rows are laid out within the width the column settled on, not the limits the first row
  // was measured under. Their height stays unbounded.
  row_limits_ = Limits{{size.width, 0}, {size.width, inf}};
  return Node(size);
}

void LazyKeyedColumn::materialise(const Tree& tree, Layout layout, const Rectangle& viewport) const {
  Rows& rows = rows_of(tree);
  const Rectangle bounds = layout.bounds();
  // Kept relative to the column's origin, so that operate can place it again wherever the column
  // then stands.
  rows.last_viewport = viewport.translated({-bounds.x, -bounds.y});
  std::size_t first = 0, last = 0;
  const Rectangle visible = bounds.intersection(viewport);
  if (window_ && text_ != nullptr) {
    // Clamping last before first keeps the range valid: with 10 keys, a window of 8 to 12 becomes
    // 8 to 10, and 12 to 15 becomes empty.
    last = std::min(window_->second, keys_.size());
    first = std::min(window_->first, last);
  } else if (row_height_ > 0 && text_ != nullptr && visible.width > 0 && visible.height > 0) {
    // With rows 20 high and the visible part running from 50 to 130 below the column's top, top is
    // 2.5 and bottom 6.5, so first is 2 - 1 = 1 and last is 7 + 1 = 8. If nothing is visible the
    // range stays empty, and the rows built before are dropped together with their trees.
    const float top = (visible.y - bounds.y) / row_height_;
    const float bottom = (visible.bottom() - bounds.y) / row_height_;
    const auto n = static_cast<std::ptrdiff_t>(keys_.size());
    auto clamp = [n](std::ptrdiff_t v) { return static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(v, 0, n)); };
    first = clamp(static_cast<std::ptrdiff_t>(std::floor(top)) - 1);
    last = clamp(static_cast<std::ptrdiff_t>(std::ceil(bottom)) + 1);
  }
  // Built rows are contiguous, so the size and both ends settle the whole range. After a layout
  // built_ is empty while the trees may not be, hence the check on both.
  const bool same = built_.size() == last - first && rows.trees.size() == built_.size() &&
                    (built_.empty() || (built_.front().index == first && built_.back().index + 1 == last));
  if (same) return;

  // Old trees by key, in index order; a key taken once moves on to its next old tree.
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> by_key;
  // Filled from the end, so back() is the lowest position left: for a key held at 3 and 5 the list
  // is 5, 3, and the first new row with that key takes 3.
  for (std::size_t i = rows.trees.size(); i-- > 0;) by_key[rows.trees[i].key].push_back(i);

  std::vector<Built> built;
  std::vector<RowTree> trees;
  built.reserve(last - first);
  trees.reserve(last - first);
  std::size_t kept = 0;
  for (std::size_t i = first; i < last; ++i) {
    while (kept < built_.size() && built_[kept].index < i) ++kept;
    std::optional<Built> row;
    // Both sequences ascend, so one cursor finds the elements that can move over without calling
    // the builder again.
    if (kept < built_.size() && built_[kept].index == i) row.emplace(std::move(built_[kept]));
    if (!row) {
      row.emplace(Built{i, build_(i), Node()});
      ++built_count_;
    }
    const std::uint64_t key = keys_[i];
    RowTree entry{i, key, Tree()};
    auto found = by_key.find(key);
    if (found != by_key.end() && !found->second.empty()) {
      entry.tree = std::move(rows.trees[found->second.back()].tree);
      found->second.pop_back();
      entry.tree.diff(row->element);
    } else {
      entry.tree = Tree(row->element);
    }
    // Kept rows are laid out again too whenever the range changes.
    row->node = row->element.widget().layout(entry.tree, *text_, row_limits_);
    row->node.move_to({0, row_height_ * static_cast<float>(i)});
    built.push_back(std::move(*row));
    trees.push_back(std::move(entry));
  }
  built_ = std::move(built);
  // Trees that no row claimed are destroyed here, and their widget state with them.
  rows.trees = std::move(trees);
}

// A row's node is placed relative to the column, so the column's own position is added here.
Layout LazyKeyedColumn::row_layout(const Built& row, Layout layout) const {
  const Rectangle b = layout.bounds();
  return Layout(row.node, {b.x, b.y});
}

void LazyKeyedColumn::draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
                           const Rectangle& viewport) const {
  materialise(tree, layout, viewport);
  const Rows& rows = rows_of(tree);
  for (std::size_t i = 0; i < built_.size(); ++i) {
    Layout row = row_layout(built_[i], layout);
    // The spare row on each side is built but not drawn while it lies outside the viewport.
    if (!row.bounds().intersects(viewport)) continue;
    built_[i].element.widget().draw(rows.trees[i].tree, renderer, row, cursor, viewport);
  }
}

void LazyKeyedColumn::update(Tree& tree, const Event& event, Layout layout, Cursor cursor,
                             Shell& shell, const Rectangle& viewport) {
  materialise(tree, layout, viewport);
  Rows& rows = rows_of(tree);
  for (std::size_t i = 0; i < built_.size(); ++i) {
    built_[i].element.widget().update(rows.trees[i].tree, event, row_layout(built_[i], layout),
                                      cursor, shell, viewport);
    // Rows further down do not see an event that an earlier row captured.
    if (shell.is_event_captured()) return;
  }
}

MouseCursor LazyKeyedColumn::mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                               const Rectangle& viewport) const {
  materialise(tree, layout, viewport);
  const Rows& rows = rows_of(tree);
  MouseCursor found = MouseCursor::None;
  for (std::size_t i = 0; i < built_.size(); ++i) {
    auto m = built_[i].element.widget().mouse_interaction(
        rows.trees[i].tree, row_layout(built_[i], layout), cursor, viewport);
    // If several rows answer, the last one wins.
    if (m != MouseCursor::None) found = m;
  }
  return found;
}

void LazyKeyedColumn::operate(Tree& tree, Layout layout, Operation& operation) {
  operation.container(nullptr, layout.bounds());
  Rows& rows = rows_of(tree);
  // A fresh layout leaves no rows built, and an operation brings no viewport, so the last one seen
  // is used. Before any viewport was recorded, no rows are visited.
  if (built_.empty() && rows.last_viewport) {
    const Rectangle b = layout.bounds();
    materialise(tree, layout, rows.last_viewport->translated({b.x, b.y}));
  }
  for (std::size_t i = 0; i < built_.size(); ++i) {
    built_[i].element.widget().operate(rows.trees[i].tree, row_layout(built_[i], layout),
                                       operation);
  }
}

std::unique_ptr<Overlay> LazyKeyedColumn::overlay(Tree& tree, Layout layout, TextMeasurer& text,
                                                  const Rectangle& viewport, Vector translation) {
  // The translation is taken off to compare the viewport with the column's layout, while the rows'
  // overlays get the viewport and translation unchanged.
  materialise(tree, layout, viewport.translated({-translation.x, -translation.y}));
  Rows& rows = rows_of(tree);
  std::vector<std::unique_ptr<Overlay>> found;
  for (std::size_t i = 0; i < built_.size(); ++i) {
    if (auto o = built_[i].element.widget().overlay(rows.trees[i].tree,
                                                    row_layout(built_[i], layout), text, viewport,
                                                    translation)) {
      found.push_back(std::move(o));
    }
  }
  return group_overlays(std::move(found));
}

// Null when the node's state belongs to another kind of widget. The tree keeps ownership of the
// rows.
LazyKeyedColumn::Rows* lazy_rows(Tree& tree) {
  auto* state = tree.state.get_if<LazyState>();
  return state != nullptr ? state->rows.get() : nullptr;
}

}  // namespace quellmark::toolkit
