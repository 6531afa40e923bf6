#include "settings/run_at_login.h"

#include <gtest/gtest.h>

#include "support/fake_platform.h"
#include "support/fake_system.h"

namespace quellmark {
namespace {

using platform::PathKind;
using testing::FakeRegistry;
using Root = platform::RegistryRoot;

TEST(RunAtLogin, ExtensionsOfTheFileName) {
  struct Case {
    const char* name;
    RunExtensionCheck check;
    const char* extension;
  };
  const Case cases[] = {
      {"tool", RunExtensionCheck::NoExtension, ""},
      {".exe", RunExtensionCheck::NoExtension, ""},
      {"..", RunExtensionCheck::NoExtension, ""},
      {"a.", RunExtensionCheck::Unexpected, ""},
      {"x.EXE", RunExtensionCheck::Accepted, ""},
      {"x.Com", RunExtensionCheck::Accepted, ""},
      {"quellmark.exe", RunExtensionCheck::Accepted, ""},
      {"tool.exe.bat", RunExtensionCheck::Unexpected, "bat"},
      {"x.\xff\xfe", RunExtensionCheck::NoExtension, ""},
      // Not UTF-8 either: an overlong NUL, a surrogate, a code point past U+10FFFF.
      {"x.\xc0\x80", RunExtensionCheck::NoExtension, ""},
      {"x.\xed\xa0\x80", RunExtensionCheck::NoExtension, ""},
      {"x.\xf4\x90\x80\x80", RunExtensionCheck::NoExtension, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunExtensionVerdict verdict = check_run_extension(c.name);
    EXPECT_EQ(verdict.check, c.check);
    EXPECT_EQ(verdict.extension, c.extension);
  }
}

struct RunFixture {
  testing::FakeSelfProcess self;
  testing::FakePathResolver paths;
  FakeRegistry registry;
  RunAtLogin run{self, paths, registry};

  RunFixture(std::string executable, std::string canonical, PathKind kind = PathKind::File) {
    self.executable = executable;
    paths.existing[executable] = canonical;
    paths.kinds[canonical] = kind;
  }

  std::optional<std::string> value() const {
    auto data = registry.get(Root::CurrentUser, kRunKeyPath, kRunValueName);
    if (!data || data->type != platform::RegistryValueType::String) return std::nullopt;
    std::string text;
    for (std::size_t i = 0; i + 1 < data->bytes.size(); i += 2) text += static_cast<char>(data->bytes[i]);
    if (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
  }
};

TEST(RunAtLogin, WritesTheQuotedCanonicalPathEveryTime) {
  // Started through a link with spaces in its name: the value names the resolved target.
  RunFixture f("C:\\Links\\My Tool.exe", "\\\\?\\C:\\Program Files\\Quellmark\\quellmark.exe");
  ASSERT_TRUE(f.run.sync_run_at_login(true));
  ASSERT_TRUE(f.run.sync_run_at_login(true));
  EXPECT_EQ(f.value(), "\"\\\\?\\C:\\Program Files\\Quellmark\\quellmark.exe\"");
  EXPECT_EQ(f.registry.writes.size(), 2u);
  EXPECT_EQ(f.registry.live_keys, 0);

  ASSERT_TRUE(f.run.sync_run_at_login(false));
  EXPECT_EQ(f.value(), std::nullopt);
  EXPECT_TRUE(f.run.sync_run_at_login(false)) << "an absent value is not a failure";
  FakeRegistry empty;
  RunAtLogin no_key{f.self, f.paths, empty};
  EXPECT_TRUE(no_key.sync_run_at_login(false)) << "nor is an absent key";
}

TEST(RunAtLogin, FailuresAndTheirTexts) {
  struct Case {
    const char* what;
    std::string canonical;
    PathKind kind;
    std::string self_error;
    const char* fail_call;
    std::uint32_t fail_code;
    bool enabled;
    std::optional<std::string> text;
  };
  const std::string exe = "\\\\?\\C:\\Q\\quellmark.exe";
  const Case cases[] = {
      {"no path", exe, PathKind::File, "no module", nullptr, 0, true,
       "failed to read Quellmark executable path: no module"},
      {"not resolved", "", PathKind::File, "", nullptr, 0, true,
       "failed to resolve Quellmark executable path: not found"},
      {"directory", exe, PathKind::Directory, "", nullptr, 0, true,
       "Quellmark executable path is not a file."},
      {"link", exe, PathKind::Link, "", nullptr, 0, true,
       "Quellmark executable path is not a file."},
      {"unreadable", exe, PathKind::Unreadable, "", nullptr, 0, true,
       "Quellmark executable path is not a file."},
      {"no extension", "\\\\?\\C:\\Q\\tool", PathKind::File, "", nullptr, 0, true,
       "Quellmark executable path has no extension."},
      {"other extension", "\\\\?\\C:\\Q\\tool.b\"at", PathKind::File, "", nullptr, 0, true,
       "Quellmark executable path has unexpected extension (\"b\\\"at\")."},
      {"create", exe, PathKind::File, "", "create", 5, true,
       "Failed to create startup registry key: Access is denied."},
      {"write", exe, PathKind::File, "", "set", 9, true,
       "Failed to write startup registry value: Fake error 9"},
      {"open", exe, PathKind::File, "", "open", 5, false,
       "Failed to open startup registry key: Access is denied."},
      {"open path not found", exe, PathKind::File, "", "open", 3, false, std::nullopt},
      {"delete", exe, PathKind::File, "", "delete", 5, false,
       "Failed to delete startup registry value: Access is denied."},
      {"delete path not found", exe, PathKind::File, "", "delete", 3, false, std::nullopt},
      // Whatever the registry takes for not there: a missing drive or network name too.
      {"open drive not found", exe, PathKind::File, "", "open", 15, false, std::nullopt},
      {"delete network name not found", exe, PathKind::File, "", "delete", 67, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunFixture f("C:\\Q\\quellmark.exe", c.canonical, c.kind);
    if (c.canonical.empty()) f.paths.existing.clear();
    f.self.executable_path_error = c.self_error;
    f.registry.add_key(Root::CurrentUser, kRunKeyPath);
    f.registry.put(Root::CurrentUser, kRunKeyPath, kRunValueName,
                   {platform::RegistryValueType::String, {'x', 0, 0, 0}});
    if (c.fail_call) f.registry.fail_next(c.fail_call, kRunKeyPath, c.fail_code);
    const StartupRegistrationResult result = f.run.sync_run_at_login(c.enabled);
    if (c.text) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().message, *c.text);
      // A failure leaves the value it found.
      EXPECT_EQ(f.value(), "x");
    } else {
      EXPECT_TRUE(result);
    }
    EXPECT_EQ(f.registry.live_keys, 0);
  }
}

}  // namespace
}  // namespace quellmark
