// The app picker and its dropdown, driven as the toolkit drives them: each event goes to the open
// dropdown first and reaches the page beneath only when the dropdown leaves it uncaptured.

#include "ui/widgets/app_picker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "toolkit/operation.h"
#include "toolkit/widgets.h"
#include "ui/widgets/app_picker_overlay.h"
#include "ui/widgets/widget_fixture.h"

namespace quellmark::ui {
namespace {

using namespace toolkit;

struct Typed {
  std::string text;
};

constexpr const char* kRefusal = "Windows protected processes cannot be modified.";
struct Browse {};

AppCandidate candidate(std::string name, bool selectable = true) {
  return AppCandidate{name, "C:\\Apps\\" + name, true, nullptr, selectable};
}

std::vector<AppCandidate> candidates(std::size_t n) {
  std::vector<AppCandidate> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(candidate("app" + std::to_string(i) + ".exe"));
  return out;
}

void find_state(Tree& tree, AppPickerState*& found) {
  if (found == nullptr) found = tree.state.get_if<AppPickerState>();
  for (Tree& child : tree.children) find_state(child, found);
}

class AppPickerTest : public testing::WidgetTest {
 protected:
  // The picker's field at `at` in a window of `window`; the page rebuilds it from `list`.
  void mount(std::vector<AppCandidate> list, Point at = {20, 20}, Size window = {800, 800},
             std::size_t refused = 0) {
    list_ = std::move(list);
    refused_ = refused;
    at_ = at;
    window_ = window;
    tree_ = Tree(build());
    rebuild();
  }
  // A new view pass over the same tree.
  void rebuild() {
    root_ = std::make_unique<Element>(build());
    tree_.diff(*root_);
    relayout();
  }
  void relayout() { node_ = root_->widget().layout(tree_, text, Limits{{0, 0}, window_}); }

  Element build() {
    const PathMessageFn typed = [](std::string s) { return AnyMessage(Typed{std::move(s)}); };
    AppCandidates found{list_, refused_, refused_ > 0 ? std::string(kRefusal) : std::string()};
    auto picker = std::make_unique<AppPicker>(app_picker_field(search, typed), std::move(found), typed,
                                              [] { return AnyMessage(Browse{}); });
    picker_ = picker.get();
    return Container(Element(std::move(picker))).padding(Padding{at_.y, 0, 0, at_.x});
  }

  Rectangle field() const { return Layout(node_).child(0).bounds(); }
  Rectangle window_rect() const { return {0, 0, window_.width, window_.height}; }
  std::unique_ptr<Overlay> overlay(Rectangle viewport) {
    return root_->widget().overlay(tree_, Layout(node_), text, viewport, {});
  }
  std::optional<Rectangle> dropdown() {
    auto o = overlay(window_rect());
    if (!o) return std::nullopt;
    return o->layout(text, window_).bounds;
  }
  AppPickerState& state() {
    AppPickerState* found = nullptr;
    find_state(tree_, found);
    return *found;
  }
  // The picker of the current view pass.
  const AppPicker& picker() const {
    // The root is the container around it; its only child is the picker.
    return *picker_;
  }

  // One event through the dropdown, then the page unless the dropdown captured it; whether it
  // did.
  bool send(const Event& event, std::optional<Point> pointer = std::nullopt) {
    messages.clear();
    const Cursor cursor = pointer ? Cursor::available(*pointer) : Cursor::unavailable();
    Shell shell(messages, at(0));
    if (auto o = overlay(window_rect())) {
      Node n = o->layout(text, window_);
      o->update(event, Layout(n), cursor, shell);
    }
    const bool captured = shell.is_event_captured();
    if (!captured) root_->widget().update(tree_, event, Layout(node_), cursor, shell, window_rect());
    if (shell.is_layout_invalid()) relayout();
    return captured;
  }
  bool key(NamedKey k) { return send(KeyPressed{Key::named(k), {}, {}}); }
  // A character, with the page taking the field's new text as its search.
  bool type(const std::string& c) {
    const bool captured = send(KeyPressed{Key::character(c), {}, c});
    if (auto typed = typed_texts(); !typed.empty()) {
      search = typed.back();
      rebuild();
    }
    return captured;
  }
  void click(Point p) {
    send(ButtonPressed{MouseButton::Left}, p);
    send(ButtonReleased{MouseButton::Left}, p);
  }
  void open() {
    const Rectangle f = field();
    send(ButtonPressed{MouseButton::Left}, Point{f.x + 10, f.y + 5});
    ASSERT_TRUE(state().open);
  }
  // Where the dropdown draws a text: its bounds, or none when it is not drawn.
  std::optional<Rectangle> drawn_text(const std::string& content) {
    auto o = overlay(window_rect());
    if (!o) return std::nullopt;
    Node n = o->layout(text, window_);
    renderer.clear();
    o->draw(renderer, Layout(n), Cursor::unavailable());
    const std::string prefix = "text '" + content + "' ";
    for (const std::string& call : renderer.calls) {
      if (call.rfind(prefix, 0) != 0) continue;
      Rectangle r;
      if (std::sscanf(call.c_str() + prefix.size(), "%f,%f %fx%f", &r.x, &r.y, &r.width,
                      &r.height) == 4)
        return r;
    }
    return std::nullopt;
  }

