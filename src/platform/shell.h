#pragma once

// The Windows shell's dialogs and launchers: file dialogs, the colour dialog, a file's properties
// sheet, Explorer with a file selected, and links in the default browser. Every call blocks the
// thread that makes it, so the interface makes them on worker threads.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quellmark::platform {

struct FileDialogRequest {
  enum class Kind : std::uint8_t { Save, Open };
  Kind kind = Kind::Open;
  std::string title;
  std::string filter_name;
  std::vector<std::string> extensions;  // without the dot
  std::optional<std::string> directory;
  std::optional<std::string> file_name;
  void* parent = nullptr;  // the owner window, when known
};

// The colour dialog's sixteen custom colours, as COLORREF values (0x00BBGGRR).
using CustomColorSlots = std::array<std::uint32_t, 16>;

enum class PropertiesOutcome : std::uint8_t { Shown, ComFailed, Refused };

struct PropertiesResult {
  PropertiesOutcome outcome = PropertiesOutcome::Shown;
  std::uint32_t hresult = 0;  // ComFailed: what CoInitializeEx returned
};

struct ExplorerFailure {
  bool no_windows_directory = false;  // else the start failed
  std::uint32_t code = 0;
  std::string text;  // the system's text for a failed start
};

class ShellServices {
 public:
  virtual ~ShellServices() = default;
  // The chosen file's full path, or none when the dialog was closed.
  virtual std::optional<std::string> show_file_dialog(const FileDialogRequest& request) = 0;
  // ChooseColorW with the custom part open and `initial` (COLORREF) selected: the chosen COLORREF,
  // none when cancelled, or CommDlgExtendedError's code. The slots may be changed by the user.
  virtual Result<std::optional<std::uint32_t>, std::uint32_t> choose_color(
      void* owner, std::uint32_t initial, CustomColorSlots& slots) = 0;
  // Whether the path's attributes can be read (links followed) and it names a file.
  virtual bool is_file(std::string_view path) = 0;
  // SHObjectProperties for the file, inside its own COM apartment.
  virtual PropertiesResult show_file_properties(std::string_view path) = 0;
  // Starts the Windows folder's explorer.exe with the one argument, without waiting for it.
  virtual Result<void, ExplorerFailure> start_explorer(std::string_view argument) = 0;
  // ShellExecuteW "open": its result when that is 32 or less.
  virtual Result<void, std::int64_t> open_url(std::string_view url) = 0;
};

}  // namespace quellmark::platform
