#include "ui/tasks/shell_jobs.h"

#include <cstdio>

#include "core/windows_path.h"

namespace quellmark {

namespace {

constexpr const char* kPathUnavailable = "The process executable path is unavailable.";
constexpr const char* kInvalidLink = "Only valid HTTPS links can be opened.";

// The next code point of UTF-8 text; invalid bytes read as themselves.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  const auto byte = static_cast<unsigned char>(text[i]);
  int length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 1;
  if (i + length > text.size()) length = 1;
  char32_t value = length == 1 ? byte : byte & (0x7F >> length);
  for (int k = 1; k < length; ++k)
    value = (value << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  i += length;
  return value;
}

bool refused_in_link(char32_t c) {
  return c <= 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace

std::uint32_t rgb_to_colorref(std::uint32_t rgb) {
  return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

std::uint32_t colorref_to_rgb(std::uint32_t colorref) { return rgb_to_colorref(colorref); }

platform::CustomColorSlots custom_color_slots(const std::vector<std::uint32_t>& palette) {
  platform::CustomColorSlots slots;
  slots.fill(rgb_to_colorref(0xFFFFFF));
  for (std::size_t i = 0; i < palette.size() && i < slots.size(); ++i)
    slots[i] = rgb_to_colorref(palette[i]);
  return slots;
}

Result<std::optional<std::uint32_t>, std::string> pick_color(platform::ShellServices& shell,
                                                              void* owner, std::uint32_t initial,
                                                              std::vector<std::uint32_t> palette) {
  platform::CustomColorSlots slots = custom_color_slots(palette);
  auto chosen = shell.choose_color(owner, rgb_to_colorref(initial), slots);
  if (!chosen) {
    char text[40];
    std::snprintf(text, sizeof text, "Color dialog failed (0x%08X)",
                  static_cast<unsigned>(chosen.error()));
    return Err<std::string>{text};
  }
  if (!*chosen) return std::optional<std::uint32_t>();
  return std::optional<std::uint32_t>(colorref_to_rgb(**chosen));
}

std::optional<std::string> open_executable_properties(platform::ShellServices& shell,
                                                      std::string path) {
  if (!is_absolute_windows_path(path) || !shell.is_file(path)) return std::string(kPathUnavailable);
  const platform::PropertiesResult shown = shell.show_file_properties(path);
  if (shown.outcome == platform::PropertiesOutcome::ComFailed) {
    char text[80];
    std::snprintf(text, sizeof text, "Could not initialize Windows properties: 0x%x.",
                  static_cast<unsigned>(shown.hresult));
    return std::string(text);
  }
  if (shown.outcome == platform::PropertiesOutcome::Refused)
    return std::string("Could not open the executable properties.");
  return std::nullopt;
}

std::optional<std::string> explorer_select_argument(std::string_view path) {
  if (!is_absolute_windows_path(path) || path.find('"') != std::string_view::npos)
    return std::nullopt;
  return "/select,\"" + std::string(path) + "\"";
}

std::optional<std::string> open_file_location(platform::ShellServices& shell, std::string path) {
  std::optional<std::string> argument = explorer_select_argument(path);
  if (!argument) return std::string(kPathUnavailable);
  auto started = shell.start_explorer(*argument);
  if (started) return std::nullopt;
  const platform::ExplorerFailure& failure = started.error();
  if (failure.no_windows_directory) {
    return "Could not locate Windows Explorer (Win32 error " + std::to_string(failure.code) +
           ").";
  }
  return "Could not open the process location: " + failure.text + ".";
}

std::optional<std::string> check_https_link(std::string_view link) {
  constexpr std::string_view kScheme = "https://";
  if (link.size() <= 7 || link.substr(0, kScheme.size()) != kScheme) return std::string(kInvalidLink);
  const std::string_view rest = link.substr(kScheme.size());
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty() || authority.find('@') != std::string_view::npos)
    return std::string(kInvalidLink);
  for (std::size_t i = 0; i < link.size();) {
    if (refused_in_link(next_code_point(link, i))) return std::string(kInvalidLink);
  }
  return std::nullopt;
}

std::optional<std::string> open_link(platform::ShellServices& shell, std::string_view link) {
  if (auto refused = check_https_link(link)) return refused;
  auto opened = shell.open_url(link);
  if (opened) return std::nullopt;
  // A negative code is the desktop shell's HRESULT: links open only through it, never from this
  // elevated process.
  if (opened.error() < 0) {
    char text[120];
    std::snprintf(text, sizeof text,
                  "Windows could not open the link through the desktop shell (error 0x%08x).",
                  static_cast<unsigned>(opened.error()));
    return std::string(text);
  }
  return "Windows could not open the link (ShellExecute error " + std::to_string(opened.error()) +
         ").";
}

}  // namespace quellmark
