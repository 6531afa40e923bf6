#include "platform/windows/child_process.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/windows/handle.h"
#include "platform/windows/self_process.h"
#include "platform/windows/wide.h"
#include "platform/windows/win_error.h"

namespace quellmark::platform::windows {

namespace {

std::string last_error_text() { return windows_error_text(GetLastError()); }

class HandleWriter final : public ByteWriter {
 public:
  HandleWriter(HANDLE handle, bool owned) : handle_(handle), owned_(owned) {}
  ~HandleWriter() override {
    if (owned_ && handle_) CloseHandle(handle_);
  }
  Result<void> write_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
      if (!WriteFile(handle_, bytes.data(), chunk, &written, nullptr))
        return fail(last_error_text());
      bytes.remove_prefix(written);
    }
    return {};
  }
  // Pipe and console writes are not buffered here; FlushFileBuffers on a pipe would wait for the
  // reader.
  Result<void> flush() override { return {}; }

 private:
  HANDLE handle_;
  bool owned_;
};

class HandleReader final : public ByteReader {
 public:
  HandleReader(HANDLE handle, bool owned) : handle_(handle), owned_(owned) {}
  ~HandleReader() override {
    if (owned_ && handle_) CloseHandle(handle_);
  }
  Result<std::size_t> read(char* buffer, std::size_t capacity) override {
    DWORD read = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(capacity, 1u << 20));
    if (!ReadFile(handle_, buffer, want, &read, nullptr)) {
      const DWORD code = GetLastError();
      // The writer closed its end: the end of the stream.
      if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return std::size_t{0};
      return fail(windows_error_text(code));
    }
    return static_cast<std::size_t>(read);
  }

 private:
  HANDLE handle_;
  bool owned_;
};

class WindowsChildExitWait final : public ChildExitWait {
 public:
  explicit WindowsChildExitWait(HANDLE process) : process_(process) {}
  bool wait() override { return WaitForSingleObject(process_.get(), INFINITE) == WAIT_OBJECT_0; }

 private:
  UniqueHandle process_;
};

class WindowsChildProcess final : public ChildProcess {
 public:
  WindowsChildProcess(PROCESS_INFORMATION info, HANDLE input, HANDLE output)
      : process_(info.hProcess),
        thread_(info.hThread),
        id_(info.dwProcessId),
        input_(std::make_unique<HandleWriter>(input, true)),
        output_(std::make_unique<HandleReader>(output, true)) {}

  std::uint32_t process_id() const override { return id_; }

  Result<std::optional<std::uint32_t>> poll_exit() override {
    const DWORD wait = WaitForSingleObject(process_.get(), 0);
    if (wait == WAIT_TIMEOUT) return std::optional<std::uint32_t>();
    if (wait != WAIT_OBJECT_0) return fail(last_error_text());
    DWORD code = 0;
    if (!GetExitCodeProcess(process_.get(), &code)) return fail(last_error_text());
    return std::optional<std::uint32_t>(code);
  }

  std::unique_ptr<ChildExitWait> exit_wait() override {
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), process_.get(), GetCurrentProcess(), &copy,
                         SYNCHRONIZE, FALSE, 0))
      return nullptr;
    return std::make_unique<WindowsChildExitWait>(copy);
  }

  Result<void> terminate(std::uint32_t exit_code) override {
    if (!TerminateProcess(process_.get(), exit_code)) return fail(last_error_text());
    // The end is asynchronous; whatever still runs of it runs none of the child's own code.
    WaitForSingleObject(process_.get(), kTerminateWaitMs);
    return {};
  }

  std::unique_ptr<ByteWriter> take_input() override { return std::move(input_); }
  std::unique_ptr<ByteReader> take_output() override { return std::move(output_); }

 private:
  static constexpr DWORD kTerminateWaitMs = 1000;
  UniqueHandle process_;
  UniqueHandle thread_;
  DWORD id_;
  std::unique_ptr<ByteWriter> input_;
  std::unique_ptr<ByteReader> output_;
};

