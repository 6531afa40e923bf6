#pragma once

// Jobs that hand a request to the Windows shell: the colour dialog, an executable's properties
// sheet and Explorer with the executable selected; and the check that lets only plain HTTPS
// links reach the browser.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "platform/shell.h"

namespace quellmark {

// 0xRRGGBB <-> COLORREF (0x00BBGGRR): red and blue swap, the top byte is cleared.
std::uint32_t rgb_to_colorref(std::uint32_t rgb);
std::uint32_t colorref_to_rgb(std::uint32_t colorref);

// The 16 custom slots: the first palette colours, white for the rest.
platform::CustomColorSlots custom_color_slots(const std::vector<std::uint32_t>& palette);

// The chosen colour (0xRRGGBB), none when cancelled, or "Color dialog failed (0x{8 hex})".
Result<std::optional<std::uint32_t>, std::string> pick_color(platform::ShellServices& shell,
                                                              void* owner, std::uint32_t initial,
                                                              std::vector<std::uint32_t> palette);

// None on success, else the failure text.
std::optional<std::string> open_executable_properties(platform::ShellServices& shell,
                                                      std::string path);

// The argument Explorer gets: "/select," and the path in double quotes, so a comma or a space in
// the path cannot split it. None for a path that is not absolute or holds a double quote.
std::optional<std::string> explorer_select_argument(std::string_view path);
std::optional<std::string> open_file_location(platform::ShellServices& shell, std::string path);

// "Only valid HTTPS links can be opened." unless the link is "https://" with a non-empty
// authority without "@" and holds no control or white-space character.
std::optional<std::string> check_https_link(std::string_view link);
std::optional<std::string> open_link(platform::ShellServices& shell, std::string_view link);

}  // namespace quellmark
