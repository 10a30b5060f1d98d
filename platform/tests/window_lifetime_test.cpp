/*
 * Follows windows from creation to destruction and checks which messages their procedures receive,
 * in which order and on which thread. Most tests give a WindowScript a handler that steps in at
 * chosen messages, then compare the script's recorded messages with the expected list. Other tests
 * cover the class registry, calls from foreign threads, handles that name no window, and the
 * values and text kept per window. Windows belong to the thread that created them, so a test
 * destroys its windows on that thread or lets the thread end.
 */
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

#include "kvx/platform/message_queue.h"
#include "kvx/platform/platform_error.h"
#include "kvx/platform/thread.h"
#include "kvx/platform/window.h"
#include "test_window.h"

namespace kvx::platform {
namespace {

using test::WindowScript;

TEST(WindowLifetime, CreationAndDestructionReachTheProcedureInOrder) {
  WindowScript script;
  void* seenParam = nullptr;
  std::u16string seenName;
  // The handler only looks on: returning nullopt gives no answer of its own, and creation goes
  // through.
  script.handler = [&](HWND, uint32_t message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
    if (message == WM_CREATE) {
      // During WM_CREATE lParam points to the creation data. The name is copied into a string
      // here, so the check after creation does not depend on that data still being there.
      auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
      seenParam = create->lpCreateParams;
      seenName = create->lpszName;
    }
    return std::nullopt;
  };
  HWND window = test::createTestWindow(script, nullptr, u"first");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(isWindow(window));
  // The test helper passes the script itself as the creation parameter.
  EXPECT_EQ(seenParam, &script);
  EXPECT_EQ(seenName, u"first");
  uint32_t processId = 0;
  EXPECT_EQ(getWindowThreadProcessId(window, &processId), currentThreadId());
  EXPECT_EQ(processId, static_cast<uint32_t>(::getpid()));
  // Handles are numbers that code carrying 32-bit values can keep.
  EXPECT_LE(reinterpret_cast<uintptr_t>(window), 0xFFFFFFFFu);

  ASSERT_TRUE(destroyWindow(window));
  EXPECT_FALSE(isWindow(window));
  // The whole list is compared, so an extra message would fail the test just as a missing one
  // would.
  EXPECT_EQ(script.messages(), (std::vector<uint32_t>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
}

TEST(WindowLifetime, DestroyingAParentDestroysItsChildrenBetweenItsOwnTwoMessages) {
  std::vector<std::pair<char, uint32_t>> order;
  auto recordAs = [&](char who) {
    // The letter is captured by value because recordAs has returned by the time the handler runs;
    // the shared list is captured by reference so that both windows write to the same one.
    return [&order, who](HWND, uint32_t message, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (message == WM_DESTROY || message == WM_NCDESTROY) order.emplace_back(who, message);
      return std::nullopt;
    };
  };
  WindowScript parentScript, childScript;
  parentScript.handler = recordAs('p');
  childScript.handler = recordAs('c');
  HWND parent = test::createTestWindow(parentScript);
  HWND child = test::createTestWindow(childScript, parent);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(getParent(child), parent);

  ASSERT_TRUE(destroyWindow(parent));
  EXPECT_FALSE(isWindow(child));
  using P = std::pair<char, uint32_t>;
  // The parent hears WM_DESTROY while its child still exists, and WM_NCDESTROY only once the child
  // is completely gone.
  EXPECT_EQ(order, (std::vector<P>{{'p', WM_DESTROY}, {'c', WM_DESTROY}, {'c', WM_NCDESTROY}, {'p', WM_NCDESTROY}}));
}

TEST(WindowLifetime, AProcedureThatRefusesCreationLeavesNoWindow) {
  struct Case {
    uint32_t refusingMessage;
    // The two messages refuse in different ways: WM_NCCREATE with 0, WM_CREATE with -1.
    LRESULT refusal;
    // A window refused at WM_NCCREATE never gets WM_DESTROY, only WM_NCDESTROY. One refused at
    // WM_CREATE goes through the full destruction. WM_NCDESTROY comes last in both, so cleanup
    // placed there runs either way.
    std::vector<uint32_t> expected;
  };
  const Case cases[] = {
      {WM_NCCREATE, 0, {WM_NCCREATE, WM_NCDESTROY}},
      {WM_CREATE, -1, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusingMessage);
    WindowScript script;
    script.handler = [&](HWND, uint32_t message, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (message == c.refusingMessage) return c.refusal;
      return std::nullopt;
    };
    uint32_t error = 0;
    // The window is created directly and not through createTestWindow, to get at the error code,
    // so the class has to be registered here.
    test::registerTestWindowClass();
    EXPECT_EQ(createWindowEx(0, test::kTestWindowClass, u"", 0, nullptr, &script, &error), nullptr);
    EXPECT_EQ(error, error::kCancelled);
    EXPECT_EQ(script.messages(), c.expected);
  }
}

TEST(WindowLifetime, ClassesAreFoundWhateverTheCaseAndGuardTheirWindows) {
  // A lambda without captures converts to the plain function pointer that a window class holds.
  auto procedure = [](HWND w, uint32_t m, WPARAM wp, LPARAM lp) { return defWindowProc(w, m, wp, lp); };
  uint32_t error = 0;
  ASSERT_NE(registerClass(WNDCLASS{0, procedure, u"Kvx.Case.Class"}), 0);
  // The name differs from the registered one only in case, and so counts as the same class.
  EXPECT_EQ(registerClass(WNDCLASS{0, procedure, u"KVX.CASE.CLASS"}, &error), 0);
  EXPECT_EQ(error, error::kClassAlreadyExists);
  EXPECT_EQ(registerClass(WNDCLASS{0, nullptr, u"kvx.no.procedure"}, &error), 0);
  EXPECT_EQ(error, error::kInvalidParameter);

  HWND window = createWindowEx(0, u"kvx.case.class", u"", 0, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  // A class cannot be removed while one of its windows exists; once the window is destroyed the
  // same call succeeds.
  EXPECT_FALSE(unregisterClass(u"kvx.case.class", &error));
  EXPECT_EQ(error, error::kClassHasWindows);
  destroyWindow(window);
  EXPECT_TRUE(unregisterClass(u"kvx.case.class"));
  EXPECT_EQ(createWindowEx(0, u"kvx.case.class", u"", 0, nullptr, nullptr, &error), nullptr);
  EXPECT_EQ(error, error::kCannotFindWindowClass);
}

TEST(WindowLifetime, OnlyTheOwnerThreadDestroysAWindowOrParentsWindowsOnIt) {
  WindowScript script;
  HWND window = test::createTestWindow(script);
  uint32_t destroyError = 0, parentError = 0;
  HWND foreignChild = nullptr;
  // Both attempts are made on the foreign thread, and the results are read after the join.
  std::thread other([&] {
    destroyWindow(window, &destroyError);
    WindowScript childScript;
    test::registerTestWindowClass();
    foreignChild = createWindowEx(0, test::kTestWindowClass, u"", 0, window, &childScript, &parentError);
  });
  other.join();
  EXPECT_EQ(destroyError, error::kAccessDenied);
  EXPECT_EQ(foreignChild, nullptr);
  EXPECT_EQ(parentError, error::kAccessDenied);
  EXPECT_TRUE(isWindow(window));
  // The refusal comes before any message is sent: the window's procedure never hears of the
  // attempt.
  EXPECT_FALSE(script.received(WM_DESTROY));
  destroyWindow(window);
}

TEST(WindowLifetime, AnotherThreadsWindowIsRefusedAsParentEvenWhileItIsBeingDestroyed) {
  // How far its destruction has gone is the owner thread's business: a
  // foreign thread is refused for ownership, whatever that state is.
  WindowScript script;
  uint32_t parentError = 0;
  HWND foreignChild = nullptr;
  // The handler reads this variable by reference. It is assigned when createTestWindow returns,
  // before WM_DESTROY can arrive.
  HWND window = nullptr;
  script.handler = [&](HWND, uint32_t message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_DESTROY) {
      std::thread other([&] {
        WindowScript childScript;
        foreignChild = createWindowEx(0, test::kTestWindowClass, u"", 0, window, &childScript, &parentError);
      });
      // Joining inside the handler holds the destruction at WM_DESTROY while the other thread
      // tries. The owner handles no messages meanwhile, so the refusal must not depend on an
      // answer from it.
      other.join();
    }
    return std::nullopt;
  };
  window = test::createTestWindow(script);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(destroyWindow(window));
  EXPECT_EQ(foreignChild, nullptr);
  EXPECT_EQ(parentError, error::kAccessDenied);
}

TEST(WindowLifetime, WindowsOfAnEndingThreadGetTheirLastMessagesOnIt) {
  WindowScript parentScript, childScript;
  HWND parent = nullptr, child = nullptr;
  uint32_t endingThread = 0;
  std::atomic<uint32_t> destroyedOn{0};
  std::atomic<LRESULT> ownTextLength{-1};
  std::atomic<uint32_t> createError{0};
  parentScript.handler = [&](HWND self, uint32_t message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_DESTROY) {
      // Compared later with the id of the ending thread, to show that the cleanup ran there and
      // not on the joining thread.
      destroyedOn = currentThreadId();
      // The window can still talk to itself, but nothing new is made.
      ownTextLength = sendMessage(self, WM_GETTEXTLENGTH, 0, 0);
      WindowScript late;
      uint32_t error = 0;
      // Stored only when creation fails, so the starting value 0 would reveal a window that was
      // made after all.
      if (createWindowEx(0, test::kTestWindowClass, u"", 0, nullptr, &late, &error) == nullptr) createError = error;
    }
    return std::nullopt;
  };
  // The thread returns without destroying its windows; that is left to what happens when a thread
  // ends.
  std::thread ending([&] {
    parent = test::createTestWindow(parentScript, nullptr, u"four");
    child = test::createTestWindow(childScript, parent);
    endingThread = currentThreadId();
  });
  ending.join();
  EXPECT_FALSE(isWindow(parent));
  EXPECT_FALSE(isWindow(child));
  EXPECT_EQ(destroyedOn.load(), endingThread);
  // The text "four" has 4 characters, so the window still had its text and answered during
  // WM_DESTROY.
  EXPECT_EQ(ownTextLength.load(), 4);
  EXPECT_EQ(createError.load(), error::kAccessDenied);
  EXPECT_TRUE(childScript.received(WM_NCDESTROY));
  EXPECT_EQ(parentScript.messages().back(), WM_NCDESTROY);
}

TEST(WindowLifetime, StaleAndForgedHandlesAreErrorsEverywhere) {
  WindowScript script;
  HWND destroyed = test::createTestWindow(script);
  destroyWindow(destroyed);
  int onTheStack = 0;
  // The list mixes a handle that was once valid with values that never named a window. Each has to
  // be recognised without being followed as a pointer.
  const HWND handles[] = {
      destroyed,
      reinterpret_cast<HWND>(uintptr_t{0x00010003}),  // odd: never issued
      reinterpret_cast<HWND>(uintptr_t{0x7FFFFFFE}),
      reinterpret_cast<HWND>(&onTheStack),  // an address, not a handle
      kThreadMessagesOnly,
  };
  for (HWND handle : handles) {
    SCOPED_TRACE(reinterpret_cast<uintptr_t>(handle));
    uint32_t error = 0;
    EXPECT_FALSE(isWindow(handle));
    EXPECT_FALSE(postMessage(handle, WM_USER, 0, 0, &error));
    EXPECT_EQ(error, error::kInvalidWindowHandle);
    // The error is cleared before each call, so that a code left by the previous call cannot pass
    // for a new one.
    error = 0;
    EXPECT_EQ(sendMessage(handle, WM_USER, 0, 0, &error), 0);
    EXPECT_EQ(error, error::kInvalidWindowHandle);
    error = 0;
    EXPECT_FALSE(destroyWindow(handle, &error));
    EXPECT_EQ(error, error::kInvalidWindowHandle);
    error = 0;
    EXPECT_EQ(setWindowLongPtr(handle, GWLP_USERDATA, 1, &error), 0);
    EXPECT_EQ(error, error::kInvalidWindowHandle);
    error = 0;
    EXPECT_EQ(setTimer(handle, 1, 100, &error), 0u);
    EXPECT_EQ(error, error::kInvalidWindowHandle);
    // The calls from here on take no error argument here; a bad handle shows only in their neutral
    // results: 0, null or empty text.
    EXPECT_EQ(getWindowThreadProcessId(handle), 0u);
    EXPECT_EQ(getParent(handle), nullptr);
    EXPECT_EQ(getWindowText(handle), u"");
    EXPECT_EQ(defWindowProc(handle, WM_GETTEXTLENGTH, 0, 0), 0);
    MSG msg{handle, WM_USER, 0, 0, 0};
    EXPECT_EQ(dispatchMessage(&msg), 0);
  }
  // The four are the two creation and two destruction messages; none of the calls on the stale
  // handle reached the procedure.
  EXPECT_EQ(script.messages().size(), 4u);  // its own life, nothing after
}

LRESULT answersSeven(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER) return 7;
  return defWindowProc(window, message, wParam, lParam);
}

// A window procedure is a plain function pointer with no place for state, so the procedure to hand
// on to is kept in a static member. It therefore serves one subclassed window procedure at a time.
struct Subclass {
  static inline WNDPROC previous = nullptr;
  static LRESULT procedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER + 1) return 100;
    // Whatever the subclass does not answer goes to the procedure it replaced, which keeps the
    // window's earlier behaviour.
    return callWindowProc(previous, window, message, wParam, lParam);
  }
};

