#include "control/control_error.h"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

TEST(ControlError, KindsAndTheirTexts) {
  EXPECT_EQ(ControlError::access_denied().text(), "Access denied.");
  EXPECT_EQ(ControlError::access_denied().kind, ControlError::Kind::AccessDenied);
  EXPECT_EQ(ControlError::process_exited().text(), "Process exited.");
  EXPECT_EQ(static_cast<int>(ControlError::unavailable("x").kind), 2);
  const ControlError session = current_session_unknown_error();
  EXPECT_EQ(static_cast<int>(session.kind), 3);
  EXPECT_EQ(session.text(), "Could not determine Quellmark's current Windows session.");
}

}  // namespace
}  // namespace quellmark