  std::vector<std::string> typed_texts() const {
    std::vector<std::string> out;
    for (const AnyMessage& m : messages)
      if (const auto* t = m.get<Typed>()) out.push_back(t->text);
    return out;
  }
  bool browsed() const {
    return std::any_of(messages.begin(), messages.end(),
                       [](const AnyMessage& m) { return m.is<Browse>(); });
  }

  std::string search;
  std::vector<AnyMessage> messages;

 private:
  std::vector<AppCandidate> list_;
  std::size_t refused_ = 0;
  Point at_;
  Size window_;
  const AppPicker* picker_ = nullptr;
  std::unique_ptr<Element> root_;
  Tree tree_;
  Node node_;
};


// The dropdown is 40 px a row plus the browse row, capped at 600 and at the larger free side;
// below the field unless the space below is too short; kept inside the window by the field's
// width.
TEST(AppPickerDropdown, HeightAndPlacement) {
  struct Case {
    const char* what;
    Rectangle field;
    Size window;
    std::size_t rows;
    Rectangle want;
    float note = 0;
  };
  const Case cases[] = {
      {"no candidates", {20, 20, 372, 28}, {800, 800}, 0, {20, 52, 372, 44}},
      {"13 candidates", {20, 20, 372, 28}, {800, 800}, 13, {20, 52, 372, 564}},
      {"14 candidates reach the cap", {20, 20, 372, 28}, {800, 800}, 14, {20, 52, 372, 600}},
      {"short space below: above, 4 px clear", {20, 700, 372, 34}, {800, 800}, 3,
       {20, 532, 372, 164}},
      {"both sides short: the larger, below", {20, 40, 372, 34}, {800, 120}, 5,
       {20, 78, 372, 42}},
      {"both sides short: the larger, above", {20, 60, 372, 34}, {800, 120}, 5,
       {20, 0, 372, 56}},
      {"equal sides: below", {20, 104, 372, 32}, {800, 240}, 20, {20, 140, 372, 100}},
      {"near the right edge", {700, 20, 372, 28}, {800, 800}, 0, {428, 52, 372, 44}},
      {"window narrower than the field", {50, 20, 372, 28}, {300, 800}, 0, {0, 52, 372, 44}},
      {"no candidates, a 56 px refusal note", {20, 20, 372, 28}, {800, 800}, 0,
       {20, 52, 372, 100}, 56},
      {"the note with a short space below", {20, 700, 372, 34}, {800, 800}, 0,
       {20, 596, 372, 100}, 56},
  };
  for (const Case& c : cases) {
    const Rectangle got = app_picker_dropdown_bounds(c.field, c.window, c.rows, c.note);
    EXPECT_EQ(toolkit::testing::describe(got), toolkit::testing::describe(c.want)) << c.what;
  }
}

TEST_F(AppPickerTest, TheOpenDropdownHasTheRowsHeightUnderTheField) {
  for (std::size_t n : {0u, 13u, 14u}) {
    mount(candidates(n));
    EXPECT_FALSE(dropdown());  // closed until asked
    open();
    const auto d = dropdown();
    ASSERT_TRUE(d) << n;
    EXPECT_EQ(d->height, n == 14 ? 600.0f : 40.0f * static_cast<float>(n) + 44) << n;
    EXPECT_EQ(d->y, field().bottom() + 4) << n;
    EXPECT_EQ(d->width, field().width) << n;
  }
}

TEST_F(AppPickerTest, AParentNarrowerOrWiderSetsTheFieldsWidth) {
  struct Case {
    Limits limits;
    float width;
  };
  const Case cases[] = {{{{0, 0}, {300, 100}}, 300}, {{{400, 0}, {800, 100}}, 400},
                        {{{0, 0}, {800, 100}}, kAppPickerWidth}};
  for (const Case& c : cases) {
    Element e = AppPicker(app_picker_field("", {}), {}, {}, {});
    Tree tree(e);
    EXPECT_EQ(e.widget().layout(tree, text, c.limits).size().width, c.width);
  }
}

// The arrows walk the selectable rows and the browse row, both ways round; Enter sends what is
// highlighted, and nothing for a row that cannot be chosen.
TEST_F(AppPickerTest, ArrowsSkipRowsThatCannotBeChosenAndWrapAround) {
  mount({candidate("a.exe"), candidate("b.exe", false), candidate("c.exe")});
  open();
  const std::optional<std::size_t> none;
  struct Step {
    NamedKey key;
    std::optional<std::size_t> hovered;
  };
  const Step downs[] = {{NamedKey::ArrowDown, 0}, {NamedKey::ArrowDown, 2},
                        {NamedKey::ArrowDown, 3}, {NamedKey::ArrowDown, 0},
                        {NamedKey::ArrowUp, 3},   {NamedKey::ArrowUp, 2},
                        {NamedKey::ArrowUp, 0}};
  for (const Step& step : downs) {
    EXPECT_TRUE(key(step.key));
    EXPECT_EQ(state().hovered, step.hovered);
    EXPECT_TRUE(state().open);
  }
  // Up with nothing highlighted goes to the browse row; from a row that cannot be chosen or one
  // past the end, Down starts over and Up starts from the end.
  for (std::optional<std::size_t> from : {none, std::optional<std::size_t>(1),
                                           std::optional<std::size_t>(9)}) {
    state().hovered = from;
    key(NamedKey::ArrowUp);
    EXPECT_EQ(state().hovered, 3u);
    state().hovered = from;
    key(NamedKey::ArrowDown);
    EXPECT_EQ(state().hovered, 0u);
  }
}

TEST_F(AppPickerTest, WithoutCandidatesTheArrowsReachTheBrowseRow) {
  mount({});
  open();
  key(NamedKey::ArrowDown);
  EXPECT_EQ(state().hovered, 0u);
  EXPECT_TRUE(key(NamedKey::Enter));
  EXPECT_TRUE(browsed());
  EXPECT_FALSE(state().open);
}

TEST_F(AppPickerTest, EnterSendsTheHighlightedRowAndCloses) {
  struct Case {
    const char* what;
    std::optional<std::size_t> hovered;
    std::vector<std::string> typed;
    bool browse;
    bool captured;
    bool open_after;
  };
  const Case cases[] = {
      {"a candidate", 0, {"C:\\Apps\\a.exe"}, false, true, false},
      {"one that cannot be chosen", 1, {}, false, true, false},
      {"the browse row", 3, {}, true, true, false},
      {"past the end", 7, {}, false, true, false},
      {"nothing: left to the field", std::nullopt, {}, false, false, true},
  };
  for (const Case& c : cases) {
    mount({candidate("a.exe"), candidate("b.exe", false), candidate("c.exe")});
    open();
    state().hovered = c.hovered;
    EXPECT_EQ(key(NamedKey::Enter), c.captured) << c.what;
    EXPECT_EQ(typed_texts(), c.typed) << c.what;
    EXPECT_EQ(browsed(), c.browse) << c.what;
    EXPECT_EQ(state().open, c.open_after) << c.what;
  }
}

TEST_F(AppPickerTest, EscapeTabAndPressesOutsideClose) {
  struct Case {
    const char* what;
    Event event;
    std::optional<Point> pointer;  // relative to the field's top left
    bool captured;
    bool open_after;
  };
  const Case cases[] = {
      {"Escape", KeyPressed{Key::named(NamedKey::Escape), {}, {}}, std::nullopt, true, false},
      {"Tab, which still moves the focus", KeyPressed{Key::named(NamedKey::Tab), {}, {}},
       std::nullopt, false, false},
      {"a right press outside", ButtonPressed{MouseButton::Right}, Point{500, 700}, false, false},
      {"a middle press outside", ButtonPressed{MouseButton::Middle}, Point{-10, 0}, false, false},
      {"a press with no pointer", ButtonPressed{MouseButton::Left}, std::nullopt, false, false},
      {"a press on the field", ButtonPressed{MouseButton::Right}, Point{30, 5}, false, true},
      {"a press on the dropdown", ButtonPressed{MouseButton::Right}, Point{30, 60}, false, true},
  };
  for (const Case& c : cases) {
    mount(candidates(3));
    open();
    std::optional<Point> at;
    if (c.pointer) at = Point{field().x + c.pointer->x, field().y + c.pointer->y};
    EXPECT_EQ(send(c.event, at), c.captured) << c.what;
    EXPECT_EQ(state().open, c.open_after) << c.what;
    EXPECT_TRUE(messages.empty()) << c.what;
  }
}

TEST_F(AppPickerTest, ClickingARowSendsItsPathAndClosesInTheSameUpdate) {
  mount({candidate("a.exe"), candidate("b.exe", false)});
  open();
  const Rectangle d = *dropdown();
  click({d.x + 50, d.y + 4 + 40 + 20});  // the row that cannot be chosen
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(state().open);
  click({d.x + 50, d.y + 4 + 20});
  EXPECT_EQ(typed_texts(), std::vector<std::string>{"C:\\Apps\\a.exe"});
  EXPECT_FALSE(state().open);
  open();
  click({d.x + 50, d.bottom() - 20});
  EXPECT_TRUE(browsed());
  EXPECT_FALSE(state().open);
}

// The field opens the dropdown on a press, on gaining the focus, and on typing while focused;
// every opening clears the highlight; other named keys do not open it.
TEST_F(AppPickerTest, OpensOnPressFocusAndTypingButNotOnOtherKeys) {
  mount(candidates(3));
  open();
  EXPECT_FALSE(state().hovered);
  key(NamedKey::ArrowDown);
  key(NamedKey::Escape);
  ASSERT_FALSE(state().open);
  for (NamedKey k : {NamedKey::Backspace, NamedKey::Delete, NamedKey::Space, NamedKey::ArrowUp,
                     NamedKey::Enter}) {
    key(k);
    EXPECT_FALSE(state().open) << static_cast<int>(k);
  }
  EXPECT_FALSE(type("p"));
  EXPECT_TRUE(state().open);
  EXPECT_FALSE(state().hovered);
  EXPECT_EQ(typed_texts(), std::vector<std::string>{"p"});  // the field still took it
  key(NamedKey::Escape);
  key(NamedKey::ArrowDown);
  EXPECT_TRUE(state().open);
  EXPECT_FALSE(state().hovered);  // opening, not moving
  // Typing while open clears the highlight and reaches the field.
  key(NamedKey::ArrowDown);
  ASSERT_EQ(state().hovered, 0u);
  EXPECT_FALSE(type("x"));
  EXPECT_FALSE(state().hovered);
  EXPECT_EQ(search, "px");
}

// A key the system reports without a name or a character (the input method's own key as a
// composition starts, a media key) opens the dropdown as typing does, and types nothing.
TEST_F(AppPickerTest, AKeyWithoutANameOpensTheDropdownAndTypesNothing) {
  mount(candidates(3));
  open();
  key(NamedKey::ArrowDown);
  key(NamedKey::Escape);
  ASSERT_FALSE(state().open);
  EXPECT_FALSE(send(KeyPressed{Key::unidentified(229), {}, {}}));
  EXPECT_TRUE(state().open);
  EXPECT_FALSE(state().hovered);
  EXPECT_TRUE(typed_texts().empty());
  EXPECT_EQ(search, "");
}

TEST_F(AppPickerTest, TheHighlightedRowScrollsToTheMiddleAndReopeningStartsAtTheTop) {
  mount(candidates(30));
  open();
  const Rectangle d = *dropdown();
  ASSERT_EQ(d.height, 600);
  const float list_middle = d.y + 4 + (d.height - 44) / 2;
  for (int i = 0; i < 12; ++i) key(NamedKey::ArrowDown);
  ASSERT_EQ(state().hovered, 11u);
  rebuild();  // the page's view pass after the messages
  auto row = drawn_text("app11.exe");
  ASSERT_TRUE(row);
  EXPECT_NEAR(row->y + row->height, list_middle, 20);
  // A press on the field keeps the list where it is and removes the highlight.
  open();
  EXPECT_FALSE(state().hovered);
  rebuild();
  row = drawn_text("app11.exe");
  ASSERT_TRUE(row);
  EXPECT_NEAR(row->y + row->height, list_middle, 20);
  key(NamedKey::Escape);
  open();
  rebuild();
  row = drawn_text("app0.exe");
  ASSERT_TRUE(row);
  EXPECT_LT(row->y, d.y + 40);
}

// The content is built once for each highlight a view pass sees, however often the dropdown is
// asked for.
TEST_F(AppPickerTest, TheContentIsBuiltOncePerHighlight) {
  mount(candidates(5));
  open();
  for (int i = 0; i < 4; ++i) drawn_text("app0.exe");
  EXPECT_EQ(picker().content_builds(), 1);
  key(NamedKey::ArrowDown);
  drawn_text("app0.exe");
  EXPECT_EQ(picker().content_builds(), 2);
  rebuild();
  EXPECT_EQ(picker().content_builds(), 0);
  drawn_text("app0.exe");
  drawn_text("app0.exe");
  EXPECT_EQ(picker().content_builds(), 1);
}

TEST_F(AppPickerTest, AFieldScrolledOutOfSightHidesTheDropdownButKeepsItOpen) {
  mount(candidates(2), {20, 300});
  open();
  EXPECT_FALSE(overlay({0, 0, 800, 250}));
  EXPECT_TRUE(state().open);
  EXPECT_TRUE(overlay({0, 0, 800, 310}));
}

TEST_F(AppPickerTest, RowsShowNameAndPathAndWhyOneCannotBeChosen) {
  mount({candidate("a.exe"), candidate("b.exe", false)});
  open();
  EXPECT_TRUE(drawn_text("a.exe"));
  EXPECT_TRUE(drawn_text("C:\\Apps\\a.exe"));
  EXPECT_TRUE(drawn_text("Unavailable ? C:\\Apps\\b.exe"));
  EXPECT_FALSE(drawn_text("C:\\Apps\\b.exe"));
  EXPECT_TRUE(drawn_text("Browse local executable..."));
}


// With nothing to offer but refused apps, the dropdown says so above the browse row and is as
// much taller as the whole note, however many lines it wraps into; a row to offer, or nothing
// refused, leaves it as it was.
TEST_F(AppPickerTest, WithOnlyRefusedAppsTheDropdownSaysWhyWhole) {
  const char* three =
      "3 running apps match, but none of them can be changed. Windows protected processes "
      "cannot be modified.";
  const char* one =
      "A running app matches, but it cannot be changed. Windows protected processes cannot be "
      "modified.";
  struct Case {
    const char* what;
    std::size_t rows;
    std::size_t refused;
    float window_width;
    const char* note;  // none: no note drawn
    float height;      // without the note's lines
  };
  const Case cases[] = {
      {"three refused", 0, 3, 800, three, 44},
      {"one refused", 0, 1, 800, one, 44},
      // A narrow field wraps the note into more lines than a wide one: all of them are shown.
      {"three refused in a narrow field", 0, 3, 200, three, 44},
      {"one refused beside an offered app", 1, 1, 800, nullptr, 84},
      {"nothing refused", 0, 0, 800, nullptr, 44},
  };
  for (const Case& c : cases) {
    mount(candidates(c.rows), {20, 20}, {c.window_width, 800}, c.refused);
    open();
    const auto d = dropdown();
    ASSERT_TRUE(d) << c.what;
    float lines = 0;
    for (const char* note : {three, one}) {
      const auto at = drawn_text(note);
      EXPECT_EQ(at.has_value(), note == c.note) << c.what;
      if (!at) continue;
      lines = at->height;
      EXPECT_GT(lines, 12 * 1.2f) << c.what << ": wrapped, not cut to a line";
      // Inside the dropdown, above the browse row and its spacing, and as wide as the list
      // gives it: no scrollbar stands beside a list that holds it whole.
      EXPECT_GE(at->y, d->y) << c.what;
      EXPECT_LE(at->bottom(), d->bottom() - 32 - 4 - 4) << c.what;
      EXPECT_FLOAT_EQ(at->right(), d->right() - 4 - 8) << c.what;
    }
    // The whole note and its margins of 6 above and below, in whole pixels.
    EXPECT_FLOAT_EQ(d->height, c.height + (lines > 0 ? std::ceil(lines + 12) : 0)) << c.what;
    // The arrows reach the first row as before: the app, else the browse row below the line.
    key(NamedKey::ArrowDown);
    EXPECT_EQ(state().hovered, 0u) << c.what;
  }
}

}  // namespace
}  // namespace quellmark::ui
