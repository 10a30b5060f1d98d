// KVXMessageWithoutDisplay: the device's message-resource library named in
// the registry, the platform's own messages behind it, and the libraries it
// refuses to load.
#include <gtest/gtest.h>

#include <cstdarg>
#include <filesystem>
#include <string>
#include <vector>

#include "device_message.h"
#include "kvx/devapi.h"
#include "kvx/devapi/message_status.h"
#include "kvx/platform/registry_key.h"
#include "kvx/platform/text.h"
#include "test_instance.h"

namespace kvx::devapi {
namespace {

namespace fs = std::filesystem;
using platform::RegistryKey;

// The device library has a text for this code and the platform has none, so its status tells
// whether the library was loaded.
constexpr uint32_t kTimedOutCode = 0xC1910003;
// Codes of the test messages (platform/tests/messages/test_messages.mc).
constexpr uint32_t kInserts = 0xC1F00002, kFormats = 0xC1F00003, kLong = 0xC1F00007;

class MessageWithoutDisplay : public testing::Test {
protected:
  // The library is remembered across calls in the process; forgetting it before and after each
  // test makes the first message read the registry value again.
  void SetUp() override { forgetDeviceMessageLibrary(); }
  void TearDown() override { forgetDeviceMessageLibrary(); }

  void setLibraryPath(const std::u16string& path) {
    RegistryKey key;
    ASSERT_EQ(RegistryKey::open(platform::HKEY_LOCAL_MACHINE, u"Software\\Velmora\\MsgResource", &key, true), 0u);
    // The byte count covers the terminator too, so an empty path is still written as a value of 2
    // bytes.
    ASSERT_EQ(platform::regSetValue(key.get(), u"DLLPath", platform::REG_SZ, path.c_str(),
                                    static_cast<uint32_t>((path.size() + 1) * sizeof(char16_t))),
              0u);
  }
  void setLibraryPath(const fs::path& path) { setLibraryPath(platform::utf8ToUtf16(path.string())); }

  // A copy of `library` at `folder`/`name` with the given permissions.
  fs::path copyLibrary(const fs::path& library, const fs::path& folder, fs::perms filePerms,
                       fs::perms folderPerms = fs::perms(0755)) {
    fs::create_directories(folder);
    // Set explicitly, because the process mask limits the permissions a new folder gets and an
    // existing folder keeps its old ones.
    fs::permissions(folder, folderPerms);
    const fs::path copy = folder / library.filename();
    fs::copy_file(library, copy, fs::copy_options::overwrite_existing);
    // Set after the copy, so the file ends with exactly these bits whatever the copying gave it.
    fs::permissions(copy, filePerms);
    return copy;
  }

  struct Result {
    uint32_t status;
    std::u16string text;
  };
  // The buffer is filled with '#', so a missing zero means that no terminator was written, which
  // is reported as "<untouched>". With useArray 1, `arguments` points to an array of pointer-sized
  // values; with 0 it points to a va_list.
  static Result message(uint32_t code, const void* arguments = nullptr, int32_t useArray = 1) {
    std::vector<char16_t> text(kMessageTextCapacity, u'#');
    const uint32_t status = KVXMessageWithoutDisplay(code, arguments, useArray, text.data());
    const auto end = std::find(text.begin(), text.end(), u'\0');
    return {status, end == text.end() ? u"<untouched>" : std::u16string(text.begin(), end)};
  }
  static Result messageV(uint32_t code, ...) {
    va_list arguments;
    va_start(arguments, code);
    // The text is complete when this returns, so the list can be ended right after it.
    Result result = message(code, &arguments, 0);
    va_end(arguments);
    return result;
  }

