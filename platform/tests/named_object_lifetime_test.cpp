// What every kind of named object shares: create-or-open, open-existing,
// lifetime across processes and crashes, permissions and name scoping.
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "kvx/platform/event.h"
#include "kvx/platform/named_mutex.h"
#include "kvx/platform/object_name.h"
#include "kvx/platform/platform_error.h"
#include "kvx/platform/shared_section.h"
#include "ready_pipe.h"
#include "test_instance.h"

namespace kvx::platform {
namespace {

namespace fs = std::filesystem;
using test::ReadyPipe;
using test::TestInstance;

// One kind of object behind a uniform face.
struct Opened {
  std::shared_ptr<void> handle;
  bool existed;
  uint32_t error;
};

// Hides the concrete type behind shared_ptr<void>. Because make_shared<Object> built it, dropping
// the last reference still runs Object's destructor and closes the handle. On an error the handle
// stays null.
template <class Object>
Opened erase(OpenResult<Object> result) {
  std::shared_ptr<void> handle;
  if (!result.error) handle = std::make_shared<Object>(std::move(result.object));
  return {handle, result.existed, result.error};
}

// Plain function pointers suffice because the lambdas in the table capture nothing. Adding a kind
// means adding one row, and every parameterized test then covers it.
struct Kind {
  const char* label;
  ObjectKind kind;
  Opened (*createOrOpen)(std::u16string_view);
  Opened (*openExisting)(std::u16string_view);
};

const Kind kKinds[] = {
    {"Section", ObjectKind::Section, [](std::u16string_view n) { return erase(SharedSection::createOrOpen(n, 64)); },
     [](std::u16string_view n) { return erase(SharedSection::openExisting(n)); }},
    {"Mutex", ObjectKind::Mutex, [](std::u16string_view n) { return erase(NamedMutex::createOrOpen(n)); },
     [](std::u16string_view n) { return erase(NamedMutex::openExisting(n)); }},
    {"Event", ObjectKind::Event,
     [](std::u16string_view n) { return erase(Event::createOrOpen(n, EventReset::Manual, false)); },
     [](std::u16string_view n) { return erase(Event::openExisting(n)); }},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Kind.
// Without it, failures would print the raw bytes of the struct.
void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.label; }

class NamedObjectLifetime : public ::testing::TestWithParam<Kind> {
protected:
  const Kind& kind() const { return GetParam(); }
  // Path of the file behind the object, so that tests can check its presence, mode and contents
  // directly.
  fs::path pathOf(std::u16string_view name) const { return objectPath(kind().kind, name); }

  // A child that creates or opens `name`, tells `ready`, and then waits to
  // be killed.
  pid_t spawnHolder(std::u16string_view name, const ReadyPipe& ready) const {
    // The child's lambda keeps its own copy of the text, as a string_view would only point into
    // the caller's.
    std::u16string owned(name);
    return test::spawnChild([this, owned, &ready] {
      Opened held = kind().createOrOpen(owned);
      if (held.error) return 1;
      // Sent only after the open succeeded. The object then stays held until the kill, which runs
      // no destructor and so leaves the file behind.
      ready.signal();
      for (;;) pause();
    });
  }

