/*
 * Checks the platform services (tick counter, sleep, thread id, temporary directory), and that
 * exceptions keep their message and their type when raised and caught through their base.
 */
#include "platform/System.h"

#include "platform/Exceptions.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace vx {
namespace {

TEST(System, ServicesAnswer) {
  uint32_t before = TickCount();
  SleepMs(20);
  // Unsigned subtraction stays right if the counter wraps, and 19 leaves a millisecond of slack
  // for timer rounding.
  EXPECT_GE(TickCount() - before, 19u);
  EXPECT_EQ(CurrentThreadId(), static_cast<uint32_t>(getpid())); // the test's main thread
  EXPECT_TRUE(std::filesystem::is_directory(TempDirectory()));
}

TEST(Exceptions, CarryTheirMessages) {
  EXPECT_STREQ(EOverflow().what(), "Floating point overflow");
  EXPECT_STREQ(EInvalidOp().what(), "Invalid floating point operation");
  try {
    RaiseDatabaseError("boom");
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "boom");
    // Caught through the base class, the error still has the database error type.
    EXPECT_NE(dynamic_cast<const EDatabaseError*>(&e), nullptr);
  }
}

} // namespace
} // namespace vx
