// The application object the tests of one program share: Qt starts once, before the first
// test, and stops after the last. Link this file into any test program that shows widgets.
#include "framework/ui/Application.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

class TestApplication : public ::testing::Environment {
public:
  void SetUp() override { application_ = std::make_unique<vx::TApplication>(argc_, argv_); }
  void TearDown() override { application_.reset(); }

private:
  int argc_ = 1;
  char name_[8] = "tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<vx::TApplication> application_;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new TestApplication);

} // namespace