  TestInstance instance_;
};

TEST_P(NamedObjectLifetime, CreateOrOpenTellsWhetherTheObjectExisted) {
  Opened first = kind().createOrOpen(u"Obj");
  ASSERT_EQ(first.error, 0u);
  EXPECT_FALSE(first.existed);

  // The first handle is still open here. Had it been closed, the object would be gone and this
  // call would create a new one.
  Opened second = kind().createOrOpen(u"Obj");
  ASSERT_EQ(second.error, 0u);
  EXPECT_TRUE(second.existed);

  Opened opened = kind().openExisting(u"Obj");
  ASSERT_EQ(opened.error, 0u);
  EXPECT_TRUE(opened.existed);

  // Exit code 0 means the child found the existing object, 1 an error, and 2 that it created a
  // separate one.
  EXPECT_EQ(test::runInChild([this] {
              Opened fromChild = kind().createOrOpen(u"Obj");
              return fromChild.error ? 1 : fromChild.existed ? 0 : 2;
            }),
            0);
}

TEST_P(NamedObjectLifetime, OpenExistingFindsNothingAndLeavesNothing) {
  Opened opened = kind().openExisting(u"Absent");
  EXPECT_EQ(opened.error, error::kFileNotFound);
  EXPECT_FALSE(opened.handle);
  EXPECT_FALSE(fs::exists(pathOf(u"Absent")));

  // If the failed open had left anything behind, this call would report the object as existing.
  Opened created = kind().createOrOpen(u"Absent");
  ASSERT_EQ(created.error, 0u);
  EXPECT_FALSE(created.existed);
}

TEST_P(NamedObjectLifetime, TheLastCloserRemovesTheObject) {
  // Parent closes last.
  Opened held = kind().createOrOpen(u"Obj");
  ASSERT_EQ(held.error, 0u);
  // The child's handle closes first, and since the parent still holds the object its file must
  // survive that.
  EXPECT_EQ(test::runInChild([this] { return kind().openExisting(u"Obj").error == 0 ? 0 : 1; }), 0);
  EXPECT_TRUE(fs::exists(pathOf(u"Obj")));
  held.handle.reset();
  EXPECT_FALSE(fs::exists(pathOf(u"Obj")));
  EXPECT_EQ(kind().openExisting(u"Obj").error, error::kFileNotFound);

  // A child closes last, after the parent let go.
  ReadyPipe opened, release;
  pid_t child = test::spawnChild([this, &opened, &release] {
    Opened own = kind().createOrOpen(u"Obj2");
    if (own.error || own.existed) return 1;
    opened.signal();
    // The child holds on until the parent has opened and closed its own handle, which makes the
    // child the last closer.
    if (!release.wait()) return 2;
    own.handle.reset();
    return 0;
  });
  ASSERT_TRUE(opened.wait());
  Opened parent = kind().openExisting(u"Obj2");
  ASSERT_EQ(parent.error, 0u);
  parent.handle.reset();
  EXPECT_TRUE(fs::exists(pathOf(u"Obj2")));
  release.signal();
  EXPECT_EQ(test::waitChild(child), 0);
  EXPECT_FALSE(fs::exists(pathOf(u"Obj2")));

  // After removal the name is free again and leads to a new object, not to the old one.
  Opened again = kind().createOrOpen(u"Obj2");
  ASSERT_EQ(again.error, 0u);
  EXPECT_FALSE(again.existed);
}

TEST_P(NamedObjectLifetime, AnObjectWhoseHoldersCrashedIsGone) {
  ReadyPipe ready;
  pid_t holder = spawnHolder(u"Obj", ready);
  ASSERT_TRUE(ready.wait());
  ::kill(holder, SIGKILL);
  EXPECT_EQ(test::waitChild(holder), 128 + SIGKILL);
  // Nobody cleaned up, but nobody holds it either.
  EXPECT_TRUE(fs::exists(pathOf(u"Obj")));

  // The leftover file has no live holder, so opening reports that nothing exists and also deletes
  // the file.
  EXPECT_EQ(kind().openExisting(u"Obj").error, error::kFileNotFound);
  EXPECT_FALSE(fs::exists(pathOf(u"Obj")));

  // A second crash leaves the same kind of file for createOrOpen, which must start afresh instead
  // of reporting the dead object as existing. The pipe can be used again because each wait
  // consumed one signal.
  holder = spawnHolder(u"Obj", ready);
  ASSERT_TRUE(ready.wait());
  ::kill(holder, SIGKILL);
  test::waitChild(holder);
  Opened fresh = kind().createOrOpen(u"Obj");
  ASSERT_EQ(fresh.error, 0u);
  EXPECT_FALSE(fresh.existed);
}

TEST_P(NamedObjectLifetime, ALiveHolderKeepsTheObjectAfterAnotherCrashed) {
  ReadyPipe ready;
  Opened parent = kind().createOrOpen(u"Obj");
  ASSERT_EQ(parent.error, 0u);
  pid_t holder = spawnHolder(u"Obj", ready);
  ASSERT_TRUE(ready.wait());
  ::kill(holder, SIGKILL);
  test::waitChild(holder);

  // One holder's crash must not make the object count as dead while the parent still has it open.
  Opened again = kind().createOrOpen(u"Obj");
  ASSERT_EQ(again.error, 0u);
  EXPECT_TRUE(again.existed);
}

TEST_P(NamedObjectLifetime, FilesAreOwnerOnly) {
  ::umask(0277);  // a umask must neither loosen nor tighten the mode
  // Under this umask a file requested with mode 0600 would come out as 0400, so the mode is right
  // only if it is set independently of the umask.
  Opened held = kind().createOrOpen(u"Obj");
  ::umask(022);
  ASSERT_EQ(held.error, 0u);
  struct stat status {};
  ASSERT_EQ(::stat(pathOf(u"Obj").c_str(), &status), 0);
  // The mask drops the file type bits but keeps the set-id and sticky bits, so those must be clear
  // as well.
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_EQ(status.st_uid, ::geteuid());
}

TEST_P(NamedObjectLifetime, AFileOthersCanReachIsRefused) {
  int fd = ::open(pathOf(u"Planted").c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
  ASSERT_GE(fd, 0);
  // Gives the file some content, so that being empty cannot be the cause of the refusal.
  ASSERT_EQ(::ftruncate(fd, 4096), 0);
  // The umask could have trimmed a mode passed to open, while fchmod sets 0666 exactly.
  ASSERT_EQ(::fchmod(fd, 0666), 0);
  ::close(fd);
  EXPECT_EQ(kind().createOrOpen(u"Planted").error, error::kAccessDenied);
  EXPECT_EQ(kind().openExisting(u"Planted").error, error::kAccessDenied);
  fs::remove(pathOf(u"Planted"));
}

TEST_P(NamedObjectLifetime, InstancesDoNotShareNames) {
  Opened first = kind().createOrOpen(u"Shared name");
  ASSERT_EQ(first.error, 0u);
  // Taken before the inner instance exists, because the path for a name depends on the instance in
  // force.
  fs::path firstPath = pathOf(u"Shared name");
  {
    TestInstance other;
    Opened second = kind().createOrOpen(u"Shared name");
    ASSERT_EQ(second.error, 0u);
    // The first object is still held, so a shared name scope would report true here.
    EXPECT_FALSE(second.existed);
    EXPECT_NE(pathOf(u"Shared name"), firstPath);
  }
}

TEST_P(NamedObjectLifetime, AnyTextIsAName) {
  // The first two names differ only in the direction of their slashes. The last two are 301
  // characters long and differ in the final one, so cutting a long name short would merge them.
  const std::u16string names[] = {
      u"\\Storage Card\\box",
      u"/Storage Card/box",
      u"caf\u00e9 \u4e2d",
      std::u16string(300, u'\\') + u"a",
      std::u16string(300, u'\\') + u"b",
  };
  // All the objects stay open together, so a name that collided with an earlier one would show up
  // as existing.
  std::vector<Opened> held;
  for (const std::u16string& name : names) {
    held.push_back(kind().createOrOpen(name));
    EXPECT_EQ(held.back().error, 0u);
    EXPECT_FALSE(held.back().existed);
  }
  for (const std::u16string& name : names) EXPECT_TRUE(kind().openExisting(name).existed);
  EXPECT_EQ(kind().createOrOpen(u"").error, error::kInvalidName);
}

// Runs every TEST_P above once per row of kKinds. The label becomes part of the test name, where
// GoogleTest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(AllKinds, NamedObjectLifetime, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.label); });

TEST(NamedObjectKinds, KindsDoNotShareNames) {
  TestInstance instance;
  auto section = SharedSection::createOrOpen(u"Same", 16);
  auto mutex = NamedMutex::createOrOpen(u"Same");
  auto event = Event::createOrOpen(u"Same", EventReset::Auto, false);
  // All three are open at the same time, so existed would be true for a later one if the kinds
  // shared a name space.
  for (bool existed : {section.existed, mutex.existed, event.existed}) EXPECT_FALSE(existed);
  EXPECT_TRUE(section && mutex && event);
}

// A live event or mutex file whose stamp another build (or anything else)
// wrote differently is refused, not used: its magic number or its layout
// version is overwritten while a holder keeps the file alive.
TEST(NamedObjectKinds, AStateStampedOtherwiseIsRefused) {
  TestInstance instance;
  struct Case {
    const char* label;
    ObjectKind kind;
    size_t stampOffset;  // 0 the magic number, 4 the version
    uint32_t (*reopen)();
  };
  // For each kind the magic number is tested through openExisting and the version through
  // createOrOpen, so both ways in have to check the stamp.
  const Case cases[] = {
      {"mutex magic", ObjectKind::Mutex, 0, [] { return NamedMutex::openExisting(u"Stamped").error; }},
      {"mutex version", ObjectKind::Mutex, 4, [] { return NamedMutex::createOrOpen(u"Stamped").error; }},
      {"event magic", ObjectKind::Event, 0, [] { return Event::openExisting(u"Stamped").error; }},
      {"event version", ObjectKind::Event, 4,
       [] { return Event::createOrOpen(u"Stamped", EventReset::Auto, false).error; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Both handles close at the end of each round. As the last close removes the file, the next
    // round begins with a newly stamped one.
    auto mutex = NamedMutex::createOrOpen(u"Stamped");
    auto event = Event::createOrOpen(u"Stamped", EventReset::Auto, false);
    ASSERT_TRUE(mutex && event);
    // Opened without O_CREAT, so a wrong path fails here instead of making a stray file.
    const int fd = ::open(objectPath(c.kind, u"Stamped").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const uint32_t other = 0x12345678;
    // Overwrites four bytes only, 0 to 3 for the magic number or 4 to 7 for the version, and
    // leaves the other field as it was.
    ASSERT_EQ(::pwrite(fd, &other, sizeof other, static_cast<off_t>(c.stampOffset)), static_cast<ssize_t>(sizeof other));
    ::close(fd);
    EXPECT_EQ(c.reopen(), error::kInvalidHandle);
  }
}

}  // namespace
}  // namespace kvx::platform
