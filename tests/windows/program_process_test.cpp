// Starts the real quellmark.exe under Wine: its imports must load, its window must open and stay
// until the user exits through the prompt, and the single-instance and logging behaviour must
// hold for a real process. Every run starts from the defaults with the update check off, so no
// test contacts the network.

#include <windows.h>

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "core/paths.h"
#include "platform/windows/handle.h"
#include "platform/windows/wide.h"
#include "support/temp_dir.h"
#include "windows/support/log_lines.h"
#include "windows/support/program_run.h"
#include "windows/support/program_window.h"

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using platform::windows::to_wide;
using platform::windows::UniqueHandle;

using testing::ProgramCopy;

// Waits for the window, then closes it through the exit prompt; the exit code.
DWORD exit_through_prompt(const UniqueHandle& process) {
  HWND window = testing::find_program_window(GetProcessId(process.get()));
  if (window == nullptr) {
    ADD_FAILURE() << "the program's window did not appear";
    return STILL_ACTIVE;
  }
  if (!testing::exit_through_prompt(window, process.get())) return STILL_ACTIVE;
  DWORD code = 1;
  GetExitCodeProcess(process.get(), &code);
  return code;
}

// Processes still running from `exe`.
int running_copies(const fs::path& exe) {
  UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return -1;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    UniqueHandle process(
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
    if (!process) continue;
    wchar_t path[MAX_PATH];
    DWORD size = MAX_PATH;
    if (QueryFullProcessImageNameW(process.get(), 0, path, &size) &&
        _wcsicmp(path, exe.wstring().c_str()) == 0) {
      ++count;
    }
  }
  return count;
}

DWORD wait_exit(const UniqueHandle& process, DWORD timeout_ms) {
  if (WaitForSingleObject(process.get(), timeout_ms) != WAIT_OBJECT_0) return STILL_ACTIVE;
  DWORD code = 1;
  GetExitCodeProcess(process.get(), &code);
  return code;
}

TEST(ProgramProcess, TheWindowStaysUntilTheExitPromptEndsTheProgramInOrder) {
  ProgramCopy program;
  UniqueHandle process = testing::start_program(program.exe, L"", program.output());
  ASSERT_TRUE(process);
  HWND window = testing::find_program_window(GetProcessId(process.get()));
  ASSERT_NE(window, nullptr);
  RECT client{};
  GetClientRect(window, &client);
  const float scale = testing::window_scale(window);
  EXPECT_EQ(client.right, static_cast<LONG>(1120 * scale));
  EXPECT_EQ(client.bottom, static_cast<LONG>(760 * scale));
  // Nothing ends it by itself.
  EXPECT_EQ(wait_exit(process, 3000), static_cast<DWORD>(STILL_ACTIVE));
  ASSERT_TRUE(testing::exit_through_prompt(window, process.get()));
  EXPECT_EQ(wait_exit(process, 0), 0u);
  EXPECT_TRUE(testing::only_appearance_lines(testing::read_file(program.output())));

  // The first record is the header, the last the orderly end; what lies between depends on what
  // Wine answers (its power plans cannot be listed, so the watchdog's clean-up fails there).
  const std::string log = testing::read_file(program.log());
  const std::regex expected(
      R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.(\d{3}|\d{6}|\d{9}))?\+00:00 \[START\] pid=(\d+) )"
      R"(Quellmark 0\.9\.1-alpha \(windows, x86_64\)\n)"
      R"(([^\n]*\n)*)"
      R"(\d{4}-\d{2}-\d{2}T[0-9:.]+\+00:00 \[INFO\] pid=\3 Exit requested; restoring managed state\.\n)"
      R"(([^\n]*\n)*)"
      R"(\d{4}-\d{2}-\d{2}T[0-9:.]+\+00:00 \[INFO\] pid=\3 Application exit completed\.\n)");
  EXPECT_TRUE(std::regex_match(log, expected)) << log;
  EXPECT_EQ(log.find("[PANIC]"), std::string::npos) << log;
  EXPECT_EQ(log.find("Crash recovery protection is unavailable"), std::string::npos) << log;

  // The watchdog child ran from the same executable and has ended with the program.
  EXPECT_TRUE(fs::exists(program.dir.path() / "quellmark-recovery.log"));
  EXPECT_EQ(running_copies(program.exe), 0);
}

