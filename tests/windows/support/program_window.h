#pragma once

// quellmark.exe as a user meets it: its main window, where its controls are on the screen, and
// the exit through the prompt that closing the window brings up, Exit clicked on the virtual
// display.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/paths.h"
#include "platform/windows/dwrite_text.h"
#include "platform/windows/frame_canvas.h"
#include "platform/windows/handle.h"
#include "platform/windows/offscreen_png.h"
#include "settings/settings_file.h"
#include "support/temp_dir.h"
#include "support/toolkit/harness.h"
#include "toolkit/operation.h"
#include "toolkit/user_interface.h"
#include "ui/app/app.h"
#include "ui/app/app_theme.h"
#include "ui/shell/frame.h"
#include "ui/shell/root_view.h"
#include "ui/strings/strings.h"
#include "ui/app/update_parts.h"
#include "ui/widgets/select_menu_overlay.h"
#include "windows/support/gallery_runs.h"
#include "windows/support/real_ui_services.h"

namespace quellmark::testing {

// A top-level window of the process with the class, if one is open now; shown or not when
// `visible_only` is false.
inline HWND window_of(DWORD pid, const wchar_t* window_class, bool visible_only) {
  struct Search {
    DWORD pid;
    const wchar_t* window_class;
    bool visible_only;
    HWND found = nullptr;
  } search{pid, window_class, visible_only};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t name[64] = L"";
        GetClassNameW(window, name, 64);
        if (owner == s->pid && std::wstring(name) == s->window_class &&
            (!s->visible_only || IsWindowVisible(window))) {
          s->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A visible top-level window of the process with the class, if one is open now.
inline HWND visible_window_of(DWORD pid, const wchar_t* window_class) {
  return window_of(pid, window_class, true);
}

// The program's visible main window, waiting for it up to `timeout`.
inline HWND find_program_window(DWORD pid,
                                std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (HWND found = visible_window_of(pid, L"QuellmarkMainWindow")) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return nullptr;
}

inline float window_scale(HWND window) {
  return static_cast<float>(GetDpiForWindow(window)) / 96.0f;
}

// --- Where a control is
//
// The program's real root view, laid out again here in the test process from what the window was
// started with and what the user has done since, so that a control is found by its container id
// where the program draws it. The point is right only while the description matches the window:
// the settings file it read at start, the page it shows, and what else the user changed that
// shapes the layout (an open dialog, an edit that brings up the unsaved-changes bar, a typed
// draft). Text is measured with DirectWrite in the settings' language, as the program measures,
// and the window's own scale turns logical pixels into screen ones. Of what lives only in widget
// state, the page's scroll position at its end and one open drop-down are described; other
// scroll positions, hover and focus are not.

struct ShownWindow {
  // The "settings.toml" the program started from; none (or a missing file) for the defaults.
  std::filesystem::path settings_file;
  Page page = Page::Home;
  // The rest, done to the state the program would hold by then: `exit_pending` for the exit
  // prompt, `status` for the status dialog, an editor's open flag, a draft, a settings edit.
  std::function<void(AppState&)> then;
  // The page's own scrollable at the end of its content, as enough wheel turns leave it.
  bool page_scrolled_to_end = false;
  // Every scrollable inside the page with more content than room sideways (a wide table) at its
  // right end, as enough wheel turns over it leave it.
  bool tables_scrolled_to_end = false;
  // The container around a drop-down field whose menu the user has opened (pressed in the middle
  // of that container); empty for none.
  std::string open_select;
};

namespace detail {

inline bool encloses(const toolkit::Rectangle& outer, const toolkit::Rectangle& inner) {
  return inner.x >= outer.x - 0.5f && inner.y >= outer.y - 0.5f &&
         inner.right() <= outer.right() + 0.5f && inner.bottom() <= outer.bottom() + 0.5f;
}

// A scrollable inside the page whose content is wider than its room.
struct SidewaysScroll {
  toolkit::ScrollableState* state = nullptr;
  toolkit::Rectangle bounds, content;
};

// The containers that carry an id, the first scrollable inside the page content and the
// scrollables inside that one which have room to scroll sideways.
class WindowRegions final : public toolkit::CollectingOperation {
 public:
  void container(const toolkit::WidgetId* id, const toolkit::Rectangle& bounds) override {
    if (id != nullptr) found[id->name] = bounds;
  }
  void scrollable(toolkit::ScrollableState& state, const toolkit::WidgetId*,
                  const toolkit::Rectangle& bounds, const toolkit::Rectangle& content) override {
    if (page_scroll != nullptr) {
      if (content.width > bounds.width + 0.5f && encloses(page_scroll_content, bounds))
        sideways.push_back({&state, bounds, content});
      return;
    }
    const auto page = found.find("page_content");
    if (page == found.end()) return;
    if (encloses(page->second, bounds)) {
      page_scroll = &state;
      page_scroll_bounds = bounds;
      page_scroll_content = content;
    }
  }
  void finish() override {}
  std::map<std::string, toolkit::Rectangle> found;
  toolkit::ScrollableState* page_scroll = nullptr;
  toolkit::Rectangle page_scroll_bounds, page_scroll_content;
  std::vector<SidewaysScroll> sideways;
};

// The window as described, rebuilt here: its state, its view laid out at the window's logical
// size, and the text engine and locale it was built with (the locale stays current while this
// lives, since drawing reads the view built under it).
class ReplicaWindow {
 public:
  ReplicaWindow(const ShownWindow& shown, toolkit::Size size) : shown_(shown) {
    Settings settings = default_settings();
    if (!shown.settings_file.empty()) {
      // The program reads "settings.toml" from its folder.
      EXPECT_EQ(shown.settings_file.filename(), "settings.toml");
      auto loaded = load_settings_file(path_to_utf8(shown.settings_file.parent_path()));
      if (loaded) settings = std::move(*loaded);
    }
    // Wine cannot read Windows' appearance, so the program builds its theme without one.
    theme_ = build_app_theme(settings.general, std::nullopt);
    const bool chinese = settings.general.language == Language::ZhTw;
    auto text = platform::windows::DWriteText::create(chinese ? "zh-tw" : "en-us");
    if (!text) return;
    text_ = std::move(*text);
    measurer_.emplace(*text_);
    before_ = *current_locale();
    set_current_locale(locale_for(settings.general.language));

    state_.emplace(real_.services,
                   SettingsStore(std::move(settings), std::nullopt, nullptr, nullptr, {}));
    AppState& state = *state_;
    state.profile = state.settings.edited_profile();
    state.theme = theme_;
    show_page(state, shown.page);
    if (shown.then) shown.then(state);
    // What the program works out after every message.
    state.exit_prompt_unsaved = state.exit_pending && !state.exiting && has_unsaved_changes(state);
    refresh_unsaved_flag(state);
    refresh_page_caches(state);

    ui_.emplace(root_view(state), size, toolkit::Tree(), *measurer_);
    settle(*ui_);
    ui_->operate(regions_);
    if (shown.page_scrolled_to_end && regions_.page_scroll != nullptr) {
      regions_.page_scroll->scroll_to({0, std::numeric_limits<float>::infinity()});
      // The rows that come into view at the end are built only once drawn there.
      operate_again();
    }
    if (shown.tables_scrolled_to_end && !regions_.sideways.empty()) {
      for (const SidewaysScroll& table : regions_.sideways) {
        table.state->scroll_to(
            {std::numeric_limits<float>::infinity(), table.state->offset().y});
      }
      operate_again();
    }
    if (!shown.open_select.empty()) {
      const auto field = bounds(shown.open_select);
      EXPECT_TRUE(field) << "no " << shown.open_select << " to open";
      if (field) {
        const toolkit::Point middle = field->center();
        const toolkit::Event press[] = {toolkit::CursorMoved{middle},
                                        toolkit::ButtonPressed{toolkit::MouseButton::Left},
                                        toolkit::ButtonReleased{toolkit::MouseButton::Left},
                                        toolkit::CursorLeft{}};
        std::vector<toolkit::AnyMessage> published;
        ui_->update(press, toolkit::Cursor::available(middle), Instant{}, published);
        EXPECT_TRUE(published.empty()) << "opening " << shown.open_select << " published";
      }
    }
  }
  ~ReplicaWindow() {
    if (measurer_) set_current_locale(before_);
  }
  ReplicaWindow(const ReplicaWindow&) = delete;
  ReplicaWindow& operator=(const ReplicaWindow&) = delete;

  bool built() const { return ui_.has_value(); }

  // The bounds of the widget with container id `id`, scrolled as its page is; none when the view
  // does not show it or its page has scrolled it out of sight.
  std::optional<toolkit::Rectangle> bounds(std::string_view id) {
    if (!ui_) return std::nullopt;
    std::optional<toolkit::Rectangle> found;
    if (auto at = regions_.found.find(std::string(id)); at != regions_.found.end())
      found = at->second;
    // Inside a table scrolled sideways the widget moves with the table and shows only in its room.
    for (const SidewaysScroll& table : regions_.sideways) {
      if (!found || !encloses(table.content, *found)) continue;
      found = found->translated({-table.state->offset().x, 0});
      const toolkit::Point middle = found->center();
      if (middle.x < table.bounds.x || middle.x > table.bounds.right()) found.reset();
    }
    if (found && regions_.page_scroll != nullptr) {
      // Layout bounds ignore scrolling: the page's own widgets move by its offset and show only
      // inside its scrollable. Which widgets are the page's, the page alone laid out tells.
      // Laid out as tall as it likes, so that its scrollable shows, and builds, every row.
      const toolkit::Rectangle page_bounds = regions_.found.at("page_content");
      toolkit::UserInterface page(page_content_view(*state_), {page_bounds.width, kUnboundedHeight},
                                  toolkit::Tree(), *measurer_);
      settle(page);
      WindowRegions page_regions;
      page.operate(page_regions);
      if (page_regions.found.contains(std::string(id))) {
        const toolkit::Vector offset = regions_.page_scroll->offset();
        found = found->translated({-offset.x, -offset.y});
        if (!regions_.page_scroll_bounds.contains(found->center())) found.reset();
      }
    }
    return found;
  }

  // The window's content drawn offscreen at `scale`, with the pointer away from it.
  Result<platform::windows::PngImage> draw(float scale) {
    if (!ui_) return fail("the window could not be rebuilt");
    TempDir dir;
    const std::filesystem::path file = dir.path() / "drawn.png";
    platform::windows::OffscreenOptions options;
    options.background = theme_->palette.background;
    options.text = text_.get();
    options.on_cpu = true;  // as the window draws
    auto drawn = platform::windows::render_to_png(
        file, ui_->window(), scale,
        [&](toolkit::Renderer& renderer) {
          toolkit::ThemeScope scope(theme_);
          ui_->draw(renderer, toolkit::Cursor::unavailable());
        },
        options);
    if (!drawn) return err(drawn.error());
    return platform::windows::read_png(file);
  }

 private:
  static constexpr float kUnboundedHeight = 1e6f;

  void operate_again() {
    settle(*ui_);
    regions_ = WindowRegions();
    ui_->operate(regions_);
  }

  // Drawn once and thrown away: rows of a lazily built list exist, and can be found, only after
  // a draw has built them, as in the program.
  void settle(toolkit::UserInterface& ui) {
    toolkit::testing::RecordingRenderer discarded;
    toolkit::ThemeScope scope(theme_);
    ui.draw(discarded, toolkit::Cursor::unavailable());
  }

  ShownWindow shown_;
  std::shared_ptr<const toolkit::Theme> theme_;
  std::unique_ptr<platform::windows::DWriteText> text_;
  std::optional<toolkit::CachedTextMeasurer> measurer_;
  std::string before_;
  RealUiServices real_;
  std::optional<AppState> state_;
  std::optional<toolkit::UserInterface> ui_;
  WindowRegions regions_;
};

}  // namespace detail

// The bounds of the widget with container id `id` in a window of `size` logical pixels; none
// when the view does not show it or its page has scrolled it out of sight.
inline std::optional<toolkit::Rectangle> widget_bounds(const ShownWindow& shown,
                                                       toolkit::Size size, std::string_view id) {
  detail::ReplicaWindow replica(shown, size);
  return replica.bounds(id);
}

// The window's client area in logical pixels; none while it is minimised or gone.
inline std::optional<toolkit::Size> logical_client_size(HWND window) {
  RECT client{};
  if (!IsWindow(window) || IsIconic(window) || !GetClientRect(window, &client)) return std::nullopt;
  const float scale = window_scale(window);
  return toolkit::Size{client.right / scale, client.bottom / scale};
}

// A point of the window's client area, given in logical pixels, on the screen.
inline POINT on_screen(HWND window, toolkit::Point logical) {
  const float scale = window_scale(window);
  POINT point{static_cast<LONG>(logical.x * scale), static_cast<LONG>(logical.y * scale)};
  ClientToScreen(window, &point);
  return point;
}

// The widget's bounds in the program's `window`, in logical pixels.
inline std::optional<toolkit::Rectangle> widget_in_window(HWND window, const ShownWindow& shown,
                                                          std::string_view id) {
  const auto size = logical_client_size(window);
  if (!size) return std::nullopt;
  return widget_bounds(shown, *size, id);
}

// The screen point at the middle of that widget.
inline std::optional<POINT> widget_on_screen(HWND window, const ShownWindow& shown,
                                             std::string_view id) {
  const auto bounds = widget_in_window(window, shown, id);
  if (!bounds) return std::nullopt;
  return on_screen(window, bounds->center());
}

// Row `index` of the menu that opens from a drop-down field of `field` bounds with `count`
// options, in a window of `size`, laid out as the field's menu places itself; none when the menu
// cannot show all its rows at once (it then scrolls, which is not described).
inline std::optional<toolkit::Rectangle> select_menu_row(toolkit::Rectangle field,
                                                         std::size_t count, std::size_t index,
                                                         toolkit::Size size) {
  const ui::SelectMenuPlacement place = ui::select_menu_placement(field, count, size);
  const float full =
      static_cast<float>(count) * ui::kSelectRowPitch + 2 * ui::kSelectMenuPadding -
      ui::kSelectRowSpacing;
  if (index >= count || place.height + 0.5f < full) return std::nullopt;
  return toolkit::Rectangle{place.at.x + ui::kSelectMenuPadding,
                            place.at.y + ui::kSelectMenuPadding +
                                static_cast<float>(index) * ui::kSelectRowPitch,
                            field.width - 2 * ui::kSelectMenuPadding, ui::kSelectRowHeight};
}

// Where the exit prompt (nothing unsaved, the defaults' language) puts its Exit button.
inline std::optional<POINT> exit_button_on_screen(HWND window) {
  ShownWindow asking;
  asking.then = [](AppState& state) { state.exit_pending = true; };
  return widget_on_screen(window, asking, exit_prompt_button_id("tray.exit"));
}

// A left click at a screen point.
inline bool xdotool_click(POINT screen) {
  return xdotool("mousemove " + std::to_string(screen.x) + " " + std::to_string(screen.y) +
                 " click 1");
}

// An area of the screen as the X server shows it, top row first, BGRA, opaque.
inline std::optional<platform::windows::PngImage> screen_shot(const RECT& area) {
  auto canvas = platform::windows::FrameCanvas::create(area.right - area.left,
                                                       area.bottom - area.top);
  if (!canvas) return std::nullopt;
  HDC screen = GetDC(nullptr);
  const bool copied = BitBlt(canvas->dc(), 0, 0, canvas->width(), canvas->height(), screen,
                             area.left, area.top, SRCCOPY) != FALSE;
  ReleaseDC(nullptr, screen);
  if (!copied) return std::nullopt;
  GdiFlush();
  platform::windows::PngImage shot;
  shot.width = static_cast<std::uint32_t>(canvas->width());
  shot.height = static_cast<std::uint32_t>(canvas->height());
  shot.bgra.assign(canvas->pixels().begin(), canvas->pixels().end());
  for (std::size_t i = 3; i < shot.bgra.size(); i += 4) shot.bgra[i] = 255;
  return shot;
}

// The window's client area as the screen shows it.
inline std::optional<platform::windows::PngImage> client_shot(HWND window) {
  RECT client{};
  if (!IsWindow(window) || !GetClientRect(window, &client)) return std::nullopt;
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  return screen_shot(RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom});
}

// What the screen shows over the window's client area, as the mean of its colour channels (0 to
// 255); a dialog's backdrop darkens it by almost half. Negative when nothing could be read.
inline double client_brightness(HWND window) {
  const auto shot = client_shot(window);
  if (!shot || shot->bgra.empty()) return -1;
  double sum = 0;
  for (std::size_t i = 0; i + 3 < shot->bgra.size(); i += 4)
    sum += shot->bgra[i] + shot->bgra[i + 1] + shot->bgra[i + 2];
  return sum / (3.0 * static_cast<double>(shot->bgra.size() / 4));
}

// The first problem the start logged, which is what the status dialog shows (the English
// interface shows the log's own text); empty when none was logged within 20 s.
inline std::string startup_notice(const std::filesystem::path& log_file) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    const std::string log = read_file(log_file);
    const std::size_t at = log.find(" [ERROR] pid=");
    if (at != std::string::npos) {
      const std::size_t text = log.find(' ', at + 13) + 1;
      return log.substr(text, log.find('\n', text) - text);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

// --- What the window shows
//
// The screen over a widget set against the same widget as the described window draws it
// offscreen (the same view, theme, text engine and scale), for checking what the program shows
// rather than only where. Under Wine both draw through the same Direct2D and DirectWrite, so a
// matching screen differs in a few pixels at most; hover looks are not described, so the pointer
// must rest away from the widget.

struct ScreenComparison {
  int differing = 0;  // pixels where a colour channel is more than the tolerance apart
  int total = 0;
  // Both images, written beside the test program when a comparison fails, for a person to see.
  platform::windows::PngImage screen, drawn;
};

// A part of the described window: a widget by its container id, or a box in logical pixels.
struct WindowPart {
  WindowPart(std::string_view widget_id) : id(widget_id) {}
  WindowPart(const std::string& widget_id) : id(widget_id) {}
  WindowPart(const char* widget_id) : id(widget_id) {}
  WindowPart(std::string name, toolkit::Rectangle logical) : id(std::move(name)), box(logical) {}
  std::string id;
  std::optional<toolkit::Rectangle> box;
};

// Compares the device pixels of `part` on the screen and in the described window's own drawing.
inline Result<ScreenComparison> compare_with_screen(HWND window, const ShownWindow& shown,
                                                    const WindowPart& part, int tolerance = 24) {
  const auto size = logical_client_size(window);
  if (!size) return fail("the window is gone or minimised");
  detail::ReplicaWindow replica(shown, *size);
  const auto bounds = part.box ? part.box : replica.bounds(part.id);
  if (!bounds) return fail("the described window shows no " + part.id);
  const float scale = window_scale(window);
  auto drawn = replica.draw(scale);
  if (!drawn) return err(drawn.error());
  auto screen = client_shot(window);
  if (!screen) return fail("the screen could not be read");
  if (screen->width != drawn->width || screen->height != drawn->height)
    return fail("the window changed size");
  ScreenComparison c;
  const auto x0 = static_cast<std::uint32_t>(std::max(0.0f, bounds->x * scale));
  const auto y0 = static_cast<std::uint32_t>(std::max(0.0f, bounds->y * scale));
  const auto x1 = std::min(screen->width, static_cast<std::uint32_t>(bounds->right() * scale));
  const auto y1 = std::min(screen->height, static_cast<std::uint32_t>(bounds->bottom() * scale));
  for (std::uint32_t y = y0; y < y1; ++y) {
    for (std::uint32_t x = x0; x < x1; ++x) {
      const auto a = screen->at(x, y), b = drawn->at(x, y);
      ++c.total;
      if (std::abs(a.r - b.r) > tolerance || std::abs(a.g - b.g) > tolerance ||
          std::abs(a.b - b.b) > tolerance)
        ++c.differing;
    }
  }
  c.screen = std::move(*screen);
  c.drawn = std::move(*drawn);
  return c;
}

// The folder beside the test program where pictures are kept for a person to look at.
inline std::filesystem::path shots_folder() {
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  const std::filesystem::path shots =
      std::filesystem::path(std::wstring(self, length)).parent_path() / L"shots";
  std::error_code ec;
  std::filesystem::create_directories(shots, ec);
  return shots;
}

// Numbered in the order they fail, so a later failure over the same part keeps the earlier one.
inline std::string keep_for_a_person(const ScreenComparison& c, const std::string& part) {
  static int kept = 0;
  const std::string name = std::to_string(++kept) + "-" + part;
  const std::filesystem::path shots = shots_folder();
  const std::wstring base = std::wstring(name.begin(), name.end());
  (void)platform::windows::write_png(shots / (base + L"-screen.png"), c.screen);
  (void)platform::windows::write_png(shots / (base + L"-drawn.png"), c.drawn);
  return name;
}

// The widget looks on the screen as the described window draws it: at most `share` of its
// pixels differ. The screen is read again for up to `timeout` while the program catches up.
inline ::testing::AssertionResult looks_as_described(
    HWND window, const ShownWindow& shown, const WindowPart& part,
    std::chrono::milliseconds timeout = std::chrono::seconds(3), double share = 0.005) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto c = compare_with_screen(window, shown, part);
    if (!c) return ::testing::AssertionFailure() << part.id << ": " << c.error().message;
    if (c->differing <= c->total * share) return ::testing::AssertionSuccess();
    if (std::chrono::steady_clock::now() >= end) {
      const std::string kept = keep_for_a_person(*c, part.id);
      return ::testing::AssertionFailure()
             << part.id << ": " << c->differing << " of " << c->total
             << " pixels differ from the described window (shots/" << kept << "-*.png)";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

// The widget does not look as this other description draws it: more than `share` of its pixels
// differ. What keeps a match from passing for the wrong reason.
inline ::testing::AssertionResult looks_unlike(HWND window, const ShownWindow& other,
                                               const WindowPart& part, double share = 0.02) {
  auto c = compare_with_screen(window, other, part);
  if (!c) return ::testing::AssertionFailure() << part.id << ": " << c.error().message;
  if (c->differing > c->total * share) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << part.id << ": only " << c->differing << " of "
                                       << c->total << " pixels differ from the other description";
}

// Waits until the window's brightness satisfies `wanted`; the last reading.
inline double wait_for_brightness(HWND window, const std::function<bool(double)>& wanted,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  double now = client_brightness(window);
  while (!wanted(now) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    now = client_brightness(window);
  }
  return now;
}

// Closes the window, which asks, and clicks Exit; true once the process has ended.
inline bool exit_through_prompt(HWND window, HANDLE process,
                                std::chrono::seconds timeout = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (auto exit = exit_button_on_screen(window)) xdotool_click(*exit);
    if (WaitForSingleObject(process, 3000) == WAIT_OBJECT_0) return true;
  }
  return false;
}

}  // namespace quellmark::testing
