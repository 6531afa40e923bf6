// The single-line text input: editing, caret and selection over multi-byte text, the clipboard,
// scrolling, blinking and focus. The fixed measurer gives 7 px per byte at size 14.

#include "toolkit/text_input.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/toolkit/harness.h"
#include "toolkit/clipboard.h"
#include "toolkit/operation.h"
#include "toolkit/scrollable.h"
#include "toolkit/unicode.h"
#include "toolkit/widgets.h"
#include "toolkit/user_interface.h"

namespace quellmark::toolkit {
namespace {

using testing::FixedTextMeasurer;
using testing::RecordingRenderer;

const std::string kHan = "\xE4\xB8\xAD";        // 中, 3 bytes, 1 UTF-16 unit
const std::string kEmoji = "\xF0\x9F\x98\x80";  // 😀, 4 bytes, 2 UTF-16 units
const std::string kAcute = "\xC3\xA9";          // é

TEST(ToolkitTextInputUtf16, OffsetsMapBothWays) {
  const std::string s = "a" + kAcute + kHan + kEmoji;  // bytes 0 1 3 6 10; units 0 1 2 3 5
  EXPECT_EQ(utf16_length(s), 5u);
  struct Case {
    std::size_t byte, units;
  } to_units[] = {{0, 0}, {1, 1}, {3, 2}, {6, 3}, {10, 5}, {8, 3}, {2, 1}, {99, 5}};
  for (auto c : to_units)
    EXPECT_EQ(utf16_offset_of(s, c.byte), c.units) << c.byte;
  struct Back {
    std::size_t units, byte;
  } to_bytes[] = {{0, 0}, {1, 1}, {2, 3}, {3, 6}, {4, 6}, {5, 10}, {99, 10}};
  for (auto c : to_bytes)
    EXPECT_EQ(byte_offset_of_utf16(s, c.units), c.byte) << c.units;
  // A stray continuation byte counts as one unit and never swallows its neighbours.
  EXPECT_EQ(utf16_length("a\x80"
                         "b"),
            3u);
}

struct Edited {
  std::string value;
};
struct Submitted {};
struct Focus {
  bool focused;
};

struct Field {
  FixedTextMeasurer text;
  std::vector<AnyMessage> messages;
  Instant now = Instant{} + std::chrono::seconds(100);
  std::optional<UserInterface> ui;
  Cursor cursor = Cursor::unavailable();
  MemoryClipboard board;
  ClipboardScope scope{board};

