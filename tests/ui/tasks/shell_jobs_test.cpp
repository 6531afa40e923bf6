/*
 * Checks the UI's shell jobs: showing a file in Explorer, showing its properties, picking a colour
 * and opening a link. Each test hands a job a fake shell, sets the answer or failure that shell is
 * to give, calls the job and then compares two things: the failure text the job returns and the
 * calls the fake recorded. An empty optional as the result means success. For refused input the
 * Explorer and link tests also check that the shell was not called at all.
 */
#include "ui/tasks/shell_jobs.h"

#include <gtest/gtest.h>

#include "support/fake_ui_platform.h"

namespace quellmark {
namespace {

TEST(ShellJobs, ExplorerGetsThePathQuotedAfterSelect) {
  struct Case {
    const char* path;
    std::optional<std::string> argument;  // none: refused
  };
  const Case cases[] = {
      {"C:\\Program Files\\App\\app.exe", "/select,\"C:\\Program Files\\App\\app.exe\""},
      // A comma would otherwise end Explorer's path.
      {"C:\\Tools\\a,b.exe", "/select,\"C:\\Tools\\a,b.exe\""},
      {"C:\\Tools\\a\"b.exe", std::nullopt},
      {"tools\\app.exe", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A new fake for each case keeps the recorded arguments down to this path's own call.
    testing::FakeShellServices shell;
    const auto failure = open_file_location(shell, c.path);
    if (c.argument) {
      EXPECT_EQ(failure, std::nullopt);
      EXPECT_EQ(shell.explorer_arguments, std::vector<std::string>{*c.argument});
    } else {
      EXPECT_EQ(failure, "The process executable path is unavailable.");
      EXPECT_TRUE(shell.explorer_arguments.empty());
    }
  }
}

TEST(ShellJobs, ExplorerFailuresHaveTheirTexts) {
  testing::FakeShellServices shell;
  // The first member picks the text. With true the number 3 is shown; with false the message is
  // shown, the number 2 stays out of it and the job adds the final full stop.
  shell.explorer_failure = platform::ExplorerFailure{true, 3, ""};
  EXPECT_EQ(open_file_location(shell, "C:\\a.exe"),
            "Could not locate Windows Explorer (Win32 error 3).");
  shell.explorer_failure = platform::ExplorerFailure{false, 2, "The system cannot find the file"};
  EXPECT_EQ(open_file_location(shell, "C:\\a.exe"),
            "Could not open the process location: The system cannot find the file.");
}

TEST(ShellJobs, PropertiesNeedAnAbsolutePathThatNamesAFile) {
  testing::FakeShellServices shell;
  shell.files = {"C:\\Tools\\tool.exe"};
  EXPECT_EQ(open_executable_properties(shell, "C:\\Tools\\tool.exe"), std::nullopt);
  EXPECT_EQ(shell.properties_shown, std::vector<std::string>{"C:\\Tools\\tool.exe"});
  // One path is relative, one is the folder of a known file and one is absent from the fake's
  // files. All three share one text, so the path is streamed to tell which one failed.
  for (const char* path : {"tool.exe", "C:\\Tools", "C:\\Tools\\missing.exe"}) {
    EXPECT_EQ(open_executable_properties(shell, path),
              "The process executable path is unavailable.")
        << path;
  }
  // The COM code appears in the text as hexadecimal, while the Refused outcome below has a text
  // without any code.
  shell.properties_answer = {platform::PropertiesOutcome::ComFailed, 0x80010106u};
  EXPECT_EQ(open_executable_properties(shell, "C:\\Tools\\tool.exe"),
            "Could not initialize Windows properties: 0x80010106.");
  shell.properties_answer = {platform::PropertiesOutcome::Refused, 0};
  EXPECT_EQ(open_executable_properties(shell, "C:\\Tools\\tool.exe"),
            "Could not open the executable properties.");
}

TEST(ShellJobs, ColourDialogSlotsConversionsAndFailures) {
  testing::FakeShellServices shell;
  int owner = 0;
  shell.color_answer = std::optional<std::uint32_t>(0x00FFC24C);  // COLORREF of 0x4CC2FF
  std::vector<std::uint32_t> palette;
  // Twenty colours are more than the sixteen slots checked below. Slot 15 must hold the sixteenth,
  // 0x010203 * 16 = 0x102030, so a long palette is kept from its front.
  for (std::uint32_t i = 0; i < 20; ++i)
    palette.push_back(0x010203 * (i + 1));
  auto picked = pick_color(shell, &owner, 0x112233, palette);
  ASSERT_TRUE(picked);
  EXPECT_EQ(*picked, std::optional<std::uint32_t>(0x4CC2FF));
  ASSERT_EQ(shell.color_calls.size(), 1u);
  EXPECT_EQ(shell.color_calls[0].owner, &owner);
  // RGB 0x112233 goes out with its red and blue bytes swapped, as COLORREF keeps red in the lowest
  // byte.
  EXPECT_EQ(shell.color_calls[0].initial, 0x332211u);
  EXPECT_EQ(shell.color_calls[0].slots[0], rgb_to_colorref(0x010203));
  EXPECT_EQ(shell.color_calls[0].slots[15], rgb_to_colorref(0x010203 * 16));

  // With no palette the last slot is white.
  EXPECT_EQ(custom_color_slots({})[15], 0xFFFFFFu);
  // A successful answer that holds no colour is not an error: the outer result succeeds and the
  // inner optional is empty.
  shell.color_answer = std::optional<std::uint32_t>();
  EXPECT_EQ(*pick_color(shell, &owner, 0, {}), std::nullopt);
  // The error code is padded to eight hexadecimal digits, so 0xFFFF reads 0x0000FFFF.
  shell.color_answer = Err<std::uint32_t>{0xFFFF};
  EXPECT_EQ(pick_color(shell, &owner, 0, {}).error(), "Color dialog failed (0x0000FFFF)");
}

TEST(ShellJobs, OnlyPlainHttpsLinksOpen) {
  struct Case {
    const char* link;
    bool opens;
  };
  // An @ is refused in the host part but allowed in the path or query. The scheme must be lower
  // case, the host must not be empty, and blanks are refused anywhere, including the UTF-8
  // no-break space in the last case.
  const Case cases[] = {
      {"https://example.org/releases", true},
      {"https://example.org/a@b?c=@", true},
      {"https://example.org", true},
      {"http://example.org", false},
      {"HTTPS://example.org", false},
      {"https://", false},
      {"https:///path", false},
      {"https://?q", false},
      {"https://#x", false},
      {"https://user@example.org", false},
      {"https://example.org/a b", false},
      {"https://example.org/\tb", false},
      {"https://example.org/\nb", false},
      {"https://example.org/\xc2\xa0x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    testing::FakeShellServices shell;
    const auto failure = open_link(shell, c.link);
    if (c.opens) {
      EXPECT_EQ(failure, std::nullopt);
      EXPECT_EQ(shell.opened_urls.size(), 1u);
    } else {
      EXPECT_EQ(failure, "Only valid HTTPS links can be opened.");
      EXPECT_TRUE(shell.opened_urls.empty());
    }
  }
  // The sign picks the text. The cast makes 0x80004002 negative (-2147467262), which is reported
  // as 32-bit hexadecimal through the desktop shell, while the positive 2 is reported in decimal
  // as a ShellExecute error.
  const struct {
    std::int64_t code;
    const char* message;
  } failures[] = {
      {2, "Windows could not open the link (ShellExecute error 2)."},
      {static_cast<std::int32_t>(0x80004002),
       "Windows could not open the link through the desktop shell (error 0x80004002)."},
  };
  for (const auto& f : failures) {
    testing::FakeShellServices shell;
    shell.open_failure = f.code;
    EXPECT_EQ(open_link(shell, "https://example.org"), f.message);
  }
}

}  // namespace
}  // namespace quellmark