// The shipped program runs elevated from the user's own session: no variable of that session may
// name a file it writes. The trace variables belong to the bench variant alone.
TEST(ProgramProcess, TheShippedProgramReadsNoVariableThatNamesAFile) {
  const std::string bytes = testing::read_file(testing::built_program());
  ASSERT_GT(bytes.size(), 100000u);
  for (const std::string name : {"QUELLMARK_FRAME_TRACE", "QUELLMARK_CACHE_TRACE"}) {
    std::string wide;
    for (char c : name) {
      wide += c;
      wide += '\0';
    }
    EXPECT_EQ(bytes.find(name), std::string::npos) << name;
    EXPECT_EQ(bytes.find(wide), std::string::npos) << name << " (UTF-16)";
  }

  ProgramCopy program;
  const std::string settings = testing::read_file(program.settings_file());
  SetEnvironmentVariableW(L"QUELLMARK_CACHE_TRACE", L"settings.toml");
  SetEnvironmentVariableW(L"QUELLMARK_FRAME_TRACE", L"frames.txt");
  UniqueHandle process = testing::start_program(program.exe, L"", program.output());
  SetEnvironmentVariableW(L"QUELLMARK_CACHE_TRACE", nullptr);
  SetEnvironmentVariableW(L"QUELLMARK_FRAME_TRACE", nullptr);
  ASSERT_TRUE(process);
  EXPECT_EQ(exit_through_prompt(process), 0u);
  EXPECT_EQ(testing::read_file(program.settings_file()), settings);
  EXPECT_FALSE(fs::exists(program.dir.path() / "frames.txt"));
}

// The command line of another process, read from its process parameters (x64 layout: the
// parameters' address at 0x20 in the PEB, the command line at 0x70 in them).
std::wstring command_line_of(DWORD pid) {
  using Query = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  static const auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
  if (!query || !process) return {};
  struct BasicInformation {
    LONG_PTR exit_status;
    void* peb;
    ULONG_PTR affinity;
    LONG_PTR base_priority;
    ULONG_PTR pid;
    ULONG_PTR parent;
  } basic{};
  if (query(process.get(), 0, &basic, sizeof basic, nullptr) != 0) return {};
  auto read = [&](const void* at, void* into, SIZE_T size) {
    SIZE_T done = 0;
    return ReadProcessMemory(process.get(), at, into, size, &done) && done == size;
  };
  const unsigned char* parameters = nullptr;
  if (!read(static_cast<const unsigned char*>(basic.peb) + 0x20, &parameters, sizeof parameters))
    return {};
  struct Counted {
    USHORT length;
    USHORT capacity;
    const wchar_t* text;
  } counted{};
  if (!read(parameters + 0x70, &counted, sizeof counted)) return {};
  std::wstring text(counted.length / sizeof(wchar_t), L'\0');
  if (!read(counted.text, text.data(), counted.length)) return {};
  return text;
}

// The program's watchdog runs from the same executable with its switch, started through a
// launcher that has ended, so that it is no process's child in the program's tree; it ends with
// the program.
TEST(ProgramProcess, WatchdogChildRunsWithItsSwitchWhileTheProgramRuns) {
  ProgramCopy program;
  UniqueHandle process = testing::start_program(program.exe);
  ASSERT_TRUE(process);
  const DWORD program_pid = GetProcessId(process.get());
  std::wstring watchdog_command;
  DWORD found = 0;
  DWORD parent = 0;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (watchdog_command.empty() && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT &&
         std::chrono::steady_clock::now() < give_up) {
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    ASSERT_TRUE(snapshot);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
      if (entry.th32ProcessID == program_pid || _wcsicmp(entry.szExeFile, L"quellmark.exe") != 0)
        continue;
      const std::wstring command = command_line_of(entry.th32ProcessID);
      // Another copy's watchdog is not this program's: only one from this folder counts.
      if (command.find(program.exe.wstring()) == std::wstring::npos) continue;
      // The launcher, for the moment it lives, is the program's child: it is not the watchdog.
      if (command.find(L"--quellmark-watchdog-launcher") != std::wstring::npos) continue;
      found = entry.th32ProcessID;
      parent = entry.th32ParentProcessID;
      watchdog_command = command;
    }
  }
  ASSERT_EQ(exit_through_prompt(process), 0u);
  EXPECT_TRUE(watchdog_command.ends_with(L" --quellmark-recovery-watchdog"))
      << platform::windows::to_utf8(watchdog_command) << " child " << found;
  EXPECT_NE(parent, program_pid) << "the watchdog is the program's own child";
  EXPECT_EQ(running_copies(program.exe), 0);
}

