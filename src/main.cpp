// Program entry of quellmark.exe.

#include "platform/windows/self_process.h"
#include "platform/windows/windows_platform.h"
#include "program_entry.h"

int main() {
  quellmark::platform::windows::WindowsPlatform windows;
  quellmark::platform::Platform platform = windows.platform();
  return quellmark::run_program_entry(quellmark::platform::windows::command_line_arguments(),
                                      platform);
}
