// The Win32 sides of the interface's seams, as Wine runs them: threads that carry their name and
// stack reservation, a refused thread's text, the HTTPS client failing against a closed local
// port within its time-outs, the effective power mode Wine lacks, and the small window, memory,
// time and file calls.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>

#include "platform/windows/dynamic_function.h"
#include "platform/windows/https_client.h"
#include "platform/windows/ui_services.h"
#include "platform/windows/wide.h"
#include "support/temp_dir.h"
#include "support/toolkit/run_task.h"
#include "toolkit/runtime.h"
#include "toolkit/widgets.h"
#include "ui/strings/strings.h"
#include "ui/tasks/ui_query.h"
#include "ui/tasks/update_check_job.h"

namespace quellmark {
namespace {

namespace pw = platform::windows;

// Looks the function up at run time, so the test still loads on a kernel32.dll without it. The
// three results stay apart in a failed comparison: the placeholder for a missing function, an
// empty string for a failed call or an unnamed thread, otherwise the name.
std::wstring thread_description(HANDLE thread) {
  using GetDescriptionFn = HRESULT WINAPI(HANDLE, PWSTR*);
  auto* get = pw::resolve_function<GetDescriptionFn>(L"kernel32.dll", "GetThreadDescription");
  if (get == nullptr) return L"<no GetThreadDescription>";
  PWSTR text = nullptr;
  if (FAILED(get(thread, &text)) || text == nullptr) return L"";
  std::wstring out = text;
  // The system allocates the text and the caller must free it with LocalFree, so it is copied into
  // `out` first.
  LocalFree(text);
  return out;
}

// Unwraps the optional that the toolkit's helper returns. A task that ends without a result
// becomes the error "no outcome", so callers have one failure path and never dereference an empty
// optional.
template <class T>
QueryOutcome<T> run_task(toolkit::Task task) {
  auto outcome = toolkit::testing::run_task<QueryOutcome<T>>(std::move(task));
  return outcome ? std::move(*outcome) : QueryOutcome<T>(Err<std::string>{"no outcome"});
}

TEST(UiThreads, AQueryRunsOnANamedThreadWithItsStackReserved) {
  struct Seen {
    std::wstring name;
    ULONG_PTR stack = 0;
  };
  // The lambda is the query's body and must do the measuring itself: GetCurrentThread and the
  // stack limits both refer to whichever thread calls them.
  auto outcome = run_task<Seen>(spawn_ui_query(platform::system_thread_starter(), [] {
    Seen seen;
    seen.name = thread_description(GetCurrentThread());
    using LimitsFn = void WINAPI(PULONG_PTR, PULONG_PTR);
    // Where the function is missing, `stack` stays 0 and the size check below fails.
    if (auto* limits = pw::resolve_function<LimitsFn>(L"kernel32.dll", "GetCurrentThreadStackLimits")) {
      ULONG_PTR low = 0, high = 0;
      limits(&low, &high);
      // The limits span the whole reserved region, not just the pages committed so far.
      seen.stack = high - low;
    }
    return seen;
  }));
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome->name, L"quellmark-ui-query");
  // 2097152 bytes is 2 MiB. The check is a lower bound because the system may round a reservation
  // up.
  EXPECT_GE(outcome->stack, 2097152u);
}

TEST(UiThreads, AThreadTheSystemCannotCreateAnswersItsTextAndNeverRuns) {
  std::atomic<bool> ran{false};
  // Far more stack than the address space holds.
  auto failure = platform::system_thread_starter().start_detached(
      "quellmark-ui-query", std::size_t(1) << 46, [&ran] { ran = true; });
  ASSERT_TRUE(failure);
  // Together with the closing bracket below, this checks the shape of the text without fixing the
  // error number, which is the system's choice.
  EXPECT_NE(failure->find(" (os error "), std::string::npos) << *failure;
  EXPECT_EQ(failure->back(), ')');
  // Gives a thread started by mistake time to set the flag before it is read.
  Sleep(100);
  EXPECT_FALSE(ran.load());
}

TEST(UiHttps, TheUpdateCheckAgainstAClosedLocalPortFailsWithinItsTimeOuts) {
  pw::WinHttpClient https;
  ReleaseFeed feed;
  feed.host = "127.0.0.1";
  feed.port = 1;  // tcpmux: nothing listens there
  // Taken before both checks, so the limit at the end covers the pair: 2 x 4 x 5 s = 40 s.
  const auto started = std::chrono::steady_clock::now();
  auto direct = check_release_feed(https, UpdateChannel::Stable, feed);
  ASSERT_FALSE(direct);
  std::printf("the client reports: %s\n", direct.error().message.c_str());
  auto outcome = check_for_update(https, UpdateChannel::Stable, feed);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), translate_or_key("about.update_check_failed"));
  // Four time-outs of 5 s at most, twice.
  EXPECT_LT(took, std::chrono::seconds(40));
}

