// The objects of one instance as a whole: listed, and those left by dead
// holders removed while live ones stay.
#include "kvx/platform/instance_objects.h"

#include <gtest/gtest.h>

#include <csignal>

#include "kvx/platform/event.h"
#include "kvx/platform/object_name.h"
#include "ready_pipe.h"
#include "test_instance.h"

namespace kvx::platform {
namespace {

TEST(InstanceObjects, OnlyObjectsNobodyHoldsAreRemoved) {
  test::TestInstance instance;
  EXPECT_TRUE(instanceObjectFiles().empty());
  test::ReadyPipe created;
  // A holder that dies without closing leaves its object's file behind.
  const pid_t crashed = test::spawnChild([&] {
    OpenResult<Event> event = Event::createOrOpen(u"LEFT_BEHIND", EventReset::Manual, false);
    created.signal();
    ::pause();
    return event.error ? 1 : 0;
  });
  ASSERT_TRUE(created.wait());
  ::kill(crashed, SIGKILL);
  test::waitChild(crashed);
  OpenResult<Event> live = Event::createOrOpen(u"STILL_HELD", EventReset::Manual, false);
  ASSERT_EQ(live.error, 0u);

  const std::vector<std::string> before = instanceObjectFiles();
  EXPECT_EQ(before, (std::vector<std::string>{objectFileName(ObjectKind::Event, u"LEFT_BEHIND"),
                                              objectFileName(ObjectKind::Event, u"STILL_HELD")}));
  EXPECT_EQ(removeUnheldInstanceObjects(), 1u);
  EXPECT_EQ(instanceObjectFiles(), (std::vector<std::string>{objectFileName(ObjectKind::Event, u"STILL_HELD")}));
}

}  // namespace
}  // namespace kvx::platform
