#pragma once

// A part of a view that is built and laid out again only when what it depends on changed. The
// view names the part's inputs (any value with ==) and how to build it; while the inputs stay
// equal, the element built last time is kept in the tree, and so is its layout while the limits
// and the text measurements stay the same. The rest of the view goes on being rebuilt around it.

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "toolkit/text.h"
#include "toolkit/widget.h"

namespace quellmark::toolkit {

class Lazy final : public Widget {
 public:
  // What the part was built from, compared with what the next view passes.
  struct Inputs {
    virtual ~Inputs() = default;
    virtual bool equals(const Inputs& other) const = 0;
  };

  // `size` is the size the built part asks for: the parent reads it before anything is built.
  // `build` must read nothing but `inputs` (and what never changes while the window is open),
  // since it is not called while they stay equal.
  template <class In, class Build>
  Lazy(LengthSize size, In inputs, Build build)
      : size_(size),
        inputs_(std::make_shared<Held<In>>(std::move(inputs))),
        build_([b = std::move(build)](const Inputs& held) mutable {
          return Element(b(static_cast<const Held<In>&>(held).value));
        }) {}

  LengthSize size() const override { return size_; }
  Node layout(Tree& tree, TextMeasurer& text, const Limits& limits) override;
  void draw(const Tree& tree, Renderer& renderer, Layout layout, Cursor cursor,
            const Rectangle& viewport) const override;
  Tag tag() const override;
  TreeState state() const override;
  std::vector<Tree> children() const override;
  void diff(Tree& tree) const override;
  void operate(Tree& tree, Layout layout, Operation& operation) override;
  void update(Tree& tree, const Event& event, Layout layout, Cursor cursor, Shell& shell,
              const Rectangle& viewport) override;
  MouseCursor mouse_interaction(const Tree& tree, Layout layout, Cursor cursor,
                                const Rectangle& viewport) const override;
  std::unique_ptr<Overlay> overlay(Tree& tree, Layout layout, TextMeasurer& text,
                                   const Rectangle& viewport, Vector translation) override;

 private:
  template <class In>
  struct Held final : Inputs {
    explicit Held(In v) : value(std::move(v)) {}
    bool equals(const Inputs& other) const override {
      const auto* same = dynamic_cast<const Held*>(&other);
      return same != nullptr && same->value == value;
    }
    In value;
  };

  std::shared_ptr<Element> built() const;

  LengthSize size_;
  std::shared_ptr<const Inputs> inputs_;
  std::function<Element(const Inputs&)> build_;
  // Built by this view pass when the tree held nothing for these inputs.
  mutable std::shared_ptr<Element> fresh_;
};

}  // namespace quellmark::toolkit
