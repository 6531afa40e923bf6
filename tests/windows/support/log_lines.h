#pragma once

// A diagnostics log read back line by line, for tests that check that every record arrived
// whole.

#include <regex>
#include <string>
#include <vector>

namespace quellmark::testing {

struct LogRecord {
  std::string level;
  std::string message;
};

struct LogLines {
  std::vector<LogRecord> records;
  // Lines that do not begin with a record's prefix, or a last line without its line break.
  std::vector<std::string> broken;
};

inline LogLines read_log_lines(const std::string& log) {
  // Only the prefix is matched: a message may be long, and a pattern run over all of it would
  // recurse as deep as it is long.
  static const std::regex prefix(
      R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.(\d{3}|\d{6}|\d{9}))?\+00:00 )"
      R"(\[(START|INFO|ERROR|PANIC)\] pid=\d+ )");
  LogLines out;
  for (std::size_t at = 0; at < log.size();) {
    const std::size_t end = log.find('\n', at);
    if (end == std::string::npos) {
      out.broken.push_back(log.substr(at));
      break;
    }
    const std::string line = log.substr(at, end - at);
    std::smatch parts;
    if (std::regex_search(line, parts, prefix, std::regex_constants::match_continuous))
      out.records.push_back({parts[3].str(), line.substr(static_cast<std::size_t>(parts.length(0)))});
    else
      out.broken.push_back(line);
    at = end + 1;
  }
  return out;
}

}  // namespace quellmark::testing
