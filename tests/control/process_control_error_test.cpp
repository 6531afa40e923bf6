#include "control/process_control_error.h"

#include <gtest/gtest.h>

#include <vector>

namespace quellmark {
namespace {

using E = ProcessControlError;

TEST(ProcessControlError, DebugFormNamesTheKindAndEveryField) {
  const std::vector<std::pair<E, std::string>> cases = {
      {{E::AccessDenied{}}, "AccessDenied { thread_id: None }"},
      {{E::AccessDenied{44}}, "AccessDenied { thread_id: Some(44) }"},
      {{E::ProcessExited{}}, "ProcessExited"},
      {{E::ThreadExited{7}}, "ThreadExited { thread_id: 7 }"},
      {{E::IdentityChanged{4294967295u}}, "IdentityChanged { thread_id: 4294967295 }"},
      {{E::SuspendCountConflict{9, 1, 2}},
       "SuspendCountConflict { thread_id: 9, expected: 1, actual: 2 }"},
      {{E::Failed{"PssCaptureSnapshot", std::nullopt, 87}},
       "Failed { operation: \"PssCaptureSnapshot\", thread_id: None, code: 87 }"},
      {{E::Failed{"ResumeThread", 12, 5}},
       "Failed { operation: \"ResumeThread\", thread_id: Some(12), code: 5 }"},
      // A zero thread id is a real id, not a missing one.
      {{E::Failed{"OpenThread", 0, 6}},
       "Failed { operation: \"OpenThread\", thread_id: Some(0), code: 6 }"},
  };
  for (const auto& [error, text] : cases)
    EXPECT_EQ(fmt_process_control_error_debug(error), text);
}

TEST(ProcessControlError, KindsKeepTheirNumbers) {
  EXPECT_EQ(E{E::AccessDenied{}}.value.index(), 0u);
  EXPECT_EQ(E{E::ProcessExited{}}.value.index(), 1u);
  EXPECT_EQ(E{E::ThreadExited{}}.value.index(), 2u);
  EXPECT_EQ(E{E::IdentityChanged{}}.value.index(), 3u);
  EXPECT_EQ(E{E::SuspendCountConflict{}}.value.index(), 4u);
  EXPECT_EQ(E{E::Failed{}}.value.index(), 5u);
  // Equal kinds with different fields are different errors.
  EXPECT_NE((E{E::ThreadExited{1}}), (E{E::IdentityChanged{1}}));
  EXPECT_NE((E{E::Failed{"OpenThread", 3, 5}}), (E{E::Failed{"OpenThread", std::nullopt, 5}}));
}

}  // namespace
}  // namespace quellmark
