// The real application in a window of this test's own on the virtual display, driven by
// xdotool as a user would and read back from the widget tree: the sidebar search filters the
// sections, its clear button empties it, and the toggle collapses and expands the sidebar.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "platform/windows/window_host.h"
#include "support/toolkit/regions.h"
#include "toolkit/user_interface.h"
#include "ui/shell/frame.h"
#include "ui/strings/strings.h"
#include "ui/ui_fixture.h"
#include "windows/support/unix_program.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
namespace pw = platform::windows;

class FrameWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::xdotool_available()) GTEST_SKIP() << "no xdotool or no X display";
    set_current_locale("en");
    pw::WindowOptions options;
    options.title = "Quellmark frame";
    options.size = {1280, 800};
    auto opened = pw::WindowHost::open(ui.build_application(testing::quiet_ui_options()), options);
    ASSERT_TRUE(opened) << opened.error().message;
    host = std::move(opened).value();
    SetWindowPos(host->hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
    host->run_until(nullptr, 300ms);
  }

  std::map<std::string, toolkit::Rectangle> regions() {
    testing::Regions found;
    if (auto* view = host->runtime().user_interface()) view->operate(found);
    return found.found;
  }
  std::set<Page> visible_entries() {
    const auto found = regions();
    std::set<Page> pages;
    for (Page page : all_pages())
      if (found.count(nav_entry_id(page))) pages.insert(page);
    return pages;
  }
  std::string dump() {
    std::string text = "\nregions:";
    for (const auto& [id, r] : regions())
      text += " " + id + "@" + std::to_string(int(r.x)) + "," + std::to_string(int(r.y)) + "/" +
              std::to_string(int(r.width));
    RECT client{};
    GetClientRect(host->hwnd(), &client);
    text += "\nsearch '" + testing::UiFixture::state_of(host->runtime().application()).page_search +
            "'";
    text += "\nclient " + std::to_string(client.right) + "x" + std::to_string(client.bottom) +
            " scale " + std::to_string(host->scale());
    return text;
  }
  static std::string describe(const std::set<Page>& pages) {
    std::string text = std::to_string(pages.size()) + " entries visible:";
    for (Page page : pages)
      text += " " + std::string(page_label_key(page));
    return text;
  }
  POINT screen(float x, float y) {
    const float scale = host->scale();
    POINT p{static_cast<LONG>(x * scale), static_cast<LONG>(y * scale)};
    ClientToScreen(host->hwnd(), &p);
    return p;
  }
  // Starts xdotool and keeps the window's messages flowing until `done` holds.
  bool drive(const std::wstring& arguments, const std::function<bool()>& done, int attempts = 3) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
      if (!testing::start_unix_program(std::wstring(testing::kXdotool) + L" " + arguments))
        return false;
      if (host->run_until(done, 4s)) return true;
    }
    return false;
  }
  std::wstring click_at(float x, float y) {
    const POINT p = screen(x, y);
    return L"mousemove " + std::to_wstring(p.x) + L" " + std::to_wstring(p.y) + L" click 1";
  }

  testing::UiFixture ui;
  std::unique_ptr<pw::WindowHost> host;
};

TEST_F(FrameWindow, SearchClearAndCollapseThroughTheRealWindow) {
  const std::set<Page> everything = visible_entries();
  ASSERT_TRUE(everything.count(Page::PriorityControl));
  ASSERT_TRUE(everything.count(Page::CpuControl));
  const std::set<Page> priority{Page::PriorityControl, Page::ProcessPriority,
                                Page::ThreadPriority,  Page::DynamicPriorityBoost,
                                Page::IoPriority,      Page::GpuPriority,
                                Page::MemoryPriority};

  const auto search = regions().at(kSidebarSearchId);
  const toolkit::Point field = search.center();
  // Only the priority group's keywords hold "ifeo"; typing twice would search for "ifeoifeo":
  // one attempt, given time.
  ASSERT_TRUE(drive(
      click_at(field.x, field.y) + L" sleep 0.5 type --delay 80 ifeo",
      [&] { return visible_entries() == priority; }, 1))
      << describe(visible_entries()) << dump();

  const auto clear = regions().at(kSidebarClearId);
  // The cross sits at the field's right end, 5 px in, 24 px wide.
  ASSERT_TRUE(drive(click_at(clear.right() - 5 - 12, clear.center().y),
                    [&] { return visible_entries() == everything; }));
  EXPECT_FALSE(regions().count(kSidebarClearId));

  const auto toggle = regions().at(kSidebarToggleId);
  ASSERT_TRUE(drive(click_at(toggle.x + 20, toggle.center().y),
                    [&] { return regions().at(kSidebarId).width == kCollapsedColumn; }));
  const auto strip = regions().at(kSidebarToggleId);
  ASSERT_TRUE(drive(click_at(strip.center().x, strip.center().y),
                    [&] { return regions().at(kSidebarId).width == frame_sizes(1280).sidebar; }));
}

}  // namespace
}  // namespace quellmark
