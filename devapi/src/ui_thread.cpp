#include "ui_thread.h"

#include <QApplication>
#include <QMetaObject>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace kvx::devapi {

namespace {

// The library's own UI thread: a QApplication and its event loop, made and
// destroyed on the thread. Qt allows one application at a time, and a new
// one on a new thread once the old one is gone.
class OwnUiThread {
public:
  OwnUiThread() {
    std::unique_lock lock(mutex_);
    thread_ = std::thread([this] { run(); });
    ready_.wait(lock, [this] { return application_ != nullptr; });
  }

  ~OwnUiThread() { join(); }

  // Asks the event loop to end; the application goes with the thread.
  void quit() {
    std::lock_guard lock(mutex_);
    if (application_ != nullptr) {
      QMetaObject::invokeMethod(application_, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    }
  }

  // Qt's handle of the thread, for telling it apart without making the
  // asking thread known to Qt.
  Qt::HANDLE threadId() const { return threadId_; }

  void join() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }

private:
  void run() {
    static int argc = 1;
    static char name[] = "kvx-screen";
    static char* argv[] = {name, nullptr};
    {
      QApplication application(argc, argv);
      threadId_ = QThread::currentThreadId();
      // The screen's window is the application's business to close, never
      // a reason for this loop to end.
      QApplication::setQuitOnLastWindowClosed(false);
      {
        std::lock_guard lock(mutex_);
        application_ = &application;
      }
      ready_.notify_all();
      QApplication::exec();
      std::lock_guard lock(mutex_);
      application_ = nullptr;
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  QApplication* application_ = nullptr;
  Qt::HANDLE threadId_ = nullptr;
  std::thread thread_;
};

struct UiThreadState {
  std::mutex mutex;  // guards the members below
  int users = 0;
  std::unique_ptr<OwnUiThread> own;       // while the library's own thread runs
  std::unique_ptr<OwnUiThread> finishing;  // ended on itself; joined by the next start
  // Calls under way to the library's own thread hold it shared, so the
  // thread can't end under them.
  std::shared_mutex calls;
};

UiThreadState& state() {
  static auto* instance = new UiThreadState;
  return *instance;
}

bool processHasWidgetApplication() {
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace

bool acquireUiThread() {
  UiThreadState& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.own) {
    if (QCoreApplication::instance() == nullptr) {
      s.finishing.reset();  // joins a thread that ended on itself
      s.own = std::make_unique<OwnUiThread>();
    } else if (!processHasWidgetApplication()) {
      return false;
    }
  }
  ++s.users;
  return true;
}

void releaseUiThread() {
  UiThreadState& s = state();
  std::unique_ptr<OwnUiThread> ending;
  {
    std::lock_guard lock(s.mutex);
    if (s.users == 0 || --s.users > 0 || !s.own) return;
    ending = std::move(s.own);
  }
  if (QThread::currentThreadId() == ending->threadId()) {
    // The thread can't wait for itself: it ends when this turn of its loop
    // is over, and the next start joins it.
    ending->quit();
    std::lock_guard lock(s.mutex);
    s.finishing = std::move(ending);
    return;
  }
  std::unique_lock noCallsUnderWay(s.calls);
  ending->quit();
  ending->join();
}

bool uiThreadStarted() {
  UiThreadState& s = state();
  std::lock_guard lock(s.mutex);
  return s.own != nullptr || processHasWidgetApplication();
}

bool onUiThread() {
  {
    UiThreadState& s = state();
    std::lock_guard lock(s.mutex);
    if (s.own) return QThread::currentThreadId() == s.own->threadId();
  }
  QCoreApplication* application = QCoreApplication::instance();
  return application != nullptr && QThread::currentThread() == application->thread();
}

namespace {

// The end of one call on the UI thread. The work's functor holds it; when
// Qt is done with the functor, run or dropped with its application, the
// caller is let go.
struct CallCompletion {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  bool ran = false;
};

struct CompletionSignal {
  explicit CompletionSignal(std::shared_ptr<CallCompletion> c) : completion(std::move(c)) {}
  CompletionSignal(const CompletionSignal&) = delete;
  CompletionSignal& operator=(const CompletionSignal&) = delete;
  ~CompletionSignal() {
    std::lock_guard lock(completion->mutex);
    completion->finished = true;
    completion->done.notify_all();
  }

  std::shared_ptr<CallCompletion> completion;
};

}  // namespace

bool runOnUiThread(const std::function<void()>& work) {
  if (onUiThread()) {
    work();
    return true;
  }
  UiThreadState& s = state();
  std::shared_lock callUnderWay(s.calls);
  {
    std::lock_guard lock(s.mutex);
    if (!s.own && !processHasWidgetApplication()) return false;
  }
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) return false;
  // Queued, not blocking-queued: the calling thread need not become one
  // of Qt's threads (which threads foreign to Qt would never give back).
  auto completion = std::make_shared<CallCompletion>();
  {
    auto signal = std::make_shared<CompletionSignal>(completion);
    const bool posted = QMetaObject::invokeMethod(
        application,
        [signal, &work] {
          work();
          std::lock_guard lock(signal->completion->mutex);
          signal->completion->ran = true;
        },
        Qt::QueuedConnection);
    if (!posted) return false;
  }
  std::unique_lock lock(completion->mutex);
  completion->done.wait(lock, [&] { return completion->finished; });
  return completion->ran;
}

}  // namespace kvx::devapi
