/*
 * Changes or queries focus and scroll offsets by visiting the widgets' states. Focusing by id,
 * scrolling and the focus query do their work during the visit itself, whereas stepping the focus
 * only gathers states and acts in finish(), because the target depends on how many there are and
 * which one is focused.
 */
#include "toolkit/operation.h"

#include <vector>

#include "toolkit/user_interface.h"

namespace quellmark::toolkit {

namespace {

// Each focusable visited is either focused or unfocused, so focus held elsewhere is cleared in the
// same pass. Widgets without an id lose it too.
class FocusById final : public CollectingOperation {
 public:
  explicit FocusById(std::optional<WidgetId> id) : id_(std::move(id)) {}
  void focusable(FocusableState& state, const WidgetId* id) override {
    if (id_ && id != nullptr && *id == *id_) {
      state.focus();
    } else {
      state.unfocus();
    }
  }
  void finish() override {}

 private:
  std::optional<WidgetId> id_;  // none: unfocus everything
};

class FocusStep final : public CollectingOperation {
 public:
  explicit FocusStep(bool forward) : forward_(forward) {}
  void focusable(FocusableState& state, const WidgetId*) override { all_.push_back(&state); }
  void finish() override {
    if (all_.empty()) return;
    std::size_t n = all_.size();
    std::optional<std::size_t> current;
    // Should several report focus, the last in visiting order counts as current.
    for (std::size_t i = 0; i < n; ++i) {
      if (all_[i]->is_focused()) current = i;
    }
    // With 4 widgets, forward from 3 gives (3 + 1) % 4 = 0 and back from 0 gives (0 + 4 - 1) % 4 =
    // 3; adding n first keeps the unsigned value from going below zero.
    std::size_t next = !current ? (forward_ ? 0 : n - 1)
                                : (forward_ ? (*current + 1) % n : (*current + n - 1) % n);
    for (std::size_t i = 0; i < n; ++i) {
      if (i != next) all_[i]->unfocus();
    }
    all_[next]->focus();
  }

 private:
  bool forward_;
  // Borrowed from the visited tree, so the states must stay alive and in place until finish() has
  // run.
  std::vector<FocusableState*> all_;
};

class ScrollTo final : public CollectingOperation {
 public:
  ScrollTo(WidgetId id, Vector offset, bool keep_x)
      : id_(std::move(id)), offset_(offset), keep_x_(keep_x) {}
  void scrollable(ScrollableState& state, const WidgetId* id, const Rectangle&,
                  const Rectangle&) override {
    if (id == nullptr || *id != id_) return;
    // The horizontal offset is read at the visit, so it is the current one that is kept.
    state.scroll_to({keep_x_ ? state.offset().x : offset_.x, offset_.y});
  }
  void finish() override {}

 private:
  WidgetId id_;
  Vector offset_;
  bool keep_x_;
};

class IsFocused final : public CollectingOperation {
 public:
  explicit IsFocused(const WidgetId& id) : id_(id) {}
  void focusable(FocusableState& state, const WidgetId* id) override {
    if (id != nullptr && *id == id_ && state.is_focused()) found = true;
  }
  void finish() override {}
  bool found = false;

 private:
  // A reference, so the id must outlive the operation; is_focused keeps both within one call.
  const WidgetId& id_;
};

}  // namespace

std::unique_ptr<CollectingOperation> focus(WidgetId id) {
  return std::make_unique<FocusById>(std::move(id));
}
std::unique_ptr<CollectingOperation> unfocus() { return std::make_unique<FocusById>(std::nullopt); }
std::unique_ptr<CollectingOperation> focus_next() { return std::make_unique<FocusStep>(true); }
std::unique_ptr<CollectingOperation> focus_previous() { return std::make_unique<FocusStep>(false); }
std::unique_ptr<CollectingOperation> scroll_to(WidgetId id, Vector offset) {
  return std::make_unique<ScrollTo>(std::move(id), offset, false);
}
std::unique_ptr<CollectingOperation> scroll_vertically_to(WidgetId id, float y) {
  // The 0 is a filler that keep_x leaves unused.
  return std::make_unique<ScrollTo>(std::move(id), Vector{0, y}, true);
}

bool is_focused(UserInterface& ui, const WidgetId& id) {
  IsFocused op(id);
  ui.operate(op);
  return op.found;
}

}  // namespace quellmark::toolkit
