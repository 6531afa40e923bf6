// A text field in the real window: the input method's windows follow its caret, committed
// composition text lands in it, and the system clipboard serves its paste.

#include <windows.h>

#include <imm.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/windows/dynamic_function.h"
#include "platform/windows/window_host.h"
#include "toolkit/controls.h"
#include "toolkit/text_input.h"
#include "toolkit/widgets.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using platform::windows::resolve_function;
using platform::windows::WindowHost;
using platform::windows::WindowOptions;

// Carries the field's whole text after an edit, not just the change, so the update step can simply
// assign it over the old value.
struct Edited {
  std::string value;
};
struct State {
  std::string value;
};
using Program = toolkit::Program<State, Edited>;

// Space around the field, in units before display scaling. Mouse points are built from it and then
// multiplied by the host's scale: at 1.5, the click at (20 + 30, 20 + 10) lands on client pixel
// (75, 45).
constexpr float kPad = 20;

// The view draws the field from the state, and each input event comes back as a message that
// rewrites the state. Reading the state therefore shows what the field really delivered.
std::unique_ptr<Program> field_program() {
  return std::make_unique<Program>(
      [] {
        return std::pair{State{}, toolkit::Task::none()};
      },
      [](State& s, Edited e) {
        s.value = e.value;
        return toolkit::Task::none();
      },
      [](const State& s) -> toolkit::Element {
        return toolkit::Container(toolkit::TextInput("", s.value)
                                      .width(toolkit::Length::fixed(300))
                                      .on_input([](std::string v) { return Edited{std::move(v)}; }))
            .padding(toolkit::Padding::all(kPad));
      },
      nullptr);
}

