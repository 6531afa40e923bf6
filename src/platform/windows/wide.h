#pragma once

// UTF-8 <-> UTF-16 at the Win32 boundary.

#include <string>
#include <string_view>

namespace quellmark::platform::windows {

std::wstring to_wide(std::string_view text);
std::string to_utf8(std::wstring_view text);
// The same written over `out`, which keeps its room.
void to_utf8(std::wstring_view text, std::string& out);

}  // namespace quellmark::platform::windows
