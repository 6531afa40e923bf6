#pragma once

// The text side of Windows paths: how executable paths are put into comparison form and taken
// apart. Pure functions, safe under any lock; settings, observation and the pages share them.

#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

// The comparison form of a path (UTF-8; lossy conversion happens at the platform boundary):
// Unicode white space trimmed at both ends and every "/" turned into "\". Letter case and
// everything else stay as they are.
std::string normalize_process_path(std::string_view path);

// normalize_process_path(path) == normalized, without building the normalized text.
bool normalized_path_equals(std::string_view normalized, std::string_view path);

// Two file names are equal after trimming Unicode white space, ignoring ASCII letter case.
bool names_equal_trimmed(std::string_view a, std::string_view b);

// The last component of a path ("\" and "/" both separate; a leading drive is not part of it);
// none when the path ends in a separator or names "." or "..".
std::optional<std::string_view> last_path_component(std::string_view path);

// The name by which a path is compared with name lists: its last component when it has one and
// that is valid UTF-8, otherwise the whole text.
std::string_view executable_name_of(std::string_view path);

// A drive letter with a root separator, or a UNC or device path ("\\server\share", "\\?\",
// "\\.\"). "C:app.exe" and "\app.exe" are not absolute.
bool is_absolute_windows_path(std::string_view path);

}  // namespace quellmark