// What an unelevated process of the session makes by default: objects owned by its user.
struct UserOwned {
  SECURITY_DESCRIPTOR descriptor{};
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
  std::vector<BYTE> user;
  UserOwned() {
    HANDLE raw = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) {
      UniqueHandle token(raw);
      BYTE buffer[256];
      DWORD size = sizeof buffer;
      if (GetTokenInformation(token.get(), TokenUser, buffer, size, &size)) {
        const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid;
        const auto* first = static_cast<const BYTE*>(sid);
        user.assign(first, first + GetLengthSid(sid));
      }
    }
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    if (!user.empty()) SetSecurityDescriptorOwner(&descriptor, user.data(), FALSE);
  }
};

// The message box a refused start shows: found by its title among the process's windows, its
// text read and the box closed. Empty when none appeared within the wait.
std::string close_start_refusal(DWORD pid) {
  struct Search {
    DWORD pid;
    HWND box = nullptr;
  } search{pid};
  for (int i = 0; i < 200 && !search.box; ++i) {
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
          auto& s = *reinterpret_cast<Search*>(context);
          DWORD owner = 0;
          GetWindowThreadProcessId(window, &owner);
          wchar_t title[64] = {};
          GetWindowTextW(window, title, 64);
          if (owner == s.pid && std::wstring(title) == L"Quellmark" && IsWindowVisible(window)) {
            wchar_t kind[16] = {};
            GetClassNameW(window, kind, 16);
            if (std::wstring(kind) == L"#32770") s.box = window;
          }
          return s.box == nullptr;
        },
        reinterpret_cast<LPARAM>(&search));
    if (!search.box) Sleep(50);
  }
  if (!search.box) return {};
  wchar_t text[1024] = {};
  GetDlgItemTextW(search.box, 0xFFFF, text, 1024);  // the box's message
  PostMessageW(search.box, WM_COMMAND, IDOK, 0);
  return platform::windows::to_utf8(text);
}

// Another program made the names first: both, or only the restore event, which the first start
// would otherwise listen on while every later start found it foreign. The start will not signal
// or use an event it did not make: it says so in its log, on standard error and in a message
// box, ends with a failure, and leaves nothing running.
TEST(ProgramProcess, NamesMadeByAnotherProgramStopTheStartWithAMessage) {
  const std::string why =
      "Another program holds Quellmark's single-instance name. Quellmark will not start.";
  const struct {
    const char* name;
    bool mutex;
    std::string logged;
  } cases[] = {
      {"both names", true, why},
      {"the restore event alone", false,
       why + " The event \"Local\\Quellmark.RestoreWindow\" was made by a process without "
             "administrator rights."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UserOwned owned;
    ASSERT_FALSE(owned.user.empty());
    UniqueHandle mutex(c.mutex ? CreateMutexW(&owned.attributes, TRUE,
                                              L"Local\\Quellmark.SingleInstance")
                               : nullptr);
    ASSERT_EQ(static_cast<bool>(mutex), c.mutex);
    UniqueHandle restore(
        CreateEventW(&owned.attributes, FALSE, FALSE, L"Local\\Quellmark.RestoreWindow"));
    ASSERT_TRUE(restore);

    ProgramCopy program;
    UniqueHandle process = testing::start_program(program.exe, L"", program.output());
    ASSERT_TRUE(process);
    EXPECT_EQ(close_start_refusal(GetProcessId(process.get())), why);
    EXPECT_EQ(wait_exit(process, 10000), 1u);
    EXPECT_EQ(WaitForSingleObject(restore.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    const std::string log = testing::read_file(program.log());
    EXPECT_NE(log.find("[ERROR] pid="), std::string::npos) << log;
    EXPECT_NE(log.find(c.logged + "\n"), std::string::npos) << log;
    EXPECT_NE(testing::read_file(program.output()).find(why), std::string::npos);
    EXPECT_EQ(log.find("Application exit completed."), std::string::npos) << log;
    // No watchdog was started.
    EXPECT_EQ(running_copies(program.exe), 0);
    if (mutex) ReleaseMutex(mutex.get());
  }
}

// Another process holds the name and answers for nothing: the start ends, says why, and fails.
TEST(ProgramProcess, AStartThatNobodyAnswersForLogsWhyItEnded) {
  UniqueHandle mutex(CreateMutexW(nullptr, TRUE, L"Local\\Quellmark.SingleInstance"));
  ASSERT_TRUE(mutex);

  ProgramCopy program;
  UniqueHandle process = testing::start_program(program.exe, L"", program.output());
  ASSERT_TRUE(process);
  const std::string why =
      "Quellmark did not start: another process holds its single-instance name, and no running "
      "instance could be asked to show its window (its restore event cannot be opened or set).";
  EXPECT_EQ(close_start_refusal(GetProcessId(process.get())), why);
  EXPECT_EQ(wait_exit(process, 10000), 1u);
  const std::string log = testing::read_file(program.log());
  EXPECT_NE(log.find("[ERROR] pid="), std::string::npos) << log;
  EXPECT_NE(log.find(why + " Failed to open the event \"Local\\Quellmark.RestoreWindow\": "),
            std::string::npos)
      << log;
  EXPECT_NE(testing::read_file(program.output()).find(why), std::string::npos);
  EXPECT_EQ(log.find("Application exit completed."), std::string::npos) << log;
  ReleaseMutex(mutex.get());
}

// Under Wine, makes the executable of this file name prefer DLLs in its own folder to Wine's
// own, as Windows does for DLLs that are not KnownDLLs; Wine reads this per program. Removed
// again at the end.
class PreferLocalDlls {
 public:
  PreferLocalDlls(const std::wstring& executable, const std::vector<std::wstring>& dlls)
      : key_(L"Software\\Wine\\AppDefaults\\" + executable) {
    HKEY overrides = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, (key_ + L"\\DllOverrides").c_str(), 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &overrides, nullptr) != ERROR_SUCCESS) {
      ADD_FAILURE() << "cannot write the DLL override";
      return;
    }
    const std::wstring order = L"native,builtin";
    for (const std::wstring& dll : dlls) {
      RegSetValueExW(overrides, dll.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(order.c_str()),
                     static_cast<DWORD>((order.size() + 1) * sizeof(wchar_t)));
    }
    RegCloseKey(overrides);
  }
  ~PreferLocalDlls() { RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str()); }

 private:
  std::wstring key_;
};

