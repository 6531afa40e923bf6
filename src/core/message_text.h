#pragma once

// Values quoted in messages: a message stays readable, and a huge value (a settings file holds
// whatever anyone wrote into it) cannot make one huge.

#include <cstddef>
#include <string>
#include <string_view>

namespace quellmark {

inline constexpr std::size_t kQuotedValueCharacters = 60;

// The first `max_characters` characters of `text` with "…" after them, or the whole text when it
// is no longer. Never splits a UTF-8 sequence.
std::string shorten_for_message(std::string_view text,
                                std::size_t max_characters = kQuotedValueCharacters);

// `text` written into `out` as inside a string literal, so odd characters stay visible: quotes
// and backslashes escaped, "\n", "\r", "\t", "\0", other control characters as "\u{1b}".
void append_escaped(std::string& out, std::string_view text);

}  // namespace quellmark
