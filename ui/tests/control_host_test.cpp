// A control hosted in a widget by ControlHost: activated in place as a
// child of the host's window, and given back whole when the host closes
// or goes.
#include <QWidget>
#include <gtest/gtest.h>

#include "kvx/com/control_base.h"
#include "kvx/com/dispatch_binding.h"
#include "kvx/platform/window.h"
#include "kvx/ui/control_host.h"
#include "kvx/ui/window_widget.h"

namespace kvx::ui {
namespace {

using namespace kvx::com;

// The smallest dispatch interface a control can be built on here: one readable property.
struct IGauge : IDispatch {
  static constexpr IID iid{0x6A1D3B11, 0x22C4, 0x4E5F, {0x8A, 0x9B, 0x0C, 0x1D, 0x2E, 0x3F, 0x40, 0x51}};
  virtual HRESULT get_Level(LONG* level) = 0;

protected:
  // Protected, so a gauge cannot be deleted through the interface; its life is governed by its
  // references.
  ~IGauge() = default;
};

// Binds dispatch id 1 and the name Level to the getter.
constexpr MemberDescription kGaugeMembers[] = {dispGet<&IGauge::get_Level>(1, u"Level")};
constexpr InterfaceDescription kGaugeInterface{IGauge::iid, u"IGauge", kGaugeMembers};
constexpr ClassDescription kGaugeClass{
    {0x6A1D3B12, 0x22C4, 0x4E5F, {0x8A, 0x9B, 0x0C, 0x1D, 0x2E, 0x3F, 0x40, 0x51}}, u"Gauge", &kGaugeInterface,
    nullptr};
const ControlDescription kGauge{kGaugeClass, OLEMISC_INSIDEOUT, VIEWSTATUS_OPAQUE, {}, {}, SIZEL{500, 250},
                                false, true};

// Supplies nothing but the property; activation in place comes from ControlBase, so the tests
// exercise the host against the common behaviour.
class Gauge final : public ControlBase<Gauge, IGauge, kGaugeInterface> {
public:
  Gauge() : ControlBase(kGauge) {}
  HRESULT get_Level(LONG* level) override {
    *level = 3;
    return S_OK;
  }
};

// GetClientSite hands out a counted reference, which is given back at once. The tests therefore
// use the result just to see whether a site is set.
IOleClientSite* siteOf(Gauge* gauge) {
  IOleClientSite* site = nullptr;
  EXPECT_EQ(gauge->GetClientSite(&site), S_OK);
  if (site) site->Release();
  return site;
}

TEST(ControlHost, ActivatesTheControlAsAChildOfTheWidgetsWindowUntilClosed) {
  QWidget widget;
  ComPtr<Gauge> gauge(new Gauge());
  // Declared after the widget, so the host goes first and closes its control while the widget
  // still exists.
  ControlHost host(&widget);
  ASSERT_NE(host.hostWindow(), nullptr);
  EXPECT_EQ(widgetForWindow(host.hostWindow()), &widget);

  ASSERT_EQ(host.activate(static_cast<IGauge*>(gauge.get()), QRect(4, 5, 80, 20)), S_OK);
  EXPECT_TRUE(host.active());
  EXPECT_NE(siteOf(gauge.get()), nullptr);
  // Taken while the control is active, because controlWindow gives null after close and the handle
  // is needed to check that the window has gone.
  HWND controlWindow = host.controlWindow();
  ASSERT_NE(controlWindow, nullptr);
  EXPECT_EQ(platform::getParent(controlWindow), host.hostWindow());
  // Refused because the host already holds an object; the first control stays active, as the close
  // below shows by returning S_OK.
  EXPECT_EQ(host.activate(static_cast<IGauge*>(gauge.get()), QRect(0, 0, 1, 1)), E_UNEXPECTED)
      << "one control per host";

  EXPECT_EQ(host.close(), S_OK);
  EXPECT_FALSE(host.active());
  EXPECT_FALSE(platform::isWindow(controlWindow));
  EXPECT_EQ(siteOf(gauge.get()), nullptr) << "the site is taken back";
  // The first close let the object go, so the second finds nothing to do.
  EXPECT_EQ(host.close(), S_FALSE);
}

// The inner block ends the first host without a call to close, leaving the work to its destructor.
// The tie does not depend on the host, so the second host finds the same window, and the gauge can
// be activated again.
TEST(ControlHost, GoingAwayClosesTheControlAndAWidgetKeepsItsWindowForTheNextHost) {
  QWidget widget;
  ComPtr<Gauge> gauge(new Gauge());
  HWND first = nullptr;
  HWND controlWindow = nullptr;
  {
    ControlHost host(&widget);
    first = host.hostWindow();
    ASSERT_EQ(host.activate(static_cast<IGauge*>(gauge.get()), QRect(0, 0, 40, 10)), S_OK);
    controlWindow = host.controlWindow();
  }
  EXPECT_FALSE(platform::isWindow(controlWindow));
  EXPECT_EQ(siteOf(gauge.get()), nullptr);

  ControlHost again(&widget);
  EXPECT_EQ(again.hostWindow(), first);
  EXPECT_EQ(again.activate(static_cast<IGauge*>(gauge.get()), QRect(0, 0, 40, 10)), S_OK);
}

}  // namespace
}  // namespace kvx::ui