// The markers planted beside the program: the DLLs it delay-loads, and those Wine's own DLLs load
// in turn (the two it imports at load time, kernel32 and msvcrt, are KnownDLLs on Windows).
const std::vector<std::wstring> kPlantedMarkers = {
    L"comctl32.dll", L"version.dll",  L"imm32.dll",    L"shcore.dll",        L"winspool.drv",
    L"user32.dll",   L"gdi32.dll",    L"shell32.dll",  L"advapi32.dll",      L"ole32.dll",
    L"oleaut32.dll", L"comdlg32.dll", L"d2d1.dll",     L"winhttp.dll",       L"winmm.dll",
    L"windowscodecs.dll", L"dbghelp.dll"};

std::vector<std::wstring> override_names(const std::vector<std::wstring>& files) {
  std::vector<std::wstring> names;
  for (const std::wstring& file : files) {
    const fs::path path(file);
    names.push_back(path.extension() == L".dll" ? path.stem().wstring() : file);
  }
  return names;
}

std::vector<std::wstring> loaded_markers(const fs::path& folder) {
  std::vector<std::wstring> loaded;
  for (const std::wstring& file : kPlantedMarkers) {
    if (fs::exists(folder / (file + L".loaded"))) loaded.push_back(file);
  }
  if (fs::exists(folder / "loaded-planted-dll.txt")) loaded.push_back(L"DWrite.dll");
  return loaded;
}

std::string joined(const std::vector<std::wstring>& names) {
  std::string text;
  for (const std::wstring& name : names) text += (text.empty() ? "" : ", ") + platform::windows::to_utf8(name);
  return text;
}

