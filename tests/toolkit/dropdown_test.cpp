// A small drop-down built on the widget contract the way the interface's select is: the open
// flag lives in the tree, the menu is an overlay that sees events first and closes itself.

#include <gtest/gtest.h>

#include <variant>

#include "support/toolkit/headless.h"
#include "toolkit/widgets.h"

namespace quellmark::toolkit {
namespace {

using testing::Headless;
using testing::Probe;
using testing::ProbeState;

struct Picked {
  int index;
};
struct Rebuild {};
using Message = std::variant<Picked, Rebuild>;

struct DropdownState {
  bool open = false;
};

constexpr float kRow = 20;

class MenuOverlay final : public Overlay {
 public:
  MenuOverlay(DropdownState& state, Rectangle field, int rows)
      : state_(state), field_(field), rows_(rows) {}
  Node layout(TextMeasurer&, Size) override {
    Node n(Size{field_.width, kRow * static_cast<float>(rows_)});
    n.move_to({field_.x, field_.bottom()});
    return n;
  }
  void draw(Renderer& r, Layout l, Cursor) const override {
    r.fill_quad(Quad{l.bounds(), Color{1, 1, 1, 1}, {}});
  }
  void update(const Event& e, Layout l, Cursor c, Shell& shell) override {
    if (!std::holds_alternative<ButtonPressed>(e)) return;
    if (auto p = c.position_in(l.bounds())) {
      shell.publish(Message{Picked{static_cast<int>(p->y / kRow)}});
      shell.capture_event();
    } else if (c.is_over(field_)) {
      shell.capture_event();  // so the field does not open again
    }
    state_.open = false;
    shell.invalidate_layout();
    shell.request_redraw();
  }

 private:
  DropdownState& state_;
  Rectangle field_;
  int rows_;
};

class Dropdown final : public Widget {
 public:
  explicit Dropdown(int rows) : rows_(rows) {}
  LengthSize size() const override { return {Length::fixed(100), Length::fixed(30)}; }
  Node layout(Tree&, TextMeasurer&, const Limits& l) override {
    return Node(l.resolve(Length::fixed(100), Length::fixed(30), {}));
  }
  void draw(const Tree&, Renderer& r, Layout l, Cursor, const Rectangle&) const override {
    r.fill_quad(Quad{l.bounds(), Color{}, {}});
  }
  Tag tag() const override { return Tag::of<DropdownState>(); }
  TreeState state() const override { return TreeState::of(DropdownState{}); }
  void update(Tree& tree, const Event& e, Layout l, Cursor c, Shell& shell,
              const Rectangle&) override {
    auto& s = tree.state.get<DropdownState>();
    const auto* press = std::get_if<ButtonPressed>(&e);
    if (!press || press->button != MouseButton::Left) return;
    if (s.open) {
      s.open = false;
      shell.capture_event();
    } else if (c.is_over(l.bounds())) {
      s.open = true;
      shell.capture_event();
    }
  }
  std::unique_ptr<Overlay> overlay(Tree& tree, Layout l, TextMeasurer&, const Rectangle&,
                                   Vector translation) override {
    auto& s = tree.state.get<DropdownState>();
    if (!s.open) return nullptr;
    return std::make_unique<MenuOverlay>(s, l.bounds().translated(translation), rows_);
  }

 private:
  int rows_;
};

struct App {
  std::vector<int> picked;
  int rebuilds = 0;
};

struct ToolkitDropdown : ::testing::Test {
  void SetUp() override {
    auto program = std::make_unique<Program<App, Message>>(
        [] { return std::pair<App, Task>(App{}, Task()); },
        [](App& app, Message m) {
          if (auto* p = std::get_if<Picked>(&m)) app.picked.push_back(p->index);
          ++app.rebuilds;
          return Task();
        },
        [](const App&) -> Element {
          // The page below the field reacts to presses too.
          return Column(elements(Dropdown(3), Probe({Length::fill(), Length::fill()})
                                                  .capture_presses()
                                                  .on_press(Message{Rebuild{}})
                                                  .on_event([](const Event& e, Shell& shell) {
                                                    if (std::holds_alternative<KeyPressed>(e)) {
                                                      shell.publish(Message{Rebuild{}});
                                                    }
                                                  })));
        },
        nullptr);
    app = program.get();
    ui = std::make_unique<Headless>(std::move(program), Size{300, 300});
  }
  void click(Point p) { ui->send({CursorMoved{p}, ButtonPressed{MouseButton::Left}}); }
  bool open() {
    return ui->runtime().user_interface()->tree().children[0].state.get<DropdownState>().open;
  }
  ProbeState& page() {
    return ui->runtime().user_interface()->tree().children[1].state.get<ProbeState>();
  }

  Program<App, Message>* app = nullptr;
  std::unique_ptr<Headless> ui;
};

TEST_F(ToolkitDropdown, MenuStaysOpenAcrossRebuildsAndPicksWithoutReachingThePage) {
  click({10, 10});
  EXPECT_TRUE(open());
  // A message rebuilds the view; the open flag lives in the tree and survives.
  ui->send({KeyPressed{Key::named(NamedKey::Tab), {}, ""}});
  EXPECT_EQ(app->state().rebuilds, 1);
  EXPECT_TRUE(open());

  // A press elsewhere closes the menu without capturing, so the page still gets it.
  click({10, 200});
  EXPECT_FALSE(open());
  EXPECT_EQ(page().presses, 1);

  // A press on the third row picks it; the page under the menu neither sees it nor the pointer.
  click({10, 10});
  click({10, 30 + 2 * kRow + 5});
  EXPECT_FALSE(open());
  EXPECT_EQ(app->state().picked, std::vector<int>{2});
  EXPECT_EQ(page().presses, 1);
  EXPECT_EQ(page().cursors.back(), Cursor::unavailable());

  // A press on the open field is captured by the menu, so the field does not reopen.
  click({10, 10});
  ASSERT_TRUE(open());
  click({10, 10});
  EXPECT_FALSE(open());
  EXPECT_EQ(page().presses, 1);
  EXPECT_EQ(app->state().rebuilds, 3);
}

}  // namespace
}  // namespace quellmark::toolkit
