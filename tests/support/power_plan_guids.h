#pragma once

// The GUID texts of the plans Windows ships, as the power plan tests name them.

#include <string>

namespace quellmark::testing {

inline const std::string kBalanced = "381b4222-f694-41f0-9685-ff5bb260df2e";
inline const std::string kHigh = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
inline const std::string kSaver = "a1841308-3541-4fab-bc81-f71556f20b4a";
inline const std::string kUltimate = "e9a42b02-d5df-448d-aa00-03f14749eb61";

}  // namespace quellmark::testing
