/*
 * Exercises the file helpers on real files in temporary directories: atomic replacement, bounded
 * UTF-8 reading and appending. The atomic tests look at both the target and its folder, since a
 * write must neither damage the old content on failure nor leave its temporary file behind.
 * Failures are checked by their error kind or message. The last test lets several threads append
 * to one file and then rebuilds the list of lines from its bytes.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/paths.h"
#include "support/temp_dir.h"
#include "test_paths.h"

namespace quellmark::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::read_file;
using testing::write_file;

// Files other than the ones a test expects: leftovers of an atomic write.
std::vector<std::string> leftovers(const fs::path& dir, const std::string& keep) {
  // Looks at the direct entries of the folder only. The kept name is left out whether it is a file
  // or a directory, which the failed rename test relies on.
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
  // Two seeds must give two names for the same target, or separate writes could meet on one
  // temporary file.
  EXPECT_NE(atomic_temporary_name("a", 1), atomic_temporary_name("a", 2));
}

TEST(AtomicFile, ReplacesWholeFileAndLeavesNoTemporary) {
  TempDir dir;
  const fs::path target = dir / "settings.toml";
  // The longer old text matters: overwriting in place without truncating would leave "new content
  // that is longer than the new one".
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
  // The directory is given a file of its own, so any removal or replacement of the target would
  // show up as lost content.
  fs::create_directories(target / "inner");
  write_file(target / "inner" / "keep", "kept");
  auto result = write_file_atomically(path_to_utf8(target), "new");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message.find("(os error "), std::string::npos) << result.error().message;
  EXPECT_EQ(read_file(target / "inner" / "keep"), "kept");
  EXPECT_TRUE(leftovers(dir.path(), "settings.toml").empty());
}

// A read-only file is left as it is, as Windows' replace refuses it.
TEST(AtomicFile, AReadOnlyFileIsRefusedAndKept) {
  TempDir dir;
  const fs::path target = dir / "settings.toml";
  write_file(target, "kept");
  const auto writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  fs::permissions(target, writable, fs::perm_options::remove);
  auto refused = write_file_atomically(path_to_utf8(target), "new");
  // Write permission is given back before the first assertion, because a failing ASSERT_FALSE
  // returns at once and would leave a read-only file behind.
  fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("(os error "), std::string::npos)
      << refused.error().message;
  EXPECT_EQ(read_file(target), "kept");
  EXPECT_TRUE(leftovers(dir.path(), "settings.toml").empty());
}

// A link is written through to the file it names and stays a link. Where this system cannot make
// one, the build's own fixture link serves (made when the build was configured).
TEST(AtomicFile, ALinkIsWrittenThroughAndKept) {
  TempDir dir;
  fs::path link = dir / "settings.toml";
  fs::path real = dir / "elsewhere" / "settings.toml";
  fs::create_directories(real.parent_path());
  write_file(real, "old");
  std::error_code ec;
  // The error_code overload reports a refusal instead of throwing; Windows may deny creating links
  // to an ordinary user. In that case both paths are switched to the fixture's pair.
  fs::create_symlink(real, link, ec);
  const bool own_link = !ec;
  if (!own_link) {
    link = fs::path(QUELLMARK_LINK_FIXTURE) / "linked.toml";
    real = fs::path(QUELLMARK_LINK_FIXTURE) / "target.toml";
    if (!fs::exists(real)) GTEST_SKIP() << "no symbolic link fixture: " << link.string();
  }
  // The fixture's target outlives the test run, so a fixed text could still be there from an
  // earlier run and hide a write that did nothing.
  const std::string content = "written " + std::to_string(std::random_device{}());
  ASSERT_TRUE(write_file_atomically(path_to_utf8(link), content));
  // The file the link names has the new text: the link was not replaced by a file of its own.
  EXPECT_EQ(read_file(real), content);
  EXPECT_EQ(read_file(link), content);
  if (own_link) {
    EXPECT_TRUE(fs::is_symlink(link));
  }
}

TEST(AtomicFile, DirectoryThatCannotBeCreatedFails) {
  TempDir dir;
  // A regular file stands where the parent directory would have to be, so creating that directory
  // must fail.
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

  // Windows reports a missing folder with code 3 and a missing file with code 2. Both have to
  // arrive as NotFound.
  auto missing_dir = read_utf8_file(path_to_utf8(dir.path() / "no" / "such.toml"));
  ASSERT_FALSE(missing_dir);
  EXPECT_EQ(missing_dir.error().kind, OsErrorKind::NotFound);

  // 0xE9 opens a three-byte sequence in UTF-8, but the quote that follows is no continuation byte,
  // so the content is invalid. Its error must not look like a missing file.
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

TEST(ReadUtf8File, AFileOverItsBoundIsRefusedAndOneAtItIsRead) {
  TempDir dir;
  write_file(dir / "ten.toml", "0123456789");
  struct Case {
    std::size_t bound;
    bool read;
  };
  // The bound is inclusive: ten bytes pass at 10 and 11 and are refused at 9, with both numbers in
  // the message.
  for (const Case& c : {Case{9, false}, Case{10, true}, Case{11, true}}) {
    auto got = read_utf8_file(path_to_utf8(dir / "ten.toml"), c.bound);
    EXPECT_EQ(got.has_value(), c.read) << c.bound;
    if (got) {
      EXPECT_EQ(*got, "0123456789");
    } else {
      EXPECT_EQ(got.error().message,
                "the file is 10 bytes, more than the " + std::to_string(c.bound) + " bytes allowed");
    }
  }
}

TEST(AppendToFile, CreatesOrExtendsTheFileAndNamesAMissingFolder) {
  TempDir dir;
  ASSERT_TRUE(append_to_file(path_to_utf8(dir / "new.log"), "one\n"));
  ASSERT_TRUE(append_to_file(path_to_utf8(dir / "new.log"), "two\n"));
  EXPECT_EQ(read_file(dir / "new.log"), "one\ntwo\n");

  write_file(dir / "old.log", "kept\n");
  ASSERT_TRUE(append_to_file(path_to_utf8(dir / "old.log"), "added\n"));
  EXPECT_EQ(read_file(dir / "old.log"), "kept\nadded\n");

  // Appending does not create folders, unlike write_file_atomically, so the missing parent is an
  // error.
  auto missing = append_to_file(path_to_utf8(dir.path() / "no" / "such.log"), "x\n");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, OsErrorKind::NotFound);
}

// Writers that each open the file for every line, as two processes logging to one file do: no
// line lands over another, none is cut.
TEST(AppendToFile, ConcurrentWritersNeverOverwriteEachOther) {
  TempDir dir;
  const std::string file = path_to_utf8(dir / "shared.log");
  constexpr int kWriters = 4;
  constexpr int kLines = 300;
  // Lines of many lengths, some longer than a page, so that writes overlap in time.
  const auto line = [](int writer, int index) {
    // The filler runs from 1 to 9001 letters: index 6 gives 6 * 1500 + 1, and index 7 starts again
    // at 1. The writer and index in the text keep all 1200 lines distinct.
    const std::size_t length = static_cast<std::size_t>(index % 7) * 1500 + 1;
    return "writer " + std::to_string(writer) + " line " + std::to_string(index) + " " +
           std::string(length, static_cast<char>('a' + writer)) + "\n";
  };
  // Each thread writes only to its own slot, so no lock is needed. The slots are read after the
  // joins, and a slot keeps the last failure of its writer.
  std::vector<std::string> failures(kWriters);
  {
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([&, w] {
        for (int i = 0; i < kLines; ++i)
          if (auto appended = append_to_file(file, line(w, i)); !appended)
            failures[w] = std::string(appended.error().message.view());
      });
    }
    // The joins must come before the vector goes out of scope, since destroying a joinable thread
    // terminates the program.
    for (std::thread& writer : writers) writer.join();
  }
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(failures[w], "") << "writer " << w;

  std::set<std::string> expected;
  for (int w = 0; w < kWriters; ++w)
    for (int i = 0; i < kLines; ++i) expected.insert(line(w, i));
  const std::string content = read_file(dir / "shared.log");
  // A multiset keeps duplicates, so a line written twice shows up as a surplus; a set would hide
  // it. Both containers sort alike, which lets std::equal compare them pairwise.
  std::multiset<std::string> found;
  for (std::size_t at = 0; at < content.size();) {
    const std::size_t end = content.find('\n', at);
    // Without this exit, npos + 1 would wrap to 0 and the loop would start over from the beginning
    // without end.
    if (end == std::string::npos) {
      ADD_FAILURE() << "the file ends inside a line";
      break;
    }
    found.insert(content.substr(at, end + 1 - at));
    at = end + 1;
  }
  EXPECT_EQ(found.size(), expected.size());
  EXPECT_TRUE(std::equal(found.begin(), found.end(), expected.begin(), expected.end()))
      << "some line was cut or written over";
}

}  // namespace
}  // namespace quellmark::platform
