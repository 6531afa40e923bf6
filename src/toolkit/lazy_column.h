#pragma once

// A keyed column of rows of one height that builds only the rows it must show. The first row is
// measured at layout (unless the height is given) and the column reserves room for all of them;
// draw and update build the rows that meet the viewport they are given, plus one on each side, or
// the window of rows the owner names. Widget state follows a built row's key; a row that leaves
// the built rows gives its state up.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "toolkit/widget.h"

namespace quellmark::toolkit {

class LazyKeyedColumn final : public Widget {
 public:
  using RowBuilder = std::function<Element(std::size_t index)>;

  LazyKeyedColumn(std::vector<std::uint64_t> keys, RowBuilder build)
      : keys_(std::move(keys)), build_(std::move(build)) {}
  LazyKeyedColumn&& width(Length w) && {
    width_ = w;
    return std::move(*this);
  }
  // Rows of a height known beforehand: layout builds none of them to measure it.
  LazyKeyedColumn&& row_height(float height) && {
    fixed_row_height_ = height;
    return std::move(*this);
  }
  // Builds exactly the rows [first, last), wherever the viewport stands, for an owner that keeps
  // its own window of rows around the visible ones and rebuilds the column as it moves.
  LazyKeyedColumn&& window(std::size_t first, std::size_t last) && {
    window_ = {first, last};
    return std::move(*this);
  }

  std::size_t count() const { return keys_.size(); }
  // Rows this column has built so far, for measuring what a pass costs.
  std::size_t rows_built() const { return built_count_; }

  LengthSize size() const override { return {width_, Length::shrink()}; }
  Node layout(Tree& tree, TextMeasurer& text, const Limits& limits) override;
  void draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
            const Rectangle& viewport) const override;
  Tag tag() const override;
  TreeState state() const override;
  void diff(Tree& tree) const override;
  void operate(Tree& tree, Layout layout, Operation& operation) override;
  void update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
              const Rectangle& viewport) override;
  MouseCursor mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                const Rectangle& viewport) const override;
  std::unique_ptr<Overlay> overlay(Tree& tree, Layout layout, TextMeasurer& text,
                                   const Rectangle& viewport, Vector translation) override;

  // The persistent part: the trees of the rows built last, by index.
  struct RowTree {
    std::size_t index = 0;
    std::uint64_t key = 0;
    Tree tree;
  };
  struct Rows {
    std::vector<RowTree> trees;  // ascending index
    // Where the viewport stood last, relative to the column, for visits that come before a draw.
    std::optional<Rectangle> last_viewport;
  };

 private:
  struct Built {
    std::size_t index;
    Element element;
    Node node;
  };
  // Builds and lays out the rows of [first, last) that are not built yet and drops the others;
  // the trees follow keys.
  void materialise(const Tree& tree, Layout layout, const Rectangle& viewport) const;
  Layout row_layout(const Built& row, Layout layout) const;
  Rows& rows_of(const Tree& tree) const;

  std::vector<std::uint64_t> keys_;
  RowBuilder build_;
  Length width_ = Length::fill();
  std::optional<float> fixed_row_height_;
  std::optional<std::pair<std::size_t, std::size_t>> window_;

  // Filled at layout and while drawing or updating this pass's column.
  float row_height_ = 0;
  Limits row_limits_;
  TextMeasurer* text_ = nullptr;
  mutable std::vector<Built> built_;
  mutable std::size_t built_count_ = 0;
};

// The built rows' trees of a lazy column's node, for tests and tools that inspect them.
LazyKeyedColumn::Rows* lazy_rows(Tree& tree);

}  // namespace quellmark::toolkit
