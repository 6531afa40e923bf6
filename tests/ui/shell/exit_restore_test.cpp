// The whole program on the simulated machine, closed through the exit prompt while no shutdown
// thread can start: the teardown still restores what the runtime changed, and the watchdog is
// shut down once, by the entry.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "core/paths.h"
#include "settings/settings_writer.h"
#include "support/fake_program.h"
#include "support/temp_dir.h"
#include "ui/shell/root_view.h"
#include "ui/ui_fixture.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;

// The process whose priority the runtime lowers, and which must have its old priority back at the
// end.
constexpr std::uint32_t kToolPid = 300;

// A watchdog child that acknowledges every journal line and exits with 0 once its input ends.
class LoopbackChildren final : public platform::ChildProcesses {
 public:
  // Each thread runs until its input ends, so this blocks until the other side has closed every
  // input it was given.
  ~LoopbackChildren() override {
    for (std::thread& t : threads_) t.join();
  }
  Result<std::unique_ptr<platform::ChildProcess>> start_piped(
      std::string_view, const std::vector<std::string>&) override;
  // Atomic because the child threads count while the test's own thread reads.
  std::atomic<int> inputs_closed{0};

 private:
  std::vector<std::thread> threads_;
};

class LoopbackChild final : public platform::ChildProcess {
 public:
  LoopbackChild(std::unique_ptr<platform::ByteWriter> input,
                std::unique_ptr<platform::ByteReader> output, std::shared_ptr<std::atomic<bool>> ended)
      : input_(std::move(input)), output_(std::move(output)), ended_(std::move(ended)) {}
  std::uint32_t process_id() const override { return 5000; }
  // No value while the child is running, and exit code 0 once its thread has set the flag.
  Result<std::optional<std::uint32_t>> poll_exit() override {
    if (ended_->load()) return std::optional<std::uint32_t>(0);
    return std::optional<std::uint32_t>();
  }
  // Only marks the child as ended. Its thread still reads on until the input closes, so a
  // terminated child is not counted in inputs_closed by this.
  Result<void> terminate(std::uint32_t) override {
    ended_->store(true);
    return {};
  }
  // Hands the pipe's end over to the caller; a second call returns null.
  std::unique_ptr<platform::ByteWriter> take_input() override { return std::move(input_); }
  std::unique_ptr<platform::ByteReader> take_output() override { return std::move(output_); }

 private:
  std::unique_ptr<platform::ByteWriter> input_;
  std::unique_ptr<platform::ByteReader> output_;
  // Shared with the child's thread, because either side may be gone before the other.
  std::shared_ptr<std::atomic<bool>> ended_;
};

Result<std::unique_ptr<platform::ChildProcess>> LoopbackChildren::start_piped(
    std::string_view, const std::vector<std::string>&) {
  // Two pipes, one for each direction. The thread takes the reader of the first and the writer of
  // the second, and the returned child gets the two opposite ends.
  auto to_child = std::make_shared<testing::MemoryPipe>();
  auto from_child = std::make_shared<testing::MemoryPipe>();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  threads_.emplace_back([this, to_child, from_child, ended] {
    std::unique_ptr<platform::ByteReader> in = std::move(to_child->reader);
    std::unique_ptr<platform::ByteWriter> out = std::move(from_child->writer);
    char c;
    for (;;) {
      // Reads byte by byte, so a line may arrive in pieces. A failed read ends the loop just as
      // the end of the input does.
      auto read = in->read(&c, 1);
      if (!read || *read == 0) break;
      // One answer for each line end: "a\nb\n" gets "ok\n" twice. The result is ignored, since the
      // other side may already have stopped reading.
      if (c == '\n') (void)out->write_all("ok\n");
    }
    // Counted before the flag is set, so whoever has seen the exit code from poll_exit() can rely
    // on the count being up to date.
    ++inputs_closed;
    out.reset();
    ended->store(true);
  });
  // The input's writer has to leave the shared pipe here. The thread itself keeps that pipe alive,
  // so a writer left inside would never be closed and the thread would wait forever.
  return std::unique_ptr<platform::ChildProcess>(std::make_unique<LoopbackChild>(
      std::move(to_child->writer), std::move(from_child->reader), ended));
}

// Runs the interface headless: waits for the runtime's change, then closes the window and
// confirms the exit while threads are refused.
class HeadlessInterface final : public InterfaceLauncher {
 public:
  HeadlessInterface(testing::FakeProgram& program, testing::FakeProcessControl& control)
      : program_(program), control_(control) {}