TEST(UiPowerMode, TheRegistrationIsMadeWhereWindowsHasItAndRefusedCleanlyWhereNot) {
  pw::WindowsEffectivePowerModes modes;
  // Declared before `registered`, so the cell whose address is handed over outlives the
  // registration.
  platform::PowerModeCell cell{-1};
  auto registered = modes.register_for(&cell);
  const bool available =
      pw::resolve_system_function(L"powrprof.dll",
                                  "PowerRegisterForEffectivePowerModeNotifications") != nullptr;
  if (!available) {
    ASSERT_FALSE(registered);
    EXPECT_EQ(registered.error().kind, platform::OsErrorKind::FunctionMissing);
    // Win32 error 127 (0x7F), procedure not found, in HRESULT form: 0x80070000 + 0x7F.
    EXPECT_EQ(registered.error().code, 0x8007007Fu);
    return;
  }
  ASSERT_TRUE(registered);
  EXPECT_TRUE((*registered)->unregister());
}

TEST(UiWindowControl, RestoresAMinimisedWindowAndShowsAHiddenOne) {
  // STATIC is a predefined class, so none has to be registered. Without WS_VISIBLE the window
  // starts hidden.
  HWND window = CreateWindowExW(0, L"STATIC", L"ui-services-test", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  pw::WindowsWindowControl control;
  ShowWindow(window, SW_SHOWMINIMIZED);
  EXPECT_TRUE(control.is_minimized(window));
  control.show(window, platform::ShowCommand::Restore);
  EXPECT_FALSE(control.is_minimized(window));
  // A minimised window counts as visible too, so this adds to the check above and cannot replace
  // it.
  EXPECT_TRUE(IsWindowVisible(window));
  control.show(window, platform::ShowCommand::Hide);
  EXPECT_FALSE(IsWindowVisible(window));
  control.show(window, platform::ShowCommand::Show);
  EXPECT_TRUE(IsWindowVisible(window));
  control.bring_to_foreground(window);
  DestroyWindow(window);
}

TEST(UiSystem, TimeZoneAndFiles) {
  TIME_ZONE_INFORMATION zone{};
  const DWORD kind = GetTimeZoneInformation(&zone);
  // Windows defines UTC = local time + bias, in minutes, so the offset in seconds is the negated
  // bias times 60. With Bias -60 and DaylightBias -60 in summer, the sum is -120 and the offset
  // 7200 s.
  LONG bias = zone.Bias + (kind == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightBias : 0);
  pw::WindowsLocalTime local_time;
  EXPECT_EQ(local_time.utc_offset(std::chrono::system_clock::now()).count(), -bias * 60);

  testing::TempDir dir;
  testing::write_file(dir / "tool.exe", "MZ");
  pw::WindowsShellServices shell;
  EXPECT_TRUE(shell.is_file(pw::to_utf8((dir / "tool.exe").wstring())));
  // The folder exists, so this shows that existence alone is not enough.
  EXPECT_FALSE(shell.is_file(pw::to_utf8(dir.path().wstring())));
  EXPECT_FALSE(shell.is_file(pw::to_utf8((dir / "missing.exe").wstring())));
}

}  // namespace
}  // namespace quellmark
