// A control activated in place inside a Qt widget: its window becomes a
// child of the host widget's window, shows as a child widget, and a worker
// thread's message to it is handled on the Qt thread while the event loop
// runs.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "host_site.h"
#include "kvx/com/control_base.h"
#include "kvx/com/dispatch_binding.h"
#include "kvx/platform/message_queue.h"
#include "kvx/platform/thread.h"
#include "kvx/platform/window.h"
#include "kvx/ui/queue_pump.h"
#include "kvx/ui/window_widget.h"
#include "test_window.h"

namespace kvx::ui {
namespace {

using namespace kvx::com;
using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::WPARAM;

// One readable property, through which the test reads back what the worker sent.
struct IReadout : IDispatch {
  static constexpr IID iid{0x6A1D3B01, 0x22C4, 0x4E5F, {0x8A, 0x9B, 0x0C, 0x1D, 0x2E, 0x3F, 0x40, 0x51}};
  virtual HRESULT get_Value(LONG* value) = 0;

protected:
  // Protected, so a readout ends through its reference count and not by a delete on the interface.
  ~IReadout() = default;
};

constexpr MemberDescription kReadoutMembers[] = {dispGet<&IReadout::get_Value>(1, u"Value")};
constexpr InterfaceDescription kReadoutInterface{IReadout::iid, u"IReadout", kReadoutMembers};
constexpr ClassDescription kReadoutClass{
    {0x6A1D3B02, 0x22C4, 0x4E5F, {0x8A, 0x9B, 0x0C, 0x1D, 0x2E, 0x3F, 0x40, 0x51}}, u"Readout", &kReadoutInterface,
    nullptr};
const ControlDescription kReadout{kReadoutClass, OLEMISC_INSIDEOUT, VIEWSTATUS_OPAQUE, {}, {}, SIZEL{500, 250},
                                  false, true};
// Taken from the range above WM_USER, which is left to a window's own class, so no system message
// is mistaken for it.
constexpr uint32_t kShow = platform::WM_USER + 7;

// Shows the last value a worker sent it in a label inside the host widget.
class Readout final : public ControlBase<Readout, IReadout, kReadoutInterface> {
public:
  Readout() : ControlBase(kReadout) {}
  HRESULT get_Value(LONG* value) override {
    *value = value_;
    return S_OK;
  }

  // Null until activation. The host widget is its parent and the tie joins it to the control's
  // window, so the control itself does not delete it.
  QLabel* label = nullptr;
  // Atomic because it records which thread ran the handler, and a wrong delivery could write it
  // from another thread.
  std::atomic<uint32_t> handledOn{0};

protected:
  HRESULT onInPlaceActivate(HWND parent, const RECT& position) override {
    // The base has to run first: the window that controlWindow() returns below is needed for the
    // tie.
    if (HRESULT hr = ControlBase::onInPlaceActivate(parent, position); FAILED(hr)) return hr;
    QWidget* host = widgetForWindow(parent);
    if (!host) return E_FAIL;
    label = new QLabel(host);
    // The rectangle's right and bottom are exclusive, so {4, 5, 84, 25} becomes a label at 4, 5 of
    // 80 by 20.
    label->setGeometry(position.left, position.top, position.right - position.left, position.bottom - position.top);
    if (!tieWindowToWidget(controlWindow(), label)) return E_FAIL;
    return S_OK;
  }
  // An empty result leaves the message to the base class. For kShow the returned number is what
  // the sender gets from sendMessage, so 21 comes back as 42.
  std::optional<LRESULT> onControlMessage(uint32_t message, WPARAM, LPARAM lParam) override {
    if (message != kShow) return std::nullopt;
    handledOn = platform::currentThreadId();
    value_ = static_cast<LONG>(lParam);
    label->setText(QString::number(value_));
    return value_ * 2;
  }

private:
  LONG value_ = 0;
};

TEST(ControlInWidget, AWorkersMessageReachesTheActivatedControlOnTheQtThread) {
  QWidget host;
  kvx::test::WindowScript hostScript;
  HWND hostWindow = kvx::test::createTestWindow(hostScript);
  ASSERT_TRUE(tieWindowToWidget(hostWindow, &host));

  ComPtr<Readout> readout(new Readout());
  // Tells the control its parent window and rectangle when it activates; the DoVerb call passes no
  // site or position of its own.
  ComPtr<com::test::HostSite> site(new com::test::HostSite(hostWindow, RECT{4, 5, 84, 25}));
  ASSERT_EQ(readout->SetClientSite(site.get()), S_OK);
  ASSERT_EQ(readout->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, nullptr, nullptr), S_OK);
  HWND controlWindow = nullptr;
  ASSERT_EQ(readout->GetWindow(&controlWindow), S_OK);
  EXPECT_EQ(platform::getParent(controlWindow), hostWindow);
  ASSERT_NE(readout->label, nullptr);
  EXPECT_EQ(readout->label->parentWidget(), &host);
  EXPECT_EQ(widgetForWindow(controlWindow), readout->label);
  EXPECT_EQ(readout->label->geometry(), QRect(4, 5, 80, 20));

  // Made on the thread that will run exec(), since a pump watches the queue of the thread it is
  // made on.
  QueuePump pump;
  const uint32_t qtThread = platform::currentThreadId();
  std::atomic<LRESULT> answer{0};
  // sendMessage blocks until the handler on the Qt thread has returned, which needs the event loop
  // and the pump. WM_QUIT is posted after that, so the loop cannot end by it before the answer is
  // in.
  std::thread worker([&] {
    answer = platform::sendMessage(controlWindow, kShow, 0, 21);
    EXPECT_TRUE(platform::postThreadMessage(qtThread, platform::WM_QUIT, 3, 0));
  });
  // Ends the loop with 99 after 20 seconds if the messages do not get through, so the check for
  // exit code 3 fails instead of waiting on.
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  limit.start(20000);
  // The pump passes WM_QUIT's wParam, here 3, to QCoreApplication::exit, as this is the
  // application's thread.
  EXPECT_EQ(QCoreApplication::exec(), 3);
  worker.join();

  EXPECT_EQ(answer.load(), 42);
  EXPECT_EQ(readout->handledOn.load(), qtThread);
  EXPECT_EQ(readout->label->text(), "21");
  LONG value = 0;
  ASSERT_EQ(readout->get_Value(&value), S_OK);
  EXPECT_EQ(value, 21);

  // Destroys the control's window, upon which the tie hands the label to deleteLater; the label is
  // not used after this point.
  ASSERT_EQ(readout->InPlaceDeactivate(), S_OK);
  EXPECT_FALSE(platform::isWindow(controlWindow));
  readout->SetClientSite(nullptr);
  platform::destroyWindow(hostWindow);
}

}  // namespace
}  // namespace kvx::ui
