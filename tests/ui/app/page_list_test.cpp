// The shell's list of pages: a page without its whole face, or listed against another page's
// state, does not build; every page that keeps a state is listed, once.

#include <gtest/gtest.h>

#include <set>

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
static_assert(!PageFace<FaceWithoutDrop>);
static_assert(!PageFace<FaceWithoutWrites>);
static_assert(PageFace<MemoryTrimFace> && PageFace<PowerRulesFace>);

using MemoryTrimSlot = PageSlot<&AppState::memory_trim_page, MemoryTrimFace{}, Page::MemoryTrim>;
// The Timer Resolution face asked about the Memory Trim page's state.
using CrossedSlot =
    PageSlot<&AppState::memory_trim_page, TimerResolutionFace{}, Page::MemoryTrim>;
static_assert(FacedPageSlot<MemoryTrimSlot>);
static_assert(!FacedPageSlot<CrossedSlot>);
static_assert(!every_page_faced<std::tuple<MemoryTrimSlot, CrossedSlot>>);

// How many of the list's slots show the page.
int slots_showing(Page page) {
  return std::apply([&](auto... slot) { return (int{decltype(slot)::shows(page)} + ...); },
                    ShellPages{});
}

TEST(ShellPages, EveryPageThatKeepsAStateIsListedOnce) {
  // The group pages show cards over the settings and keep nothing of their own.
  const std::set<Page> stateless = {Page::PowerPlanControl, Page::QuellmarkFeatures,
                                    Page::CpuControl,       Page::PriorityControl,
                                    Page::Settings,         Page::Advanced};
  for (Page page : all_pages()) {
    SCOPED_TRACE(static_cast<int>(page_id(page)));
    EXPECT_EQ(slots_showing(page), stateless.count(page) == 1 ? 0 : 1);
  }
}

}  // namespace
}  // namespace quellmark