// No planted system DLL beside the program is ever loaded: not at start, not when the window's
// text is drawn. The same plants beside executables that load them by their bare names are
// loaded, which shows each plant works.
TEST(ProgramProcess, APlantedDllBesideTheProgramIsNotLoaded) {
  ProgramCopy program;
  const fs::path built = testing::built_program().parent_path();
  const fs::path folder = program.dir.path();
  fs::copy_file(built / "planted" / "DWrite.dll", folder / "DWrite.dll");
  for (const std::wstring& file : kPlantedMarkers) {
    fs::copy_file(built / "planted" / file, folder / file);
  }
  std::vector<std::wstring> overrides = override_names(kPlantedMarkers);
  overrides.push_back(L"dwrite");

  const fs::path direct = folder / "imports_dwrite_directly.exe";
  const fs::path loader = folder / "load_by_name.exe";
  const fs::path planted_program = folder / "quellmark_beside_a_plant.exe";
  fs::copy_file(program.exe, planted_program);
  PreferLocalDlls direct_prefers(direct.filename().wstring(), {L"dwrite"});
  PreferLocalDlls loader_prefers(loader.filename().wstring(), overrides);
  PreferLocalDlls program_prefers(planted_program.filename().wstring(), overrides);

  fs::copy_file(built / "quellmark_gallery.exe", direct);
  UniqueHandle control = testing::start_program(direct, L"--no-such-option");
  ASSERT_TRUE(control);
  EXPECT_EQ(wait_exit(control, 30000), 2u);
  fs::copy_file(built / "planted" / "load_by_name.exe", loader);
  std::wstring names;
  for (const std::wstring& file : kPlantedMarkers) names += (names.empty() ? L"" : L" ") + file;
  UniqueHandle loads = testing::start_program(loader, names);
  ASSERT_TRUE(loads);
  EXPECT_EQ(wait_exit(loads, 30000), 0u);
  std::vector<std::wstring> expected = kPlantedMarkers;
  expected.push_back(L"DWrite.dll");
  ASSERT_EQ(loaded_markers(folder), expected) << "a plant did not load where it should";
  for (const std::wstring& file : kPlantedMarkers) fs::remove(folder / (file + L".loaded"));
  fs::remove(folder / "loaded-planted-dll.txt");

  UniqueHandle process = testing::start_program(planted_program);
  ASSERT_TRUE(process);
  ASSERT_EQ(exit_through_prompt(process), 0u);
  EXPECT_EQ(joined(loaded_markers(folder)), "");
  const std::string log = testing::read_file(program.log());
  EXPECT_NE(log.find("Application exit completed.\n"), std::string::npos) << log;
}