  Result<void> run(BootContext context) override {
    // These stand outside the block below, so they outlive the application, which is destroyed at
    // the block's end.
    testing::FakeThreadStarter threads;
    testing::FakeHttpsClient https;
    testing::FakeShellServices shell;
    testing::FakeWindowControl windows;
    testing::FakeEffectivePowerModes power_modes;
    testing::FakeMemoryInformation memory;
    testing::FakeLocalTime local_time;
    testing::FakeDashboard dashboard;
    testing::FakeTrayShell tray;
    testing::FakeAppearance appearance;
    testing::FakeRegistry registry;
    // Processes, power, paths and the program's own identity come from the simulated program, so
    // the interface and the runtime work on the same machine; the rest are fakes of this run only.
    UiServices services{threads,     https,   shell,       windows,
                        power_modes, memory,  local_time,  program_.machine_system.processes,
                        program_.power, program_.paths, program_.base.self, system_clock(),
                        nullptr,     dashboard.starter(), tray, appearance, registry};
    {
      toolkit::testing::Headless headless(make_application(std::move(context), services),
                                          {1120, 760});
      headless.process();
      const auto deadline = std::chrono::steady_clock::now() + 20s;
      // The runtime works on its own threads, so the change is polled for every 10 ms, for at most
      // 20 seconds. Running out of time ends the loop without an error.
      while (control_.attributes(kToolPid).priority_class != platform::kIdlePriorityClass &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
      }
      // Read once more after the loop, which may have ended by the change or by the deadline.
      changed = control_.attributes(kToolPid).priority_class == platform::kIdlePriorityClass;
      // Refused only now, after the change was seen, so the threads needed up to this point could
      // start and the shutdown job cannot.
      threads.refuse("Not enough memory resources are available (os error 8)");
      headless.send({toolkit::CloseRequested{}});
      toolkit::testing::RecordingRenderer renderer;
      // Builds the view with the prompt that the close request opened; the search below can only
      // find a button that has been laid out.
      headless.frame();
      // The prompt's Exit button, as the user would press it.
      class Regions final : public toolkit::CollectingOperation {
       public:
        void container(const toolkit::WidgetId* id, const toolkit::Rectangle& bounds) override {
          // Widgets without a name come with a null id, so that is tested before the name is
          // compared.
          if (id != nullptr && id->name == exit_prompt_button_id("tray.exit")) exit = bounds;
        }
        void finish() override {}
        std::optional<toolkit::Rectangle> exit;
      } regions;
      headless.runtime().user_interface()->operate(regions);
      // If the prompt did not appear there is nothing to press. No exit is then requested, and the
      // run is reported as failed through ended.
      if (regions.exit) {
        headless.send({toolkit::CursorMoved{regions.exit->center()},
                       toolkit::ButtonPressed{toolkit::MouseButton::Left},
                       toolkit::ButtonReleased{toolkit::MouseButton::Left}});
      }
      ended = headless.process_until([&] { return headless.runtime().exit_requested(); });
    }
    // Comes after the block, when the application is gone and can start no more threads.
    threads.join();
    return {};
  }

  // Both results are read by run_whole_program() once the entry has returned.
  bool changed = false;
  bool ended = false;

 private:
  testing::FakeProgram& program_;
  testing::FakeProcessControl& control_;
};

// The entry with the headless interface; 0 when the change was made, the exit ended, the change
// was restored and the watchdog's input was closed exactly once.
int run_whole_program(const std::filesystem::path& executable) {
  testing::FakeProgram program;
  // Places the program in the test's directory, where the settings file is written and the log is
  // read.
  program.base.self.executable = path_to_utf8(executable);
  // The program's own entry on the simulated machine; its pid, 4242, is the one expected in the
  // log lines.
  program.machine_system.processes.add(4242, "quellmark.exe", "C:\\Q\\quellmark.exe");
  program.machine_system.processes.add(kToolPid, "tool.exe", "C:\\Tools\\tool.exe")
      .creation_time = 9;
  LoopbackChildren children;
  HeadlessInterface interface_run(program, program.process_control);
  ProgramServices services{program.platform, children,         program.own_power,
                           program.paths,    program.watchdog, program.machine,
                           &interface_run};
  const int code = run_program_entry({"quellmark.exe"}, services);
  // Looked at only after the entry has returned, so that the whole teardown has had its chance to
  // restore the priority.
  const bool restored = program.process_control.attributes(kToolPid).priority_class == 0x20;
  // The count must be exactly 1: 0 would mean that the watchdog was never shut down, and 2 that a
  // second one had been started and closed.
  return code == 0 && interface_run.changed && interface_run.ended && restored &&
                 children.inputs_closed == 1
             ? 0
             : 1;
}

TEST(ExitRestoreDeathTest, ARefusedShutdownThreadStillRestoresAndShutsTheWatchdogDownOnce) {
  // The program starts threads, so the child process executes the test binary afresh and comes to
  // the statement through this test again; the lines above it run in both processes.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::TempDir dir("ui-exit-restore");
  Settings settings = default_settings();
  settings.general.check_for_updates = false;
  // Sets up the one change to watch: with foreground and visible window detection off, tool.exe
  // counts as a background process and gets the Idle priority.
  settings.process_priority.enabled = true;
  settings.process_priority.foreground_detection_enabled = false;
  settings.process_priority.visible_window_detection_enabled = false;
  settings.process_priority.background_priority = PriorityClass::Idle;
  settings.process_priority.preserve_background_priority = false;
  testing::write_file(dir / "settings.toml", *settings_toml_text(settings));
  // The program runs in the child process, whose exit code is all that comes back directly: 0 when
  // every condition held. The details are read from the log afterwards.
  EXPECT_EXIT(std::exit(run_whole_program(dir / "quellmark.exe")),
      ::testing::ExitedWithCode(0), "");
  const std::string log = testing::read_file(dir / "quellmark-diagnostics.log");
  EXPECT_NE(log.find("[INFO] pid=4242 Exit requested; restoring managed state.\n"),
            std::string::npos)
      << log;
  const std::string refused =
      "[ERROR] pid=4242 Not enough memory resources are available (os error 8)\n";
  // Needed beside the next check, because a text that is missing gives the same result from find
  // and rfind.
  EXPECT_NE(log.find(refused), std::string::npos) << log;
  // First and last occurrence are the same place, so the refusal was logged once and the shutdown
  // was not tried a second time.
  EXPECT_EQ(log.find(refused), log.rfind(refused)) << log;
  // The completion has to be the very last line: the teardown reached its end, and nothing was
  // logged after it.
  EXPECT_TRUE(log.ends_with("[INFO] pid=4242 Application exit completed.\n")) << log;
}

}  // namespace
}  // namespace quellmark
