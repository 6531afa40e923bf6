/*
 * Checks how a state tree is carried from one build of the elements to the next, and how messages
 * pass through a mapped element and merged shells. Most tests plant distinct non-zero values in
 * the probes' states, diff the tree against new elements and see which values survive; 0 marks a
 * fresh state. Plain columns match children by position and keyed columns by key, and in both a
 * child keeps its state only if its tag still matches.
 */
#include <gtest/gtest.h>

#include "support/toolkit/harness.h"
#include "toolkit/widgets.h"

namespace quellmark::toolkit {
namespace {

using testing::OtherLeaf;
using testing::Probe;
using testing::ProbeState;

Element probe() { return Probe::fixed(10, 10); }

// Use this only where the child is known to hold a ProbeState; tests that expect another tag ask
// with get_if and look for null.
int value_at(Tree& tree, std::size_t i) { return tree.children[i].state.get<ProbeState>().value; }

TEST(ToolkitTree, StateSurvivesRebuildAtSamePositionAndResetsWhenTagChanges) {
  Element first = Column(elements(probe(), probe()));
  Tree tree(first);
  tree.children[0].state.get<ProbeState>().value = 7;
  tree.children[1].state.get<ProbeState>().value = 8;

  tree.diff(Column(elements(probe(), probe())));
  EXPECT_EQ(value_at(tree, 0), 7);
  EXPECT_EQ(value_at(tree, 1), 8);

  // Another widget at position 0: rebuilt; position 1 unaffected.
  tree.diff(Column(elements(OtherLeaf(), probe())));
  EXPECT_EQ(tree.children[0].state.get_if<ProbeState>(), nullptr);
  EXPECT_EQ(value_at(tree, 1), 8);

  // Back again: the old state is gone for good.
  tree.diff(Column(elements(probe(), probe())));
  EXPECT_EQ(value_at(tree, 0), 0);
}

TEST(ToolkitTree, ChildrenAddedAndRemovedAtTheEnd) {
  Tree tree{Element(Column(elements(probe(), probe(), probe())))};
  for (int i = 0; i < 3; ++i)
    tree.children[i].state.get<ProbeState>().value = i + 1;
  tree.diff(Column(elements(probe())));
  ASSERT_EQ(tree.children.size(), 1u);
  EXPECT_EQ(value_at(tree, 0), 1);
  // Position 1 held 2 before the shrink. It comes back as 0, so a dropped child's state is not
  // kept for a later one.
  tree.diff(Column(elements(probe(), probe())));
  ASSERT_EQ(tree.children.size(), 2u);
  EXPECT_EQ(value_at(tree, 0), 1);
  EXPECT_EQ(value_at(tree, 1), 0);
}

TEST(ToolkitTree, ContainerOfAnotherWidgetTypeRebuildsItsSubtree) {
  Tree tree{Element(Column(elements(Container(probe()))))};
  // A container is stateless, a row is stateless too: same tag, so the child diff decides.
  tree.children[0].children[0].state.get<ProbeState>().value = 3;
  tree.diff(Column(elements(Row(elements(probe())))));
  EXPECT_EQ(tree.children[0].children[0].state.get<ProbeState>().value, 3);
  // Only now does the leaf's own tag change, and with it the probe's state goes.
  tree.diff(Column(elements(Row(elements(OtherLeaf())))));
  EXPECT_EQ(tree.children[0].children[0].state.get_if<ProbeState>(), nullptr);
}

// Rows keep the order of the keys given, and repeated keys are passed on as they are, which the
// duplicate test needs.
KeyedColumn keyed(std::initializer_list<std::uint64_t> keys) {
  KeyedColumn column;
  for (auto k : keys)
    column.add(k, probe());
  return column;
}

std::vector<int> values(Tree& tree) {
  std::vector<int> v;
  for (auto& c : tree.children)
    v.push_back(c.state.get<ProbeState>().value);
  return v;
}

TEST(ToolkitTree, KeyedRowsCarryStateAcrossReordering) {
  Tree tree{Element(keyed({1, 2, 3}))};
  for (int i = 0; i < 3; ++i)
    tree.children[i].state.get<ProbeState>().value = (i + 1) * 10;

  tree.diff(keyed({3, 1, 2}));
  // Key 3 held 30 and brings it to the front. Matching by position would have left 10, 20, 30.
  EXPECT_EQ(values(tree), (std::vector<int>{30, 10, 20}));

  // A removed key loses its state, a new key starts fresh, survivors keep theirs.
  tree.diff(keyed({4, 2}));
  EXPECT_EQ(values(tree), (std::vector<int>{0, 20}));
  tree.diff(keyed({2, 1}));
  // Key 1 held 10 earlier but was absent from the previous diff, so it returns as a new row with
  // 0.
  EXPECT_EQ(values(tree), (std::vector<int>{20, 0}));
}

TEST(ToolkitTree, DuplicateKeysNeitherCrashNorMixStates) {
  Tree tree{Element(keyed({5, 6, 5}))};
  tree.children[0].state.get<ProbeState>().value = 1;
  tree.children[1].state.get<ProbeState>().value = 2;
  tree.children[2].state.get<ProbeState>().value = 3;

  // Each old row of key 5 is taken once, in order; a third 5 starts fresh.
  tree.diff(keyed({5, 5, 5, 6}));
  // The old rows were 5:1, 6:2, 5:3. The first two 5s take 1 and 3, the third finds none left and
  // gets 0, and 6 keeps its 2 at its new position.
  EXPECT_EQ(values(tree), (std::vector<int>{1, 3, 0, 2}));

  tree.diff(keyed({6}));
  EXPECT_EQ(values(tree), (std::vector<int>{2}));
  tree.diff(keyed({}));
  EXPECT_TRUE(tree.children.empty());
}

TEST(ToolkitTree, KeyedRowOfAnotherTagAtTheSameKeyIsRebuilt) {
  Tree tree{Element(keyed({1}))};
  tree.children[0].state.get<ProbeState>().value = 9;
  // A matching key alone is not enough: the row's tag is compared too, so the leaf does not
  // inherit the probe's state.
  tree.diff(KeyedColumn().push(1, OtherLeaf()));
  EXPECT_EQ(tree.children[0].state.get_if<ProbeState>(), nullptr);
}

// Page and application messages are separate types, so the type of the published message shows
// whether the mapping ran.
struct PageMessage {
  int n;
};
struct AppMessage {
  std::string from_page;
};

TEST(ToolkitTree, MappedElementKeepsTheContentsTreeAndMapsItsMessages) {
  Element page = Probe::fixed(10, 10).on_press(PageMessage{4});
  Element mapped = std::move(page).map<PageMessage>(
      [](PageMessage m) { return AppMessage{"page " + std::to_string(m.n)}; });
  Tree tree(mapped);
  // The probe's state sits at the root of the tree, so mapping adds no level of its own and
  // wrapping an element does not shift its state.
  ASSERT_NE(tree.state.get_if<ProbeState>(), nullptr);

  testing::FixedTextMeasurer text;
  // Layout has to run first, because both updates below read their geometry from this node.
  Node node = mapped.widget().layout(tree, text, Limits::none());
  std::vector<AnyMessage> out;
  Shell shell(out, Instant{});
  mapped.widget().update(tree, CursorMoved{{1, 1}}, Layout(node), Cursor::available({1, 1}), shell,
                         node.bounds);
  mapped.widget().update(tree, ButtonPressed{MouseButton::Left}, Layout(node),
                         Cursor::available({1, 1}), shell, node.bounds);
  // The single message comes from the press at (1, 1), inside the 10 by 10 probe; the move
  // publishes nothing.
  ASSERT_EQ(out.size(), 1u);
  ASSERT_TRUE(out[0].is<AppMessage>());
  EXPECT_EQ(out[0].get<AppMessage>()->from_page, "page 4");
}

TEST(ToolkitTree, ShellMergeKeepsOrderAndTheSoonerRedraw) {
  std::vector<AnyMessage> outer_messages, inner_messages;
  Instant t0{};
  Shell outer(outer_messages, t0);
  outer.publish(1);
  outer.request_redraw_at(t0 + std::chrono::seconds(5));
  // The inner shell writes to a list of its own, so its messages reach the outer one only through
  // the mapping in merge.
  Shell inner(inner_messages, t0);
  inner.publish(2);
  inner.publish(3);
  inner.request_redraw_at(t0 + std::chrono::seconds(2));
  inner.invalidate_layout();
  outer.merge(inner, [](AnyMessage m) { return AnyMessage(m.take<int>() * 10); });
  ASSERT_EQ(outer_messages.size(), 3u);
  EXPECT_EQ(*outer_messages[0].get<int>(), 1);
  EXPECT_EQ(*outer_messages[1].get<int>(), 20);
  EXPECT_EQ(*outer_messages[2].get<int>(), 30);
  // The outer shell asked for 5 s and the inner for 2 s, so the merge keeps 2 s.
  EXPECT_EQ(outer.redraw_request(), RedrawRequest::at(t0 + std::chrono::seconds(2)));
  EXPECT_TRUE(outer.is_layout_invalid());
  // Neither shell captured the event, so merging must not report a capture.
  EXPECT_FALSE(outer.is_event_captured());

  outer.request_redraw();
  outer.request_redraw_at(t0);
  // A next-frame request outranks a timed one, even one made later for t0, the shell's own current
  // time.
  EXPECT_TRUE(outer.redraw_request().is_next_frame());
}

}  // namespace
}  // namespace quellmark::toolkit