  test::TestInstance instance_;
};

TEST_F(MessageWithoutDisplay, TheDeviceLibraryGivesTheTextOfEveryCode) {
  setLibraryPath(fs::absolute(MSGRES_LIBRARY));
  EXPECT_EQ(message(kTimedOutCode).status, status::devapi::kSuccess);
  EXPECT_EQ(message(kTimedOutCode).text, u"Nothing was received within the time-out.\r\n");
  // What the device API controls pass: two zero values and the array flag.
  const uintptr_t zeros[] = {0, 0};
  EXPECT_EQ(message(0xC12E000C, zeros).text, u"The registry value cannot be read (platform error 0).\r\n");
  // The platform's own messages stand behind the library.
  EXPECT_EQ(message(5).text, u"Access is denied.\r\n");
}

TEST_F(MessageWithoutDisplay, ACodeNobodyHasATextForLeavesTheBufferAlone) {
  setLibraryPath(fs::absolute(MSGRES_LIBRARY));
  // The library is loaded here but has no such code, which gives a different status from a library
  // that could not be loaded.
  const Result result = message(0xC1F0FFFF);
  EXPECT_EQ(result.status, status::devapi::kNoMessageText);
  EXPECT_EQ(result.text, u"<untouched>");
}

TEST_F(MessageWithoutDisplay, InsertsFromAnArrayOrAVaList) {
  setLibraryPath(fs::absolute(TEST_MESSAGE_LIBRARY));
  // The position in the array is the insert's number. The message reads "Copied %2 of %1 files to
  // %3.", so the "3" that comes first is the total and the "2" the number copied.
  const uintptr_t values[] = {reinterpret_cast<uintptr_t>(u"3"), reinterpret_cast<uintptr_t>(u"2"),
                              reinterpret_cast<uintptr_t>(u"/tmp")};
  EXPECT_EQ(message(kInserts, values).text, u"Copied 2 of 3 files to /tmp.\r\n");
  EXPECT_EQ(messageV(kInserts, u"3", u"2", u"/tmp").text, u"Copied 2 of 3 files to /tmp.\r\n");
  // The output shows each format at work: the hex number filled to eight digits, "ab" padded on
  // the right to six places, "xyz" cut to two characters and set right in five, and a narrow
  // string at the end.
  EXPECT_EQ(messageV(kFormats, 0xBEEFu, u"ab", u"xyz", -5, u'Q', 7ull, "ansi").text,
            u"[0000BEEF] [ab    |] [   xy] [-5] [Q] [7] [ansi]");
  // No values: the inserts are shown as written.
  EXPECT_EQ(message(kInserts, nullptr).text, u"Copied %2 of %1 files to %3.\r\n");
}

TEST_F(MessageWithoutDisplay, ALongTextIsCutWithItsTerminatorInside) {
  setLibraryPath(fs::absolute(TEST_MESSAGE_LIBRARY));
  const std::u16string hundred(100, u'x');
  const uintptr_t values[] = {reinterpret_cast<uintptr_t>(hundred.c_str())};
  // Eight characters more than the capacity stand behind the buffer's official end. The '#' at
  // index kMessageTextCapacity must survive, which message() could not show, since its buffer ends
  // there.
  std::vector<char16_t> text(kMessageTextCapacity + 8, u'#');
  EXPECT_EQ(KVXMessageWithoutDisplay(kLong, values, 1, text.data()), status::devapi::kSuccess);
  // The cut text has kMessageTextCapacity - 1 characters, and the last place holds the terminator.
  EXPECT_EQ(std::u16string(text.data(), kMessageTextCapacity - 1), std::u16string(kMessageTextCapacity - 1, u'x'));
  EXPECT_EQ(text[kMessageTextCapacity - 1], u'\0');
  EXPECT_EQ(text[kMessageTextCapacity], u'#');
}

TEST_F(MessageWithoutDisplay, WithoutALibraryOnlyThePlatformsMessagesRemain) {
  // Called directly because KVXMessageWithoutDisplay does not report libraryLoaded. No path has
  // been set, and code 87 still gets its text from the platform.
  const DeviceMessage platformText = formatDeviceMessage(87, nullptr, true);
  EXPECT_EQ(platformText.status, status::devapi::kSuccess);
  EXPECT_FALSE(platformText.libraryLoaded);
  EXPECT_EQ(platformText.text, u"A parameter is not valid.\r\n");
  EXPECT_EQ(message(kTimedOutCode).status, status::devapi::kMessageLibraryUnavailable);
  EXPECT_EQ(message(kTimedOutCode).text, u"<untouched>");
}

TEST_F(MessageWithoutDisplay, AFailedLoadIsTriedAgainAndALoadedLibraryIsKept) {
  setLibraryPath(fs::path("/nonexistent/libkvxmsgres.so"));
  EXPECT_EQ(message(kTimedOutCode).status, status::devapi::kMessageLibraryUnavailable);
  // There is no forgetting between the steps of this test: the new path must take effect because a
  // failed load is not remembered.
  setLibraryPath(fs::absolute(MSGRES_LIBRARY));
  EXPECT_EQ(message(kTimedOutCode).status, status::devapi::kSuccess);
  EXPECT_TRUE(formatDeviceMessage(kTimedOutCode, nullptr, true).libraryLoaded);
  // Read on first use only: a later change of the value does not unload it.
  setLibraryPath(fs::path("/nonexistent/libkvxmsgres.so"));
  EXPECT_EQ(message(kTimedOutCode).status, status::devapi::kSuccess);
}

TEST_F(MessageWithoutDisplay, UntrustedLibrariesAreNotLoaded) {
  const fs::path library = fs::absolute(MSGRES_LIBRARY);
  const fs::path home = instance_.home();
  // The copy that must load at the end; the cases below are refused although most of them use the
  // same library.
  const fs::path trusted = copyLibrary(library, home / "trusted", fs::perms(0644));
  struct Case {
    const char* what;
    std::u16string path;
  };
  // Despite its name, this is the path of the library file inside the open folder. The file's own
  // permissions match those of the copy above, so only the folder differs.
  const fs::path openFolder = copyLibrary(library, home / "open", fs::perms(0644), fs::perms(0777));
  fs::create_directories(home / "links");
  // The link lies in a different folder from its target, so the refusal depends on where the link
  // leads and not only on the path as written.
  fs::create_symlink(openFolder, home / "links" / "libkvxmsgres.so");
  // The long path has 1 + 300 + 16 = 317 characters, which is 634 bytes in UTF-16 and so above
  // 520, although the character count is below it.
  const std::vector<Case> cases = {
      {"a file anyone may write", platform::utf8ToUtf16(copyLibrary(library, home / "w", fs::perms(0666)).string())},
      {"a file its group may write", platform::utf8ToUtf16(copyLibrary(library, home / "g", fs::perms(0664)).string())},
      {"a relative path", u"lib/libkvxmsgres.so"},
      {"a folder anyone may write", platform::utf8ToUtf16(openFolder.string())},
      {"a link into a folder anyone may write", platform::utf8ToUtf16((home / "links" / "libkvxmsgres.so").string())},
      {"a folder, not a file", platform::utf8ToUtf16((home / "trusted").string())},
      {"a path longer than 520 bytes", u"/" + std::u16string(300, u'a') + u"/libkvxmsgres.so"},
      {"no value", u""},
  };
  for (const Case& c : cases) {
    // If one case did load a library, it would be kept and make the following cases fail too.
    forgetDeviceMessageLibrary();
    setLibraryPath(c.path);
    EXPECT_EQ(message(kTimedOutCode).status, status::devapi::kMessageLibraryUnavailable) << c.what;
  }
  // The same library, trusted, loads.
  forgetDeviceMessageLibrary();
  // Shows that the refusals above come from the paths and permissions, and not from the library
  // itself.
  setLibraryPath(trusted);
  EXPECT_EQ(message(kTimedOutCode).status, status::devapi::kSuccess);
}

}  // namespace
}  // namespace kvx::devapi
