// Another process of the user reads the program's diagnostics log and holds every lock it can
// take on it for the program's whole run: the range of the file, and the writers' lock itself
// where this system lets it in. The program's last record is still its orderly end.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/windows/files.h"
#include "platform/windows/handle.h"
#include "support/temp_dir.h"
#include "windows/support/program_run.h"
#include "windows/support/program_window.h"

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using platform::windows::UniqueHandle;

TEST(ProgramLogLocks, AReaderHoldingEveryLockOnTheLogCostsTheProgramNoLine) {
  testing::ProgramCopy program;
  // The reader opens the log as a log viewer does, before the program starts, and locks all of
  // it, the byte far past its end that writers once locked included.
  UniqueHandle reader(CreateFileW(program.log().wstring().c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(reader);
  OVERLAPPED whole{};
  ASSERT_TRUE(LockFileEx(reader.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                         MAXDWORD, MAXDWORD, &whole));

  UniqueHandle process = testing::start_program(program.exe);
  ASSERT_TRUE(process);
  HWND window = testing::find_program_window(GetProcessId(process.get()));
  ASSERT_NE(window, nullptr);

  // The writers' lock: an elevated program's own object, out of a user's reach on Windows.
  // Under Wine every process may open it; then it is held from here to the end as well.
  const std::wstring name = platform::windows::diagnostics_writers_lock_name(program.log());
  UniqueHandle writers(OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str()));
  bool holding_writers = false;
  if (writers) {
    const DWORD taken = WaitForSingleObject(writers.get(), 5000);
    holding_writers = taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED;
  }
  std::printf("reader holds the file's range%s\n",
              holding_writers ? " and the writers' lock" : " (the writers' lock is out of reach)");

  const auto exit_started = std::chrono::steady_clock::now();
  ASSERT_TRUE(testing::exit_through_prompt(window, process.get()));
  const auto exit_took = std::chrono::steady_clock::now() - exit_started;
  DWORD code = 1;
  GetExitCodeProcess(process.get(), &code);
  EXPECT_EQ(code, 0u);
  if (holding_writers) ReleaseMutex(writers.get());
  UnlockFileEx(reader.get(), 0, MAXDWORD, MAXDWORD, &whole);
  reader.reset();
  std::printf("the exit took %lld ms\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(exit_took).count()));

  const std::string log = testing::read_file(program.log());
  const std::string last = "[INFO] pid=" + std::to_string(GetProcessId(process.get())) +
                           " Application exit completed.\n";
  EXPECT_TRUE(log.ends_with(last)) << log;
  EXPECT_NE(log.find("[START]"), std::string::npos) << log;
  EXPECT_EQ(log.find("[PANIC]"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(program.dir.path() / "quellmark-diagnostics.previous.log"));
}

}  // namespace
}  // namespace quellmark