class WindowTextInput : public ::testing::Test {
 protected:
  // Leaves the window open with the field focused, which the tests rely on. Posted clicks only sit
  // in the queue until run_until gets them handled, so each batch of posts is followed by a run.
  void SetUp() override {
    WindowOptions options;
    options.size = {400, 200};
    options.min_size = {200, 100};
    // Shown: a window that shows nothing holds no view to type into.
    auto opened = WindowHost::open(field_program(), options);
    // A fatal failure here makes GoogleTest skip the test body, so the tests can use the host
    // without a null check.
    ASSERT_TRUE(opened) << opened.error().message;
    host = std::move(opened).value();
    host->run_until(nullptr, 100ms);
    // Focus the field with a click inside it.
    const float s = host->scale();
    LPARAM at = MAKELPARAM(static_cast<int>((kPad + 30) * s), static_cast<int>((kPad + 10) * s));
    PostMessageW(host->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(host->hwnd(), WM_LBUTTONUP, 0, at);
    host->run_until(nullptr, 100ms);
  }
  // The downcast holds because SetUp opens the host with field_program and nothing else.
  const State& state() { return static_cast<Program&>(host->runtime().application()).state(); }
  // Posts one character message per UTF-16 unit, with no key-down before it, then runs the window
  // so the state is up to date on return.
  void type(const wchar_t* text) {
    for (const wchar_t* c = text; *c; ++c)
      PostMessageW(host->hwnd(), WM_CHAR, *c, 0);
    host->run_until(nullptr, 100ms);
  }
  std::unique_ptr<WindowHost> host;
};

TEST_F(WindowTextInput, InputMethodWindowsFollowTheCaret) {
  using GetContext = HIMC WINAPI(HWND);
  using ReleaseContext = BOOL WINAPI(HWND, HIMC);
  using GetCandidate = BOOL WINAPI(HIMC, DWORD, LPCANDIDATEFORM);
  auto get = resolve_function<GetContext>(L"imm32.dll", "ImmGetContext");
  auto release = resolve_function<ReleaseContext>(L"imm32.dll", "ImmReleaseContext");
  auto candidate = resolve_function<GetCandidate>(L"imm32.dll", "ImmGetCandidateWindow");
  ASSERT_TRUE(get && release && candidate);

  type(L"abc");
  ASSERT_EQ(state().value, "abc");
  // Sent messages are handled before SendMessageW returns, so the candidate position is read while
  // the composition is still open. Ending it afterwards lets the next typing start without one.
  // The result is -1 if there is no context or the query fails.
  auto caret_x = [&] {
    SendMessageW(host->hwnd(), WM_IME_STARTCOMPOSITION, 0, 0);
    HIMC context = get(host->hwnd());
    CANDIDATEFORM form{};
    BOOL ok = context != nullptr && candidate(context, 0, &form);
    if (context != nullptr) release(host->hwnd(), context);
    SendMessageW(host->hwnd(), WM_IME_ENDCOMPOSITION, 0, 0);
    return ok ? form.ptCurrentPos.x : -1L;
  };
  const LONG after_three = caret_x();
  // Inside the field's text area, right of its start.
  EXPECT_GT(after_three, static_cast<LONG>((kPad + 8) * host->scale()));
  type(L"defgh");
  const LONG after_eight = caret_x();
  // Positions are compared only with each other, so the test depends on no font's character
  // widths.
  EXPECT_GT(after_eight, after_three);
  PostMessageW(host->hwnd(), WM_KEYDOWN, VK_HOME, 0);
  host->run_until(nullptr, 100ms);
  EXPECT_LT(caret_x(), after_three);
}

TEST_F(WindowTextInput, InputMethodIsOnOnlyWhileTheFieldHasTheFocus) {
  using GetContext = HIMC WINAPI(HWND);
  using ReleaseContext = BOOL WINAPI(HWND, HIMC);
  auto get = resolve_function<GetContext>(L"imm32.dll", "ImmGetContext");
  auto release = resolve_function<ReleaseContext>(L"imm32.dll", "ImmReleaseContext");
  ASSERT_TRUE(get && release);
  // ImmGetContext returns null for a window with no input context associated, so null here means
  // the input method is off. Only a context that was obtained is released.
  auto has_context = [&] {
    HIMC c = get(host->hwnd());
    if (c != nullptr) release(host->hwnd(), c);
    return c != nullptr;
  };
  EXPECT_TRUE(has_context());
  // A click beside the field takes its focus: keys now belong to the page.
  const float s = host->scale();
  // At x = 5 the point is left of the field, which starts after 20 units of padding.
  LPARAM beside = MAKELPARAM(static_cast<int>(5 * s), static_cast<int>(150 * s));
  PostMessageW(host->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, beside);
  PostMessageW(host->hwnd(), WM_LBUTTONUP, 0, beside);
  host->run_until(nullptr, 100ms);
  EXPECT_FALSE(has_context());
  // Clicking back checks that the context is restored, not merely removed once.
  LPARAM inside = MAKELPARAM(static_cast<int>((kPad + 30) * s), static_cast<int>((kPad + 10) * s));
  PostMessageW(host->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, inside);
  PostMessageW(host->hwnd(), WM_LBUTTONUP, 0, inside);
  host->run_until(nullptr, 100ms);
  EXPECT_TRUE(has_context());
}

TEST_F(WindowTextInput, CommittedCompositionLandsOnce) {
  using GetContext = HIMC WINAPI(HWND);
  using ReleaseContext = BOOL WINAPI(HWND, HIMC);
  using SetString = BOOL WINAPI(HIMC, DWORD, LPVOID, DWORD, LPVOID, DWORD);
  using Notify = BOOL WINAPI(HIMC, DWORD, DWORD, DWORD);
  using SetOpen = BOOL WINAPI(HIMC, BOOL);
  auto get = resolve_function<GetContext>(L"imm32.dll", "ImmGetContext");
  auto release = resolve_function<ReleaseContext>(L"imm32.dll", "ImmReleaseContext");
  auto set_string = resolve_function<SetString>(L"imm32.dll", "ImmSetCompositionStringW");
  auto notify = resolve_function<Notify>(L"imm32.dll", "ImmNotifyIME");
  auto set_open = resolve_function<SetOpen>(L"imm32.dll", "ImmSetOpenStatus");
  ASSERT_TRUE(get && release && set_string && notify && set_open);
  HIMC context = get(host->hwnd());
  ASSERT_NE(context, nullptr);
  set_open(context, TRUE);
  std::wstring composing = L"\u4E2D\u6587";
  // The length is in bytes, not characters: two UTF-16 units make 4.
  set_string(context, SCS_SETSTR, composing.data(),
             static_cast<DWORD>(composing.size() * sizeof(wchar_t)), nullptr, 0);
  // Completing the composition turns the composing text into result text, as when a user accepts
  // it.
  notify(context, NI_COMPOSITIONSTR, CPS_COMPLETE, 0);
  release(host->hwnd(), context);
  host->run_until(nullptr, 150ms);
  // Delivered once: not again through the characters the system would send after it.
  EXPECT_EQ(state().value, "\xE4\xB8\xAD\xE6\x96\x87");
}

TEST_F(WindowTextInput, SystemClipboardPastesTraditionalChinese) {
  // The last character lies outside the basic plane and takes a surrogate pair, so the string has
  // 4 units. With its terminator the block is 5 units, or 10 bytes.
  const std::wstring chinese = L"\u8A2D\u5B9A\U0001F600";
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // The clipboard requires movable memory, and CF_UNICODETEXT ends at a null, hence the extra
  // unit.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (chinese.size() + 1) * sizeof(wchar_t));
  std::wmemcpy(static_cast<wchar_t*>(GlobalLock(block)), chinese.c_str(), chinese.size() + 1);
  GlobalUnlock(block);
  // Once this succeeds the system owns the block, so it is not freed here.
  SetClipboardData(CF_UNICODETEXT, block);
  // Must come before the paste, since the clipboard cannot be opened by another window while it is
  // held open.
  CloseClipboard();
  // Existing text shows that the paste is inserted at the caret instead of replacing the value.
  type(L"x");
  // Ctrl+V. Sent, not posted: a posted key would pass TranslateMessage, which types from the
  // real keyboard's state, where Ctrl is up.
  auto keyboard = [&](UINT message, WPARAM key) { SendMessageW(host->hwnd(), message, key, 0); };
  keyboard(WM_KEYDOWN, VK_CONTROL);
  keyboard(WM_KEYDOWN, 'V');
  keyboard(WM_KEYUP, 'V');
  keyboard(WM_KEYUP, VK_CONTROL);
  host->run_until(nullptr, 150ms);
  EXPECT_EQ(state().value, "x\xE8\xA8\xAD\xE5\xAE\x9A\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace quellmark

namespace quellmark {
namespace {

// Has no fields: its arrival alone asks for the switch.
struct SwitchLanguage {};
struct Language {
  std::string locale = "en-us";
};
using LanguageProgram = toolkit::Program<Language, SwitchLanguage>;

// The view ignores the language and always draws the same text, so only the locale callback can
// account for the change.
TEST(WindowTextLocale, FollowsTheInterfaceLanguage) {
  auto program = std::make_unique<LanguageProgram>(
      [] {
        return std::pair{Language{"zh-TW"}, toolkit::Task::none()};
      },
      [](Language& l, SwitchLanguage) {
        l.locale = "en-us";
        return toolkit::Task::none();
      },
      [](const Language&) -> toolkit::Element { return toolkit::Text("\u8A2D\u5B9A"); }, nullptr);
  // Has to be set before the program is moved into open, which leaves this pointer null.
  program->with_text_locale([](const Language& l) { return l.locale; });
  // Shown: a window that shows nothing holds no text engine to follow the language.
  auto opened = WindowHost::open(std::move(program), WindowOptions{});
  ASSERT_TRUE(opened) << opened.error().message;
  auto host = std::move(opened).value();
  // The program starts with "zh-TW", so this also pins down that the host reports the name in
  // lower case.
  EXPECT_EQ(host->text_locale(), "zh-tw");  // from the first layout on
  // Changes the state directly, without any window input.
  host->runtime().application().update(toolkit::AnyMessage(SwitchLanguage{}));
  host->run_until(nullptr, std::chrono::milliseconds(50));
  PostMessageW(host->hwnd(), WindowHost::kWakeMessage, 0, 0);  // the host looks again
  host->run_until(nullptr, std::chrono::milliseconds(50));
  EXPECT_EQ(host->text_locale(), "en-us");
}

}  // namespace
}  // namespace quellmark