// The image itself: at load time it imports only the two KnownDLLs, and its load configuration
// asks the loader to resolve every dependency from System32 alone.
TEST(ProgramProcess, TheProgramImportsOnlyKnownDllsAndAsksForSystem32) {
  UniqueHandle file(CreateFileW(testing::built_program().wstring().c_str(), GENERIC_READ,
                                FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_NE(file.get(), INVALID_HANDLE_VALUE);
  UniqueHandle mapping(
      CreateFileMappingW(file.get(), nullptr, PAGE_READONLY | SEC_IMAGE, 0, 0, nullptr));
  ASSERT_TRUE(mapping);
  const auto* base = static_cast<const BYTE*>(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(base, nullptr);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY* directories = nt->OptionalHeader.DataDirectory;

  std::vector<std::string> imports;
  const IMAGE_DATA_DIRECTORY& import_directory = directories[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (const auto* entry =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + import_directory.VirtualAddress);
       entry->Name != 0; ++entry) {
    std::string name(reinterpret_cast<const char*>(base + entry->Name));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    imports.push_back(name);
  }
  EXPECT_EQ(imports, (std::vector<std::string>{"kernel32.dll", "msvcrt.dll"}));

  const IMAGE_DATA_DIRECTORY& config_directory = directories[IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG];
  ASSERT_NE(config_directory.VirtualAddress, 0u);
  const auto* config =
      reinterpret_cast<const IMAGE_LOAD_CONFIG_DIRECTORY64*>(base + config_directory.VirtualAddress);
  EXPECT_EQ(config->Size, config_directory.Size);
  // DependentLoadFlags, which mingw-w64's headers call Reserved1.
  EXPECT_EQ(config->Reserved1, LOAD_LIBRARY_SEARCH_SYSTEM32);
  UnmapViewOfFile(base);
}

TEST(ProgramProcess, RelaunchCopyWaitsForTheMutex) {
  UniqueHandle mutex(CreateMutexW(nullptr, TRUE, L"Local\\Quellmark.SingleInstance"));
  ASSERT_TRUE(mutex);

  ProgramCopy program;
  UniqueHandle process = testing::start_program(program.exe, L"--quellmark-elevated-relaunch");
  ASSERT_TRUE(process);
  EXPECT_EQ(wait_exit(process, 1500), static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_FALSE(fs::exists(program.log()));
  EXPECT_EQ(running_copies(program.exe), 1);

  ReleaseMutex(mutex.get());
  ASSERT_EQ(exit_through_prompt(process), 0u);
  const std::string log = testing::read_file(program.log());
  EXPECT_NE(log.find("[START]"), std::string::npos) << log;
  EXPECT_NE(log.find("Application exit completed.\n"), std::string::npos) << log;
}

TEST(ProgramProcess, ASecondStartRestoresTheMinimisedWindow) {
  ProgramCopy program;
  UniqueHandle process = testing::start_program(program.exe);
  ASSERT_TRUE(process);
  HWND window = testing::find_program_window(GetProcessId(process.get()));
  ASSERT_NE(window, nullptr);
  ShowWindow(window, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(window));

  // The first instance made both names: the second start signals it and ends without a log
  // of its own (its log would start with a header of its own).
  UniqueHandle second = testing::start_program(program.exe);
  ASSERT_TRUE(second);
  EXPECT_EQ(wait_exit(second, 10000), 0u);
  const std::string log = testing::read_file(program.log());
  EXPECT_EQ(log.find("[START]"), log.rfind("[START]")) << log;
  bool restored = false;
  for (int i = 0; i < 100 && !restored; ++i) {
    restored = !IsIconic(window) && IsWindowVisible(window);
    if (!restored) Sleep(50);
  }
  EXPECT_TRUE(restored);
  EXPECT_EQ(wait_exit(process, 0), static_cast<DWORD>(STILL_ACTIVE));
  ASSERT_TRUE(testing::exit_through_prompt(window, process.get()));
  EXPECT_EQ(wait_exit(process, 0), 0u);
}

// A start still running when the test ends early is ended, so its folder can go.
struct EndWhenDone {
  const UniqueHandle& process;
  ~EndWhenDone() {
    if (process && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT)
      TerminateProcess(process.get(), 9);
  }
};

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// Two starts at once, again and again: one becomes the program and opens its window; the other
// reaches it and ends with success at once, which a message box would not let it do. Both logs
// hold only whole records, one run's worth per round.
TEST(ProgramProcess, TwoStartsAtOnceMakeOneProgramAndNoError) {
  ProgramCopy program;
  constexpr int kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    UniqueHandle starts[2];
    UniqueHandle threads[2];
    EndWhenDone end_first{starts[0]};
    EndWhenDone end_second{starts[1]};
    for (int i = 0; i < 2; ++i) {
      starts[i] = testing::start_program(program.exe, L"", {}, &threads[i]);
      ASSERT_TRUE(starts[i]);
    }
    // Released together, so that both reach the single-instance name at about the same moment.
    for (const UniqueHandle& thread : threads) ResumeThread(thread.get());

    HANDLE both[2] = {starts[0].get(), starts[1].get()};
    const DWORD first = WaitForMultipleObjects(2, both, FALSE, 20000);
    ASSERT_LT(first - WAIT_OBJECT_0, 2u) << "neither start ended: each is showing a window or a box";
    const UniqueHandle& second = starts[first - WAIT_OBJECT_0];
    const UniqueHandle& running = starts[1 - (first - WAIT_OBJECT_0)];
    EXPECT_EQ(wait_exit(second, 0), 0u);
    HWND window = testing::find_program_window(GetProcessId(running.get()));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(wait_exit(running, 0), static_cast<DWORD>(STILL_ACTIVE));
    ASSERT_TRUE(testing::exit_through_prompt(window, running.get()));
    EXPECT_EQ(wait_exit(running, 0), 0u);
  }

  const std::string log = testing::read_file(program.log());
  EXPECT_EQ(testing::read_log_lines(log).broken, std::vector<std::string>{}) << log;
  EXPECT_EQ(occurrences(log, "[START]"), static_cast<std::size_t>(kRounds)) << log;
  EXPECT_EQ(occurrences(log, "] pid="), occurrences(log, "\n")) << log;
  EXPECT_EQ(occurrences(log, " Application exit completed.\n"), static_cast<std::size_t>(kRounds))
      << log;
  EXPECT_EQ(log.find("did not start"), std::string::npos) << log;
  const std::string watchdog_log =
      testing::read_file(program.dir.path() / "quellmark-recovery.log");
  EXPECT_EQ(testing::read_log_lines(watchdog_log).broken, std::vector<std::string>{})
      << watchdog_log;
}

}  // namespace
}  // namespace quellmark