// The volume and file index of the file at `path`: the same for every name of one file (a
// substituted or mapped drive, a junction or link on the way, a short 8.3 name, another case).
std::optional<std::pair<DWORD, ULONGLONG>> file_identity(const wchar_t* path) {
  UniqueHandle file(CreateFileW(path, FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  BY_HANDLE_FILE_INFORMATION information{};
  if (!file || !GetFileInformationByHandle(file.get(), &information)) return std::nullopt;
  return std::pair{information.dwVolumeSerialNumber,
                   (static_cast<ULONGLONG>(information.nFileIndexHigh) << 32) |
                       information.nFileIndexLow};
}

// Whether `child` runs the file `program` names and was created no earlier than `launcher`.
bool launched_by(HANDLE launcher, HANDLE child, const std::wstring& program) {
  FILETIME created[2], exited, kernel, user;
  if (!GetProcessTimes(launcher, &created[0], &exited, &kernel, &user) ||
      !GetProcessTimes(child, &created[1], &exited, &kernel, &user) ||
      CompareFileTime(&created[1], &created[0]) < 0)
    return false;
  std::wstring image(32768, L'\0');
  DWORD size = static_cast<DWORD>(image.size());
  if (!QueryFullProcessImageNameW(child, 0, image.data(), &size)) return false;
  image.resize(size);
  // The two names come from different calls and may spell one file differently.
  return names_same_file(image, program);
}

}  // namespace

bool names_same_file(const std::wstring& a, const std::wstring& b) {
  const auto first = file_identity(a.c_str());
  return first && first == file_identity(b.c_str());
}

std::wstring quote_argument(std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos)
    return std::wstring(argument);
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"')
      out.append(backslashes * 2 + 1, L'\\');
    else
      out.append(backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

Result<std::unique_ptr<ChildProcess>> WindowsChildProcesses::start_piped(
    std::string_view executable, const std::vector<std::string>& arguments) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE child_in = nullptr, parent_in = nullptr, parent_out = nullptr, child_out = nullptr;
  if (!CreatePipe(&child_in, &parent_in, &inherit, 0))
    return fail("CreatePipe failed: " + last_error_text());
  UniqueHandle child_in_owner(child_in), parent_in_owner(parent_in);
  if (!CreatePipe(&parent_out, &child_out, &inherit, 0))
    return fail("CreatePipe failed: " + last_error_text());
  UniqueHandle parent_out_owner(parent_out), child_out_owner(child_out);
  // Only the child's ends are inherited; the parent's ends must close when the parent dies.
  SetHandleInformation(parent_in, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(parent_out, HANDLE_FLAG_INHERIT, 0);

  const std::wstring program = to_wide(executable);
  std::wstring command = quote_argument(program);
  if (tree_ == ChildTree::OutsideThroughWatchdogLauncher) command += L" " + std::wstring(kWatchdogLauncherSwitch);
  for (const std::string& argument : arguments)
    command += L" " + quote_argument(to_wide(argument));

  // The child's standard error is discarded.
  UniqueHandle discard(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherit, OPEN_EXISTING, 0, nullptr));

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = child_in;
  startup.hStdOutput = child_out;
  startup.hStdError = discard.get();
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                      nullptr, nullptr, &startup, &info))
    return fail("CreateProcessW failed: " + last_error_text());
  if (tree_ == ChildTree::OutsideThroughWatchdogLauncher) {
    // The launcher starts the child and ends at once with the child's id.
    CloseHandle(info.hThread);
    UniqueHandle launcher(info.hProcess);
    if (WaitForSingleObject(launcher.get(), 10000) != WAIT_OBJECT_0) {
      TerminateProcess(launcher.get(), 0);
      return fail("The watchdog launcher did not end.");
    }
    DWORD id = 0;
    if (!GetExitCodeProcess(launcher.get(), &id) || id == 0)
      return fail("The watchdog launcher could not start the child.");
    // The child holds its ends of the pipes and waits on them: its id is still its own.
    HANDLE child = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE,
                               FALSE, id);
    if (!child) return fail("OpenProcess for the launched child failed: " + last_error_text());
    UniqueHandle child_owner(child);
    // A launcher ended from outside leaves an exit code of its killer's choosing: the process
    // that code names is taken for the child only when it runs this executable and was started
    // after the launcher.
    if (!launched_by(launcher.get(), child, program))
      return fail("The watchdog launcher ended without starting the child.");
    info = PROCESS_INFORMATION{child_owner.release(), nullptr, id, 0};
  }
  return std::unique_ptr<ChildProcess>(std::make_unique<WindowsChildProcess>(
      info, parent_in_owner.release(), parent_out_owner.release()));
}

bool watchdog_launcher_requested() {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!arguments) return false;
  const bool asked = count >= 2 && std::wstring_view(arguments[1]) == kWatchdogLauncherSwitch;
  LocalFree(arguments);
  return asked;
}

void run_watchdog_launcher() {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  const std::optional<std::wstring> module = own_module_path();
  if (!arguments || !module) ExitProcess(0);
  const std::wstring& program = *module;
  std::wstring command = quote_argument(program);
  for (int i = 2; i < count; ++i)
    command += L" " + quote_argument(arguments[i]);
  LocalFree(arguments);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  // Out of the caller's job too, where the job lets a child break away.
  BOOL started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                                CREATE_NO_WINDOW | CREATE_BREAKAWAY_FROM_JOB, nullptr, nullptr,
                                &startup, &info);
  if (!started && GetLastError() == ERROR_ACCESS_DENIED) {
    started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                             CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info);
  }
  if (!started) ExitProcess(0);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  ExitProcess(info.dwProcessId);
}

StandardStreams standard_streams() {
  static HandleReader input(GetStdHandle(STD_INPUT_HANDLE), false);
  static HandleWriter output(GetStdHandle(STD_OUTPUT_HANDLE), false);
  static HandleWriter error(GetStdHandle(STD_ERROR_HANDLE), false);
  return StandardStreams{input, output, error};
}

}  // namespace quellmark::platform::windows