  // A 200 px field; its text area starts at x 8.
  void build(std::string value, bool editable = true, float width = 200,
             std::size_t max_characters = kMaxLaidOutCharacters) {
    TextInput input = TextInput("Path", std::move(value))
                          .id(WidgetId{"f"})
                          .width(Length::fixed(width))
                          .max_characters(max_characters);
    Element root = editable
                       ? Element(std::move(input)
                                     .on_input([](std::string v) { return Edited{std::move(v)}; })
                                     .on_submit(Submitted{})
                                     .on_focus_change([](bool f) { return Focus{f}; }))
                       : Element(std::move(input));
    Tree cache = ui ? std::move(*ui).into_cache() : Tree();
    ui.emplace(std::move(root), Size{400, 300}, std::move(cache), text);
  }
  EventStatus send(Event e) {
    Event events[] = {std::move(e)};
    auto out = ui->update(events, cursor, now, messages);
    last_redraw = out.redraw;
    last_ime = out.input_method;
    return out.statuses[0];
  }
  EventStatus click(float x, Modifiers m = {}) {
    cursor = Cursor::available({x, 10});
    send(ModifiersChanged{m});
    send(CursorMoved{{x, 10}});
    auto s = send(ButtonPressed{MouseButton::Left});
    send(ButtonReleased{MouseButton::Left});
    return s;
  }
  EventStatus key(NamedKey k, Modifiers m = {}) { return send(KeyPressed{Key::named(k), m, ""}); }
  EventStatus type(const std::string& t) { return send(KeyPressed{Key::character(t), {}, t}); }
  EventStatus control(char c, bool shift = false) {
    Modifiers m;
    m.control = true;
    m.shift = shift;
    return send(KeyPressed{Key::character(std::string(1, c)), m, ""});
  }
  TextInputCaret caret() { return *text_input_caret(ui->tree()); }
  std::string value() {
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
      if (auto* e = it->get<Edited>()) return e->value;
    return "<none>";
  }
  std::vector<std::string> draw() {
    RecordingRenderer r;
    ui->draw(r, cursor);
    return r.calls;
  }
  // The value's text as last drawn ("text '<text>' at size").
  std::string drawn_text() {
    std::string text;
    for (const std::string& call : draw())
      if (call.rfind("text '", 0) == 0) text = call.substr(6, call.rfind("' ") - 6);
    return text;
  }
  RedrawRequest last_redraw = RedrawRequest::none();
  InputMethodRequest last_ime;
};

Modifiers with_shift() {
  Modifiers m;
  m.shift = true;
  return m;
}

TEST(ToolkitTextInput, TypingAndCaretMovesOverWholeCodePoints) {
  Field f;
  f.build("");
  EXPECT_EQ(f.click(50), EventStatus::Captured);
  for (const std::string& t : {kHan, kEmoji, std::string("a")})
    EXPECT_EQ(f.type(t), EventStatus::Captured);
  const std::string all = kHan + kEmoji + "a";
  EXPECT_EQ(f.value(), all);
  EXPECT_EQ(f.caret().head, 8u);
  // Left steps over "a", then the whole surrogate pair, then the ideograph.
  for (std::size_t want : {7u, 3u, 0u, 0u}) {
    f.key(NamedKey::ArrowLeft);
    EXPECT_EQ(f.caret().head, want);
  }
  // Shift+Right twice selects the ideograph and the emoji.
  f.key(NamedKey::ArrowRight, with_shift());
  f.key(NamedKey::ArrowRight, with_shift());
  EXPECT_EQ(f.caret().start(), 0u);
  EXPECT_EQ(f.caret().end(), 7u);
  // Typing replaces the selection.
  f.type("b");
  EXPECT_EQ(f.value(), "ba");
  EXPECT_EQ(f.caret().head, 1u);
}

TEST(ToolkitTextInput, BackspaceAndDeleteRemoveOneClusterOrAWord) {
  const std::string value = "ab" + kEmoji + kHan + " C:/Tools";
  struct Case {
    const char* name;
    std::size_t caret;  // placed by clicking at its x
    NamedKey key;
    bool control;
    std::string want;
  } cases[] = {
      {"backspace over a surrogate pair", 6, NamedKey::Backspace, false, "ab" + kHan + " C:/Tools"},
      {"delete over an ideograph", 6, NamedKey::Delete, false, "ab" + kEmoji + " C:/Tools"},
      {"delete a surrogate pair", 2, NamedKey::Delete, false, "ab" + kHan + " C:/Tools"},
      {"ctrl+backspace takes the word", 9, NamedKey::Backspace, true, " C:/Tools"},
      {"ctrl+delete takes the next word", 9, NamedKey::Delete, true,
       "ab" + kEmoji + kHan + ":/Tools"},
      {"backspace at the start", 0, NamedKey::Backspace, false, "<none>"},
  };
  for (const auto& c : cases) {
    Field f;
    f.build(value);
    f.click(8 + 7 * static_cast<float>(c.caret));
    ASSERT_EQ(f.caret().head, c.caret) << c.name;
    Modifiers m;
    m.control = c.control;
    EXPECT_EQ(f.key(c.key, m), EventStatus::Captured) << c.name;
    EXPECT_EQ(f.value(), c.want) << c.name;
  }
}

TEST(ToolkitTextInput, MouseSelectsByClusterAndWord) {
  Field f;
  const std::string value = kHan + kHan + " " + kEmoji + "x";  // stops 0 3 6 7 11 12
  f.build(value);
  // A click lands on the nearest stop: x 8 + 10 is nearer 3 (21 px) than 0.
  f.click(8 + 12);
  EXPECT_EQ(f.caret().head, 3u);
  // Dragging selects from there; inside the emoji's width the stop nearest wins.
  f.cursor = Cursor::available({8 + 7 * 10, 10});
  f.send(CursorMoved{{8 + 7 * 10, 10}});
  f.send(ButtonPressed{MouseButton::Left});
  f.cursor = Cursor::available({8 + 7 * 6.6f, 10});
  f.send(CursorMoved{{8 + 7 * 6.6f, 10}});
  EXPECT_EQ(f.caret().anchor, 11u);
  EXPECT_EQ(f.caret().head, 7u);
  f.send(ButtonReleased{MouseButton::Left});
  // Shift-click extends the selection from its anchor.
  f.now += std::chrono::seconds(1);
  f.click(8, with_shift());
  EXPECT_EQ(f.caret().anchor, 11u);
  EXPECT_EQ(f.caret().head, 0u);
  // A double click selects the word under the pointer.
  f.now += std::chrono::seconds(1);
  f.click(8 + 7 * 9);
  f.click(8 + 7 * 9);
  EXPECT_EQ(f.caret().start(), 7u);
  EXPECT_EQ(f.caret().end(), 12u);
  // The third click selects everything.
  f.click(8 + 7 * 9);
  EXPECT_EQ(f.caret().start(), 0u);
  EXPECT_EQ(f.caret().end(), value.size());
}

TEST(ToolkitTextInput, ClipboardCopyCutPasteAndSelectAll) {
  Field f;
  f.build("x" + kHan + kEmoji);
  f.click(20);
  f.control('a');
  EXPECT_EQ(f.caret().end(), 8u);
  f.control('c');
  EXPECT_EQ(f.board.read().value(), "x" + kHan + kEmoji);
  EXPECT_EQ(f.value(), "<none>");  // copying edits nothing
  f.key(NamedKey::Home);
  f.key(NamedKey::ArrowRight);
  f.key(NamedKey::End, with_shift());
  f.control('x');
  EXPECT_EQ(f.board.read().value(), kHan + kEmoji);
  EXPECT_EQ(f.value(), "x");
  // Pasted line breaks are dropped: a single line stays a single line.
  f.board.write("C:/Tools/\r\nApp.exe\n");
  EXPECT_EQ(f.control('v'), EventStatus::Captured);
  EXPECT_EQ(f.value(), "xC:/Tools/App.exe");
  EXPECT_EQ(f.caret().head, 17u);
  // Ctrl with another letter is not the field's business.
  EXPECT_EQ(f.control('s'), EventStatus::Ignored);
}

TEST(ToolkitTextInput, ReadOnlyFieldSelectsAndCopiesButNeverEdits) {
  Field f;
  f.build(kHan + "ab", /*editable=*/false);
  f.click(30);
  f.control('a');
  f.control('c');
  EXPECT_EQ(f.board.read().value(), kHan + "ab");
  f.board.write("zz");
  f.control('v');
  f.control('x');
  f.key(NamedKey::Backspace);
  f.type("q");
  EXPECT_TRUE(f.messages.empty());
  // It looks disabled: the value in the secondary colour.
  RecordingRenderer r;
  f.ui->draw(r, f.cursor);
  EXPECT_EQ(r.quads[0].background, current_theme().extended.background.weak.color);
}

TEST(ToolkitTextInput, KeysAreCapturedOnlyWhileFocused) {
  Field f;
  f.build("abc");
  EXPECT_EQ(f.key(NamedKey::Delete), EventStatus::Ignored);
  EXPECT_EQ(f.type("x"), EventStatus::Ignored);
  f.click(10);
  auto focus = f.messages.back().get<Focus>();
  ASSERT_NE(focus, nullptr);
  EXPECT_TRUE(focus->focused);
  EXPECT_EQ(f.key(NamedKey::Delete), EventStatus::Captured);
  EXPECT_EQ(f.value(), "bc");
  EXPECT_EQ(f.key(NamedKey::Tab), EventStatus::Ignored);  // focus moves on; not ours
  EXPECT_EQ(f.key(NamedKey::F5), EventStatus::Ignored);
  EXPECT_EQ(f.key(NamedKey::Enter), EventStatus::Captured);
  EXPECT_NE(f.messages.back().get<Submitted>(), nullptr);
  EXPECT_TRUE(text_input_focused(f.ui->tree()));
  EXPECT_TRUE(is_focused(*f.ui, WidgetId{"f"}));
  // A press elsewhere takes the focus away and says so.
  EXPECT_EQ(f.click(300), EventStatus::Ignored);
  EXPECT_FALSE(is_focused(*f.ui, WidgetId{"f"}));
  EXPECT_FALSE(f.messages.back().get<Focus>()->focused);
  EXPECT_EQ(f.key(NamedKey::Delete), EventStatus::Ignored);
  // Focused by an operation: the caret goes to the end and the next event reports the focus.
  auto op = toolkit::focus(WidgetId{"f"});
  f.ui->operate(*op);
  EXPECT_EQ(f.caret().head, 2u);
  f.messages.clear();
  f.type("d");
  ASSERT_EQ(f.messages.size(), 2u);
  EXPECT_TRUE(f.messages[0].get<Focus>()->focused);
  EXPECT_EQ(f.value(), "bcd");
}

// The page hands the field back its value after every edit. Its own edit keeps the caret where
// the edit left it; a value put in from elsewhere while the field has the focus (a path browsed
// for) leaves the caret at its end; without the focus the caret waits for the click that gives it.
TEST(ToolkitTextInput, AValuePutInFromElsewhereLeavesTheCaretAtItsEnd) {
  const std::string browsed = "C:\\windows\\notepad.exe";
  struct Case {
    const char* what;
    bool focused;
    std::string next;  // what the page hands back after "C:\\wd" had its "n" typed at 4
    std::size_t head;
  };
  const Case cases[] = {
      {"its own edit back", true, "C:\\wnd", 5},
      {"a browsed path", true, browsed, browsed.size()},
      {"the field cleared", true, "", 0},
      {"a browsed path, not focused", false, browsed, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Field f;
    f.build("C:\\wd");
    f.click(8 + 7 * 4);  // before "d"
    ASSERT_EQ(f.caret().head, 4u);
    f.type("n");
    ASSERT_EQ(f.value(), "C:\\wnd");
    f.build("C:\\wnd");
    if (!c.focused) {
      f.cursor = Cursor::available({380, 200});
      f.send(ButtonPressed{MouseButton::Left});
      f.send(ButtonReleased{MouseButton::Left});
      ASSERT_FALSE(text_input_focused(f.ui->tree()));
    }
    ASSERT_EQ(f.caret().head, 5u);
    f.build(c.next);
    EXPECT_TRUE(f.caret().collapsed());
    EXPECT_EQ(f.caret().head, c.head);
  }
}

TEST(ToolkitTextInput, LongValuesScrollToKeepTheCaretInView) {
  Field f;
  std::string value(40, 'w');  // 280 px in a 184 px text area
  f.build(value);
  f.click(100);
  f.key(NamedKey::End);
  auto calls = f.draw();
  // Scrolled so the caret (x 280) sits at the right edge: 280 - 184 + 1 = 97.
  std::string text;
  for (const auto& c : calls)
    if (c.rfind("text", 0) == 0) text = c;
  EXPECT_EQ(text, "text '" + value + "' -89,5 282x18.2");
  f.key(NamedKey::Home);
  calls = f.draw();
  for (const auto& c : calls)
    if (c.rfind("text", 0) == 0) text = c;
  EXPECT_NE(text.find("' 8,5 "), std::string::npos) << text;
}

TEST(ToolkitTextInput, CaretBlinksThroughTimedRedrawsAndAsksForTheInputMethod) {
  Field f;
  f.build("ab");
  f.click(8 + 14);
  auto has_caret = [&f] {
    for (const auto& c : f.draw())
      if (c.find(" 1x18.2") != std::string::npos) return true;
    return false;
  };
  const Instant shown = f.now;
  f.send(RedrawRequested{shown + std::chrono::milliseconds(100)});
  EXPECT_TRUE(has_caret());
  EXPECT_EQ(f.last_redraw, RedrawRequest::at(shown + std::chrono::milliseconds(500)));
  EXPECT_TRUE(f.last_ime.enabled);
  EXPECT_EQ(f.last_ime.caret.x, 22);
  f.send(RedrawRequested{shown + std::chrono::milliseconds(600)});
  EXPECT_FALSE(has_caret());
  EXPECT_EQ(f.last_redraw, RedrawRequest::at(shown + std::chrono::milliseconds(1000)));
  // Typing shows the caret again at once, and the input method follows the caret.
  f.now = shown + std::chrono::milliseconds(700);
  f.type("c");
  EXPECT_TRUE(has_caret());
  EXPECT_TRUE(f.last_ime.enabled);
  f.send(RedrawRequested{f.now});  // the frame after an edit places it at the new caret
  EXPECT_EQ(f.last_ime.caret.x, 29);
  // Unfocused: no caret, no timed frames.
  f.key(NamedKey::Escape);
  f.send(RedrawRequested{shown + std::chrono::seconds(2)});
  EXPECT_EQ(f.last_redraw, RedrawRequest::none());
  EXPECT_FALSE(f.last_ime.enabled);
}

TEST(ToolkitTextInput, InputMethodCaretFollowsAScrolledField) {
  FixedTextMeasurer text;
  std::vector<AnyMessage> messages;
  Column rows;
  rows.add(Space(Length::fixed(10), Length::fixed(200)));
  rows.add(
      TextInput("", "ab").id(WidgetId{"f"}).width(Length::fixed(200)).on_input([](std::string v) {
        return Edited{std::move(v)};
      }));
  rows.add(Space(Length::fixed(10), Length::fixed(200)));
  UserInterface ui(Scrollable(std::move(rows)).id(WidgetId{"s"}).height(Length::fixed(100)),
                   {400, 300}, Tree(), text);
  auto op = toolkit::scroll_to(WidgetId{"s"}, {0, 150});
  ui.operate(*op);
  auto focus = toolkit::focus(WidgetId{"f"});
  ui.operate(*focus);
  Event redraw[] = {RedrawRequested{Instant{} + std::chrono::seconds(1)}};
  auto out =
      ui.update(redraw, Cursor::unavailable(), Instant{} + std::chrono::seconds(1), messages);
  ASSERT_TRUE(out.input_method.enabled);
  // The field's text starts at y 205 in the content; scrolled by 150 it shows at 55.
  EXPECT_EQ(out.input_method.caret.y, 55);
  EXPECT_EQ(out.input_method.caret.x, 22);
}

TEST(ToolkitTextInput, PlaceholderShowsOnlyWhenEmpty) {
  Field f;
  f.build("");
  auto calls = f.draw();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[2], "text 'Path' 8,5 184x18.2");
  f.build("v");
  calls = f.draw();
  EXPECT_EQ(calls[2].substr(0, 8), "text 'v'");
}

// A value of any size is held and laid out at most kMaxLaidOutCharacters long, and typing or
// pasting stops there: a megabyte costs the measurer what its first few kilobytes do.
TEST(ToolkitTextInput, AHugeValueIsHeldAndLaidOutBounded) {
  std::string huge;
  for (int i = 0; i < 350'000; ++i)
    huge += "a" + kHan;  // 1.4 MB of one- and three-byte characters
  const std::string kept = bounded_text(huge);
  ASSERT_EQ(kept.size(), 2048 * 4 + 3u);  // 4,096 characters and the "…"
  Field f;
  f.build(huge);
  EXPECT_LE(f.text.longest_text, kept.size());
  EXPECT_LE(f.text.bytes_handed, 4 * kept.size());
  // Drawn, only the stops a field's width either side of what shows: 3 x 184 px at 7 px a byte.
  const std::string drawn = f.drawn_text();
  EXPECT_LE(drawn.size(), 3 * 184 / 7 + 4u);
  EXPECT_GE(drawn.size(), 184 / 7u);
  EXPECT_EQ(huge.rfind(drawn, 0), 0u);

  // Editing starts from what the field holds.
  f.click(20);
  f.key(NamedKey::End);
  EXPECT_EQ(f.caret().head, kept.size());
  const std::string at_end = f.drawn_text();
  EXPECT_LE(at_end.size(), 3 * 184 / 7 + 4u);
  ASSERT_GE(at_end.size(), 3u);
  EXPECT_EQ(kept.compare(kept.size() - at_end.size(), at_end.size(), at_end), 0) << at_end;
  f.key(NamedKey::Backspace);  // the "…"
  const std::string full = std::string(first_characters(huge, kMaxLaidOutCharacters));
  EXPECT_EQ(f.value(), full);
  // Full, a typed character is left out and nothing is published.
  f.messages.clear();
  EXPECT_EQ(f.type("z"), EventStatus::Captured);
  EXPECT_EQ(f.value(), "<none>");
  f.key(NamedKey::Backspace);
  f.type(kEmoji);
  EXPECT_EQ(f.value(), full.substr(0, full.size() - 3) + kEmoji);

  // A megabyte pasted over everything keeps as many of its first characters as the field holds.
  f.board.write(huge);
  f.control('a');
  f.text.longest_text = f.text.bytes_handed = 0;
  f.control('v');
  EXPECT_EQ(f.value(), full);
  EXPECT_EQ(f.caret().head, full.size());
  f.build(f.value());  // the view hands the value back
  EXPECT_LE(f.text.longest_text, full.size());
  EXPECT_LE(f.text.bytes_handed, 4 * full.size());
  // Pasted into a field with room, only what fits goes in.
  f.build("ab");
  f.now += std::chrono::seconds(5);  // a click of its own, not the third of a run
  f.click(8 + 7);
  f.board.write(std::string(kMaxLaidOutCharacters, 'x'));
  f.control('v');
  EXPECT_EQ(f.value(), "a" + std::string(kMaxLaidOutCharacters - 2, 'x') + "b");

  // A field told a smaller bound stops there.
  f.build(kHan, true, 200, 4);
  f.now += std::chrono::seconds(5);
  f.click(100);
  f.key(NamedKey::End);
  f.board.write("abcdef");
  f.control('v');
  EXPECT_EQ(f.value(), kHan + "abc");
}

}  // namespace
}  // namespace quellmark::toolkit