TEST(WindowValues, SubclassingChainsToThePreviousProcedure) {
  ASSERT_NE(registerClass(WNDCLASS{0, &answersSeven, u"kvx.test.seven"}), 0);
  HWND window = createWindowEx(0, u"kvx.test.seven", u"", 0, nullptr, nullptr);
  ASSERT_NE(window, nullptr);

  // setWindowLongPtr returns the value it replaces, which is how the subclass learns what to chain
  // to. No message may reach the subclass before this assignment is done, as it would be handed to
  // a null procedure.
  Subclass::previous =
      reinterpret_cast<WNDPROC>(setWindowLongPtr(window, GWLP_WNDPROC, reinterpret_cast<intptr_t>(&Subclass::procedure)));
  EXPECT_EQ(Subclass::previous, &answersSeven);
  EXPECT_EQ(getWindowLongPtr(window, GWLP_WNDPROC), reinterpret_cast<intptr_t>(&Subclass::procedure));
  EXPECT_EQ(sendMessage(window, WM_USER + 1, 0, 0), 100);  // the subclass
  EXPECT_EQ(sendMessage(window, WM_USER, 0, 0), 7);        // handed on

  // Putting the old procedure back ends the subclassing.
  setWindowLongPtr(window, GWLP_WNDPROC, reinterpret_cast<intptr_t>(Subclass::previous));
  // Without the subclass the message falls through answersSeven to the default procedure, which
  // returns 0.
  EXPECT_EQ(sendMessage(window, WM_USER + 1, 0, 0), 0);

  uint32_t error = 0;
  // A null procedure is refused and the current one stays, so the window can always answer
  // messages.
  EXPECT_EQ(setWindowLongPtr(window, GWLP_WNDPROC, 0, &error), 0);
  EXPECT_EQ(error, error::kInvalidParameter);
  EXPECT_EQ(sendMessage(window, WM_USER, 0, 0), 7);  // still in place
  destroyWindow(window);
  // The class can go only after its last window, hence the order of these two calls.
  unregisterClass(u"kvx.test.seven");
}

