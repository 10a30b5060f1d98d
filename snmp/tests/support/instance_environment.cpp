// Every test of this program runs inside one temporary device instance, so
// that nothing the library reads from the registry (the ANSI code page, the
// default scramble key) comes from, or is written to, a real device.
#include <gtest/gtest.h>

#include <memory>

#include "test_instance.h"

namespace {

class InstanceEnvironment : public ::testing::Environment {
public:
  void SetUp() override { instance_ = std::make_unique<kvx::test::TestInstance>(); }
  void TearDown() override { instance_.reset(); }

private:
  std::unique_ptr<kvx::test::TestInstance> instance_;
};

[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new InstanceEnvironment);

}  // namespace
