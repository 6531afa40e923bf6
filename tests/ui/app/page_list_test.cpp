// The shell's list of pages: a page without its whole face, listed against another page's
// state, or with messages that reach nothing, does not build; every page is listed, once.

#include <gtest/gtest.h>

#include "ui/app/page_list.h"

namespace quellmark {
namespace {

// A face that forgets how its drafts go.
struct FaceWithoutDrop : WritesOnlySettings<MemoryTrimPageState> {
  bool editor_open(const State&) const { return false; }
  std::optional<SaveBlock> save_blocker(const State&) const { return std::nullopt; }
};
// One that forgets what it writes itself.
struct FaceWithoutWrites {
  using State = MemoryTrimPageState;
  bool editor_open(const State&) const { return false; }
  std::optional<SaveBlock> save_blocker(const State&) const { return std::nullopt; }
  void drop_drafts(State&) const {}
};
// One that builds no content.
struct FaceWithoutView : NothingToDrop<MemoryTrimPageState> {
  using Message = MemoryTrimMessage;
};
// One whose messages the application does not carry.
struct UncarriedFace : NothingToDrop<MemoryTrimPageState> {
  using Message = MemoryTrimMessage;
  toolkit::Element view(const State&, const PageViewInputs&) const;
};
static_assert(!PageFace<FaceWithoutDrop>);
static_assert(!PageFace<FaceWithoutWrites>);
static_assert(!PageFace<FaceWithoutView>);
static_assert(PageFace<UncarriedFace>);
static_assert(PageFace<MemoryTrimFace> && PageFace<PowerRulesFace>);

using MemoryTrimSlot = PageSlot<&AppState::memory_trim_page, MemoryTrimFace{}, Page::MemoryTrim>;
// The Timer Resolution face asked about the Memory Trim page's state.
using CrossedSlot = PageSlot<&AppState::memory_trim_page, TimerResolutionFace{}, Page::MemoryTrim>;
static_assert(FacedPageSlot<MemoryTrimSlot>);
static_assert(!FacedPageSlot<CrossedSlot>);
static_assert(!every_page_faced<std::tuple<MemoryTrimSlot, CrossedSlot>>);
using UncarriedSlot = PageSlot<&AppState::memory_trim_page, UncarriedFace{}, Page::MemoryTrim>;
static_assert(FacedPageSlot<UncarriedSlot> && !CarriedPageSlot<UncarriedSlot>);
static_assert(!every_page_faced<std::tuple<MemoryTrimSlot, UncarriedSlot>>);

// How many of the list's slots show the page.
int slots_showing(Page page) {
  return std::apply([&](auto... slot) { return (int{decltype(slot)::shows(page)} + ...); },
                    ShellPages{});
}

// Each page's content comes from the one slot that shows it; the group pages' slot keeps an
// empty state.
TEST(ShellPages, EveryPageIsListedOnce) {
  for (Page page : all_pages()) {
    SCOPED_TRACE(static_cast<int>(page_id(page)));
    EXPECT_EQ(slots_showing(page), 1);
  }
}

}  // namespace
}  // namespace quellmark