TEST(WindowValues, NumbersAreKeptPerWindowAndUnknownIndexesRefused) {
  WindowScript script;
  HWND window = test::createTestWindow(script);
  for (int index : {GWLP_ID, GWL_STYLE, GWL_EXSTYLE}) {
    SCOPED_TRACE(index);
    // Each value starts at 0, and setting it returns the one before: first 0, then 0x1234.
    EXPECT_EQ(setWindowLongPtr(window, index, 0x1234), 0);
    EXPECT_EQ(setWindowLongPtr(window, index, 0x5678), 0x1234);
    EXPECT_EQ(getWindowLongPtr(window, index), 0x5678);
  }
  uint32_t error = 0;
  EXPECT_EQ(getWindowLongPtr(window, 8, &error), 0);
  EXPECT_EQ(error, error::kInvalidIndex);
  // This slot is left out of the loop above because it already holds the pointer to the window's
  // script.
  EXPECT_EQ(getWindowLongPtr(window, GWLP_USERDATA), reinterpret_cast<intptr_t>(&script));
  destroyWindow(window);
}

TEST(WindowValues, DefaultProcedureKeepsTheTextAndClosesTheWindow) {
  WindowScript script;
  HWND window = test::createTestWindow(script, nullptr, u"alpha");
  EXPECT_EQ(getWindowText(window), u"alpha");
  EXPECT_EQ(sendMessage(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"reader one")), 1);
  EXPECT_EQ(sendMessage(window, WM_GETTEXTLENGTH, 0, 0), 10);

  char16_t small[5];
  // The size counts the terminating zero: room for 5 characters gives the 4 of "read" plus the
  // zero, and the returned length leaves the zero out.
  EXPECT_EQ(sendMessage(window, WM_GETTEXT, 5, reinterpret_cast<LPARAM>(small)), 4);
  EXPECT_EQ(std::u16string(small), u"read");
  char16_t whole[32];
  EXPECT_EQ(sendMessage(window, WM_GETTEXT, 32, reinterpret_cast<LPARAM>(whole)), 10);
  EXPECT_EQ(std::u16string(whole), u"reader one");

  // The script gives no answer of its own to WM_CLOSE, so the default procedure handles it by
  // destroying the window.
  sendMessage(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(isWindow(window));
  EXPECT_TRUE(script.received(WM_DESTROY));
}

}  // namespace
}  // namespace kvx::platform
