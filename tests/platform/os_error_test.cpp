// The one table that turns a system code into the kind callers branch on, and the three that lean
// on it: a call that names a process or thread, an information class the system does not know,
// and a registry key or value not there.

#include "platform/os_error.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace quellmark {
namespace {

using platform::OsErrorKind;

TEST(OsErrorKinds, EachCodeHasOneKindAndTheSpecialTablesDifferOnlyWhereTheyMust) {
  struct Case {
    std::uint32_t code;
    OsErrorKind any_call;
    OsErrorKind process_call;
    OsErrorKind information_class;
    OsErrorKind registry;
  };
  constexpr auto Denied = OsErrorKind::AccessDenied;
  constexpr auto NotFound = OsErrorKind::NotFound;
  constexpr auto Gone = OsErrorKind::ProcessGone;
  constexpr auto Unsupported = OsErrorKind::NotSupported;
  constexpr auto Missing = OsErrorKind::FunctionMissing;
  constexpr auto Invalid = OsErrorKind::InvalidParameter;
  constexpr auto Failed = OsErrorKind::Failed;
  const Case cases[] = {
      {0, Failed, Failed, Failed, Failed},
      {2, NotFound, NotFound, NotFound, NotFound},  // file not found
      {3, NotFound, NotFound, NotFound, NotFound},  // path not found
      {5, Denied, Denied, Denied, Denied},          // access denied
      {6, Failed, Failed, Failed, Failed},          // invalid handle
      {13, Failed, Failed, Failed, Failed},         // invalid data
      {15, Failed, Failed, Failed, NotFound},       // invalid drive: only a registry path
      {50, Unsupported, Unsupported, Unsupported, Unsupported},  // not supported
      {53, Failed, Failed, Failed, NotFound},                    // bad network path
      {67, Failed, Failed, Failed, NotFound},                    // bad network name
      {87, Invalid, Gone, Unsupported, Invalid},  // invalid parameter: an id not held
      {122, Failed, Failed, Failed, Failed},      // insufficient buffer: the seam's own loop
      {127, Missing, Missing, Missing, Missing},  // procedure not found
      {234, Failed, Failed, Failed, Failed},      // more data: the seam's own loop
      {259, Failed, Failed, Failed, Failed},      // no more items: the seam's own loop
      {1300, Denied, Denied, Denied, Denied},     // privilege not assigned
      {0xFFFFFFFFu, Failed, Failed, Failed, Failed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::win32_error_kind(c.code), c.any_call) << c.code;
    EXPECT_EQ(platform::process_error_kind(c.code), c.process_call) << c.code;
    EXPECT_EQ(platform::information_class_error_kind(c.code), c.information_class) << c.code;
    EXPECT_EQ(platform::registry_error_kind(c.code), c.registry) << c.code;
  }
}

TEST(OsErrorKinds, OnlyAReadOnlyKeyRefusesValueChanges) {
  EXPECT_FALSE(platform::registry_access_sets_values(platform::RegistryAccess::Read));
  for (const auto access : {platform::RegistryAccess::Write, platform::RegistryAccess::SetValue,
                            platform::RegistryAccess::AllAccess})
    EXPECT_TRUE(platform::registry_access_sets_values(access));
}

}  // namespace
}  // namespace quellmark
