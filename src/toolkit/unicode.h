#pragma once

// Unicode helpers for search fields, from a generated table (the target has no ICU).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark::toolkit {

// Full lower-case mapping of UTF-8 text; bytes that are not valid UTF-8 pass through unchanged.
std::string to_lower(std::string_view utf8);

bool is_white_space(char32_t code_point);

// The text without leading and trailing White_Space characters.
std::string_view trim_white_space(std::string_view utf8);

// The maximal runs of characters that are not White_Space, in order; no empty pieces.
std::vector<std::string_view> split_white_space(std::string_view utf8);

// The first `characters` characters of UTF-8 text (all of it when shorter); a character is a
// lead byte with the continuation bytes after it, so invalid bytes count one each.
std::string_view first_characters(std::string_view utf8, std::size_t characters);

}  // namespace quellmark::toolkit
