// The once-per-instance lock: one holder at a time across processes, and a
// dead holder's lock is free again.
#include "kvx/platform/file_lock.h"

#include <gtest/gtest.h>

#include "ready_pipe.h"
#include "test_instance.h"

namespace kvx::platform {
namespace {

TEST(FileLock, OneHolderAtATimeAcrossProcesses) {
  test::TestInstance instance;
  const std::filesystem::path path = instance.home() / "lock";
  EXPECT_FALSE(fileLockIsHeld(path));
  {
    FileLock lock = FileLock::tryAcquire(path);
    ASSERT_TRUE(lock.held());
    EXPECT_TRUE(fileLockIsHeld(path));
    // The child returns 1 if it gets the lock, so the expected 0 means it was refused while the
    // parent holds it.
    EXPECT_EQ(test::runInChild([&] { return FileLock::tryAcquire(path).held() ? 1 : 0; }), 0);
    EXPECT_EQ(test::runInChild([&] { return fileLockIsHeld(path) ? 0 : 1; }), 0);
  }
  // The inner scope has ended, and destroying the FileLock released the lock without an explicit
  // call.
  EXPECT_FALSE(fileLockIsHeld(path));
  EXPECT_EQ(test::runInChild([&] { return FileLock::tryAcquire(path).held() ? 0 : 1; }), 0);
}

TEST(FileLock, ADeadHoldersLockIsFree) {
  test::TestInstance instance;
  const std::filesystem::path path = instance.home() / "lock";
  test::ReadyPipe locked;
  const pid_t holder = test::spawnChild([&] {
    FileLock lock = FileLock::tryAcquire(path);
    // Sent after the attempt to lock, so the parent does not look too early. The child then sleeps
    // with the lock until it is killed, and its destructor does not run.
    locked.signal();
    ::pause();
    return 0;
  });
  ASSERT_TRUE(locked.wait());
  EXPECT_TRUE(fileLockIsHeld(path));
  EXPECT_FALSE(FileLock::tryAcquire(path).held());
  ::kill(holder, SIGKILL);
  // Waiting for the child ensures the kernel has closed its files before the lock is checked.
  test::waitChild(holder);
  EXPECT_FALSE(fileLockIsHeld(path));
  EXPECT_TRUE(FileLock::tryAcquire(path).held());
}

}  // namespace
}  // namespace kvx::platform
