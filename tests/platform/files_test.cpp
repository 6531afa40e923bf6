#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "core/paths.h"
#include "support/temp_dir.h"

namespace quellmark::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::read_file;
using testing::write_file;

// Files other than the ones a test expects: leftovers of an atomic write.
std::vector<std::string> leftovers(const fs::path& dir, const std::string& keep) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = path_to_utf8(entry.path().filename());
    if (name != keep) out.push_back(name);
  }
  return out;
}

TEST(AtomicFile, TemporaryNameShape) {
  const std::regex shape(R"(\.settings\.toml\.[A-Za-z0-9]{6})");
  for (unsigned long long seed : {0ull, 61ull, 123456789ull, ~0ull}) {
    EXPECT_TRUE(std::regex_match(atomic_temporary_name("settings.toml", seed), shape));
  }
  EXPECT_NE(atomic_temporary_name("a", 1), atomic_temporary_name("a", 2));
}

TEST(AtomicFile, ReplacesWholeFileAndLeavesNoTemporary) {
  TempDir dir;
  const fs::path target = dir / "settings.toml";
  write_file(target, "old content that is longer than the new one");
  ASSERT_TRUE(write_file_atomically(path_to_utf8(target), "new"));
  EXPECT_EQ(read_file(target), "new");
  EXPECT_TRUE(leftovers(dir.path(), "settings.toml").empty());
}

TEST(AtomicFile, CreatesMissingDirectories) {
  TempDir dir;
  const fs::path target = dir.path() / "a" / "b" / "export.toml";
  ASSERT_TRUE(write_file_atomically(path_to_utf8(target), "x = 1\n"));
  EXPECT_EQ(read_file(target), "x = 1\n");
}

TEST(AtomicFile, FailedRenameKeepsTargetAndRemovesTemporary) {
  TempDir dir;
  // A directory in the target's place cannot be replaced by a file.
  const fs::path target = dir / "settings.toml";
  fs::create_directories(target / "inner");
  write_file(target / "inner" / "keep", "kept");
  auto result = write_file_atomically(path_to_utf8(target), "new");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message.find("(os error "), std::string::npos) << result.error().message;
  EXPECT_EQ(read_file(target / "inner" / "keep"), "kept");
  EXPECT_TRUE(leftovers(dir.path(), "settings.toml").empty());
}

TEST(AtomicFile, DirectoryThatCannotBeCreatedFails) {
  TempDir dir;
  write_file(dir / "plain-file", "x");
  auto result = write_file_atomically(path_to_utf8(dir.path() / "plain-file" / "s.toml"), "x");
  EXPECT_FALSE(result);
}

TEST(ReadUtf8File, DistinguishesMissingInvalidAndGoodFiles) {
  TempDir dir;
  auto missing = read_utf8_file(path_to_utf8(dir / "absent.toml"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, OsErrorKind::NotFound);
  EXPECT_NE(missing.error().message.find("(os error 2)"), std::string::npos)
      << missing.error().message;

  auto missing_dir = read_utf8_file(path_to_utf8(dir.path() / "no" / "such.toml"));
  ASSERT_FALSE(missing_dir);
  EXPECT_EQ(missing_dir.error().kind, OsErrorKind::NotFound);

  write_file(dir / "latin1.toml", "name = \"caf\xE9\"\n");
  auto invalid = read_utf8_file(path_to_utf8(dir / "latin1.toml"));
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().message, "stream did not contain valid UTF-8");
  EXPECT_NE(invalid.error().kind, OsErrorKind::NotFound);

  write_file(dir / "good.toml", "name = \"\xE5\xBF\xAB\"\n");
  auto good = read_utf8_file(path_to_utf8(dir / "good.toml"));
  ASSERT_TRUE(good);
  EXPECT_EQ(*good, "name = \"\xE5\xBF\xAB\"\n");
}

}  // namespace
}  // namespace quellmark::platform
