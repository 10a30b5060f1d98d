// Window mode into a Qt window: the input message reaches a widget's
// window through the queue pump of the Qt thread, and the handler arms the
// next receive from inside itself.
#include <QCoreApplication>
#include <QListWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "devapi_test_support.h"
#include "kvx/platform/clock.h"
#include "kvx/ui/queue_pump.h"
#include "kvx/ui/window_widget.h"
#include "test_window.h"

namespace kvx::test {
namespace {

using namespace kvx::devapi;

constexpr int kGaveUp = 99;

TEST(DevapiQtWindow, MessagesReachAListWidgetWhoseHandlerArmsTheNextReceive) {
  TestInstance instance;
  TcpPeer peer;
  platform::StreamSocket server;
  const uint32_t id = peer.connect(&server);
  ASSERT_NE(id, 0u);
  ASSERT_EQ(KVXSetEOMEx(1, 13, 0, id), dst::kSuccess);

  ui::QueuePump pump;
  ASSERT_TRUE(pump.isActive());
  auto* list = new QListWidget;
  WindowScript script;
  script.handler = [&](HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
    if (message != kInputMessage) return std::nullopt;
    if (wParam != dst::kSuccess) {
      ADD_FAILURE() << "receive failed with detail " << std::hex << lParam;
      QCoreApplication::exit(1);
      return 0;
    }
    auto* shown = qobject_cast<QListWidget*>(ui::widgetForWindow(window));
    shown->addItem(QString::fromStdString(dataOf(*reinterpret_cast<const InputRecord*>(lParam))));
    if (shown->count() == 4) {
      QCoreApplication::exit(0);
    } else {
      EXPECT_EQ(KVXReceiveInputEx(window, id, 5000, nullptr), dst::kSuccess);
    }
    return 0;
  };
  HWND window = createTestWindow(script);
  ASSERT_TRUE(ui::tieWindowToWidget(window, list));

  ASSERT_EQ(KVXReceiveInputEx(window, id, 5000, nullptr), dst::kSuccess);
  std::thread talker([&server] {
    sendBytes(server, "alpha\rbeta\r");
    platform::sleepMilliseconds(50);
    sendBytes(server, "gamma\rdel");
    platform::sleepMilliseconds(50);
    sendBytes(server, "ta\r");
  });
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(kGaveUp); });
  limit.start(20000);
  EXPECT_EQ(QCoreApplication::exec(), 0);
  talker.join();

  // "delta" came in two pieces, its start behind "gamma" in one chunk.
  QStringList shown;
  for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
  EXPECT_EQ(shown, (QStringList{"alpha", "beta", "gamma", "delta"}));
  KVXCloseAllConnections();
  delete list;
}

}  // namespace
}  // namespace kvx::test
