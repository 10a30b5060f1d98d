// The two format pages driven as a person drives them, with QTest under the
// offscreen platform: each page alone in a host widget with a recording
// site, then both in a property frame over two objects. The object changes
// only when a page is applied. Screenshots of both pages go to the build
// folder.
#include <QAbstractButton>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

#include "kvx/com/property_page.h"
#include "kvx/com/stream.h"
#include "kvx/ui/property_frame.h"
#include "kvx/ui/window_widget.h"
#include "picfmt_fixture.h"

namespace kvx::fmtengine::test {
namespace {

// Stands in for the frame that would host a page and keeps the status flags the page reports, in
// order, so a test can check both that it reported and that it stayed silent.
class RecordingSite final : public IPropertyPageSite {
public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (riid != IUnknown::iid && riid != IPropertyPageSite::iid) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<IPropertyPageSite*>(this);
    return S_OK;
  }
  // Lives on the test's stack.
  ULONG AddRef() override { return 2; }
  // The counts are constants and nothing is deleted here; the fixture owns the site and has to
  // outlive the page's use of it.
  ULONG Release() override { return 1; }
  HRESULT OnStatusChange(DWORD flags) override {
    statuses.push_back(flags);
    return S_OK;
  }
  HRESULT GetLocaleID(LCID* locale) override {
    *locale = 0x0409;
    return S_OK;
  }
  HRESULT GetPageContainer(IUnknown** container) override {
    *container = nullptr;
    return E_NOTIMPL;
  }
  HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }

  std::vector<DWORD> statuses;
};

class FormatPageTest : public PicFmtTest {
protected:
  void TearDown() override {
    // Null when a test never called open(). Otherwise the page is taken down in steps: its widgets
    // first, then its hold on the object, then its pointer to site_, all while the host, the site
    // and the base fixture's object still exist.
    if (page_) {
      page_->Deactivate();
      page_->SetObjects(0, nullptr);
      page_->SetPageSite(nullptr);
      page_.reset();
    }
    PicFmtTest::TearDown();
  }

  // Brings a page up in the order a frame would: site, objects, activation, then showing. The
  // ASSERT macros leave only this helper when they fail, not the test that called it.
  void open(const CLSID& clsid) {
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IPropertyPage::iid, page_.putVoid()), S_OK);
    host_.resize(500, 250);
    // Activate takes a window handle, so the host widget needs one before the page can be placed
    // in it.
    const platform::HWND window = ui::createWindowForWidget(&host_);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(page_->SetPageSite(&site_), S_OK);
    IUnknown* objects[] = {object_.get()};
    ASSERT_EQ(page_->SetObjects(1, objects), S_OK);
    const RECT rect{0, 0, 480, 200};
    ASSERT_EQ(page_->Activate(window, &rect, TRUE), S_OK);
    ASSERT_EQ(page_->Show(SW_SHOW), S_OK);
    host_.show();
  }
  template <class T>
  T* find(const char* name) {
    // The search covers the host and everything below it, so the object names given to the page's
    // widgets are part of what these tests rely on.
    T* found = host_.findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  bool checked(const char* name) { return find<QAbstractButton>(name)->isChecked(); }
  // Sends key events instead of calling setText, so the page sees the edit as it would from a
  // keyboard. With clearFirst and an empty text the field is simply emptied.
  void typeInto(const char* name, const QString& text, bool clearFirst = true) {
    QLineEdit* edit = find<QLineEdit>(name);
    if (clearFirst) {
      edit->selectAll();
      QTest::keyClick(edit, Qt::Key_Delete);
    }
    if (!text.isEmpty()) QTest::keyClicks(edit, text);
  }
  void click(const char* name) { QTest::mouseClick(find<QAbstractButton>(name), Qt::LeftButton); }
  // Goes to the object directly and past the page, which lets a test prepare the object or change
  // it behind an open page.
  void setFormat(const char16_t* mask, LONG flags) {
    ASSERT_TRUE(client_.call(u"SetFormatInfo", {Variant(mask), Variant(flags)}));
  }
  LONG flags() { return client_.get(u"PicFlags").value.lVal; }

  QWidget host_;
  RecordingSite site_;
  ComPtr<IPropertyPage> page_;
};

TEST_F(FormatPageTest, PageInformationGivesTheTitles) {
  const std::pair<CLSID, std::u16string_view> pages[] = {{kFormatEditPropPageClsid, u"Format Properties"},
                                                          {kFormatSymbolsClsid, u"Format Symbols"}};
  for (const auto& [clsid, title] : pages) {
    ComPtr<IPropertyPage> page;
    // No site, object or window is given: a page has to describe itself before it is set up.
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IPropertyPage::iid, page.putVoid()), S_OK);
    PROPPAGEINFO info{};
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    EXPECT_EQ(std::u16string_view(info.pszTitle), title);
    EXPECT_GT(info.size.cx, info.size.cy);
    EXPECT_EQ(info.pszHelpFile, nullptr);
    EXPECT_EQ(info.pszDocString, nullptr);
    // The title was allocated for the caller, who frees it with the COM task allocator.
    CoTaskMemFree(info.pszTitle);
    EXPECT_EQ(page->Help(nullptr), E_NOTIMPL);
  }
}

// A page that has no widgets (never activated, or deactivated) has nothing
// to apply and must not reach for controls that are gone.
TEST_F(FormatPageTest, AnInactivePageAppliesNothing) {
  setFormat(u"XXX", 0x11);
  for (const CLSID& clsid : {kFormatEditPropPageClsid, kFormatSymbolsClsid}) {
    ComPtr<IPropertyPage> page;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IPropertyPage::iid, page.putVoid()), S_OK);
    IUnknown* objects[] = {object_.get()};
    ASSERT_EQ(page->SetObjects(1, objects), S_OK);
    // The first case: the page has an object but was never activated. Success with nothing written
    // is the expected answer.
    EXPECT_EQ(page->Apply(), S_OK);
    page->SetObjects(0, nullptr);
  }
  open(kFormatEditPropPageClsid);
  typeInto("pictureEntry", QStringLiteral("999"));
  // The second case: an edit is pending when the widgets go away. The later Apply must succeed and
  // the typed 999 must not reach the object.
  ASSERT_EQ(page_->Deactivate(), S_OK);
  EXPECT_EQ(page_->Apply(), S_OK);
  EXPECT_EQ(text(u"RawPicMask"), u"XXX");
  EXPECT_EQ(flags(), 0x11);
}

TEST_F(FormatPageTest, EditPageLoadsTheMaskAndEachFlagBit) {
  setFormat(u"$ZZ,ZZ9.99", 0x2 | 0x20 | 0x400 | 0x1000000 | 0x2000 | 0x8000);
  open(kFormatEditPropPageClsid);
  EXPECT_EQ(find<QLineEdit>("pictureEntry")->text(), QStringLiteral("$ZZ,ZZ9.99"));
  // Boxes expected to be off are listed as well, so a bit that switches on the wrong box is caught
  // too.
  const std::pair<const char*, bool> expected[] = {
      {"leftEntry", false},       {"rightEntry", true},        {"alpha", false},           {"numeric", true},
      {"trim", true},             {"truncate", false},         {"noPlusSign", true},       {"periodAlias", true},
      {"parenthesisAlias", false}, {"dollarSignAlias", false}, {"commaAlias", false},      {"plusSignAlias", true},
      {"minusSignAlias", false},  {"readOnly", false},         {"focusReset", false},
  };
  for (const auto& [name, state] : expected) EXPECT_EQ(checked(name), state) << name;
  // Centered exists as a control but is not offered to the user; its bit still has to survive, as
  // a later test checks.
  EXPECT_FALSE(find<QAbstractButton>("centered")->isVisible());
  // Filling the controls must not count as an edit: the page stays clean and the site hears
  // nothing.
  EXPECT_EQ(page_->IsPageDirty(), S_FALSE);
  EXPECT_TRUE(site_.statuses.empty());
}

TEST_F(FormatPageTest, EditPageChangesTheObjectOnlyOnApply) {
  setFormat(u"XXX", 0x11);
  open(kFormatEditPropPageClsid);
  typeInto("pictureEntry", QStringLiteral("ZZ9.99"));
  click("numeric");
  click("truncate");
  EXPECT_EQ(page_->IsPageDirty(), S_OK);
  ASSERT_FALSE(site_.statuses.empty());
  EXPECT_EQ(site_.statuses.back(), PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
  // The page is dirty by now, yet the object still holds its old mask and flags.
  EXPECT_EQ(text(u"RawPicMask"), u"XXX");
  EXPECT_EQ(flags(), 0x11);

  ASSERT_EQ(page_->Apply(), S_OK);
  EXPECT_EQ(text(u"RawPicMask"), u"ZZ9.99");
  // Trim is fixed off explicitly although its box was never touched.
  EXPECT_EQ(flags(), 0x2 | 0x10 | 0x100 | 0x800);
  EXPECT_EQ(page_->IsPageDirty(), S_FALSE);
  EXPECT_EQ(site_.statuses.back(), PROPPAGESTATUS_CLEAN);
}

TEST_F(FormatPageTest, HiddenCenteredKeepsItsBitUntilAnotherOrientationIsClicked) {
  setFormat(u"XXX", 0x1 | 0x40);
  open(kFormatEditPropPageClsid);
  // Nothing was edited, but Apply writes all the same, which is how 0x200 and 0x800 appear in the
  // flags below.
  ASSERT_EQ(page_->Apply(), S_OK);
  EXPECT_EQ(flags(), 0x1 | 0x40 | 0x200 | 0x800);
  click("leftEntry");
  ASSERT_EQ(page_->Apply(), S_OK);
  // Choosing leftEntry swaps 0x40 for 0x10, so the two orientations are never stored together.
  EXPECT_EQ(flags(), 0x1 | 0x10 | 0x200 | 0x800);
}

TEST_F(FormatPageTest, NoDataTypeStaysAutomaticButTrimAndTruncateBecomeExplicit) {
  setFormat(u"999", 0x10);
  open(kFormatEditPropPageClsid);
  EXPECT_FALSE(checked("alpha"));
  EXPECT_FALSE(checked("numeric"));
  ASSERT_EQ(page_->Apply(), S_OK);
  // Neither type box was on, so neither 0x1 nor 0x2 is added and the mask goes on deciding the
  // type.
  EXPECT_EQ(flags(), 0x10 | 0x200 | 0x800);
}

TEST_F(FormatPageTest, ReadOnlyAndFocusResetChangeThePageButStoreNothing) {
  // The flags already hold the bits that applying would add, so a difference at the end could only
  // come from the two boxes clicked here.
  setFormat(u"999", 0x12 | 0x200 | 0x800);
  open(kFormatEditPropPageClsid);
  click("readOnly");
  EXPECT_EQ(page_->IsPageDirty(), S_OK);
  ASSERT_EQ(page_->Apply(), S_OK);
  // The first Apply left the page clean, so the dirty state checked next comes from this click
  // alone.
  click("focusReset");
  EXPECT_EQ(page_->IsPageDirty(), S_OK);
  ASSERT_EQ(page_->Apply(), S_OK);
  EXPECT_EQ(flags(), 0x12 | 0x200 | 0x800);
  EXPECT_EQ(text(u"RawPicMask"), u"999");
}

TEST_F(FormatPageTest, ShowingThePageAgainReloadsFromTheObject) {
  setFormat(u"XXX", 0x11);
  open(kFormatEditPropPageClsid);
  setFormat(u"99-99", 0x12);
  // The open page does not follow changes made to the object elsewhere; hiding and showing it is
  // what makes it load again.
  EXPECT_EQ(find<QLineEdit>("pictureEntry")->text(), QStringLiteral("XXX"));
  ASSERT_EQ(page_->Show(SW_HIDE), S_OK);
  ASSERT_EQ(page_->Show(SW_SHOWNORMAL), S_OK);
  EXPECT_EQ(find<QLineEdit>("pictureEntry")->text(), QStringLiteral("99-99"));
  EXPECT_TRUE(checked("numeric"));
}

TEST_F(FormatPageTest, SymbolsPageLoadsAndAppliesField) {
  open(kFormatSymbolsClsid);
  const std::pair<const char*, const char*> loaded[] = {{"decimalCharacter", "."},   {"thousandsCharacter", ","},
                                                        {"currencyString", "$"},     {"overflowCharacter", "?"},
                                                        {"maskEscapeCharacter", "^"}};
  for (const auto& [name, value] : loaded) EXPECT_EQ(find<QLineEdit>(name)->text(), QString::fromUtf8(value)) << name;

  // The field accepts all three characters, and the object keeps the first when the page is
  // applied.
  typeInto("decimalCharacter", QStringLiteral("abc"));
  typeInto("currencyString", QString());  // cleared: left as it is
  typeInto("overflowCharacter", QStringLiteral("*"));
  EXPECT_EQ(page_->IsPageDirty(), S_OK);
  // Typing alone has not reached the object yet.
  EXPECT_EQ(text(u"DecimalCharacter"), u".");
  ASSERT_EQ(page_->Apply(), S_OK);
  EXPECT_EQ(text(u"DecimalCharacter"), u"a");
  EXPECT_EQ(text(u"CurrencyString"), u"$");
  EXPECT_EQ(text(u"OverflowCharacter"), u"*");
  EXPECT_EQ(page_->IsPageDirty(), S_FALSE);
}

TEST_F(FormatPageTest, ChangingOnlyTheEscapeParsesTheMaskAgain) {
  // Under the default escape '^' the '~' is an ordinary character and '-' a sign position, so
  // PicMask reads S99~99. Once '~' is the escape it reads 99-99, with a literal '-'.
  setFormat(u"99~-99", 0x12);
  const std::u16string before = text(u"PicMask");
  open(kFormatSymbolsClsid);
  typeInto("maskEscapeCharacter", QStringLiteral("~"));
  EXPECT_EQ(page_->IsPageDirty(), S_OK);
  ASSERT_EQ(page_->Apply(), S_OK);
  // Every field that is not empty is written, the decimal character last.
  EXPECT_EQ(lastErrorId(), 42);
  EXPECT_EQ(text(u"MaskEscapeCharacter"), u"~");
  EXPECT_NE(text(u"PicMask"), before);
}

// ---- the frame

class PropertyFrameTest : public PicFmtTest {
protected:
  void SetUp() override {
    PicFmtTest::SetUp();
    // A second object of the same kind shows whether the frame writes to more than the first.
    second_ = create();
    ASSERT_TRUE(second_);
    IUnknown* objects[] = {object_.get(), second_.get()};
    ASSERT_EQ(ui::PropertyFrame::create(nullptr, u"PicFmt Properties", objects, &frame_), S_OK);
    frame_->show();
  }
  void TearDown() override {
    // The frame goes first, while both objects it was created over are still there.
    frame_.reset();
    second_.reset();
    PicFmtTest::TearDown();
  }
  QWidget* tab(int index) { return frame_->tabs()->widget(index); }
  // Searches one tab only, so a field is found on the page the test means.
  QLineEdit* field(int tabIndex, const char* name) {
    QLineEdit* edit = tab(tabIndex)->findChild<QLineEdit*>(QString::fromUtf8(name));
    EXPECT_NE(edit, nullptr) << name;
    return edit;
  }
  static std::u16string maskOf(IPicFmt* object) {
    DispatchClient c(object);
    // The text is copied within this one expression, because the returned variant that owns the
    // BSTR is gone at its end.
    return std::u16string(bstrView(c.get(u"RawPicMask").value.bstrVal));
  }
  void screenshot(int index, const char* name) {
    frame_->tabs()->setCurrentIndex(index);
    // Lets the tab change take effect before the frame is grabbed.
    QCoreApplication::processEvents();
    const QString file = QStringLiteral(SCREENSHOT_DIR "/%1-%2.png").arg(QString::fromUtf8(name), QGuiApplication::platformName());
    EXPECT_TRUE(frame_->grab().save(file)) << file.toStdString();
  }

  ComPtr<IPicFmt> second_;
  std::unique_ptr<ui::PropertyFrame> frame_;
};

TEST_F(PropertyFrameTest, ShowsBothPagesOfTheObjects) {
  ASSERT_EQ(frame_->pageCount(), 2u);
  EXPECT_EQ(frame_->tabs()->tabText(0), QStringLiteral("Format Properties"));
  EXPECT_EQ(frame_->tabs()->tabText(1), QStringLiteral("Format Symbols"));
  // No field has been edited, so there is nothing to apply yet.
  EXPECT_FALSE(frame_->applyButton()->isEnabled());
  screenshot(0, "picfmt-format-properties");
  screenshot(1, "picfmt-format-symbols");
}

TEST_F(PropertyFrameTest, ApplyWritesTheFirstObjectOnly) {
  // Typed without clearing first: a new object has an empty mask, as the check before the click
  // confirms.
  QTest::keyClicks(field(0, "pictureEntry"), QStringLiteral("999"));
  EXPECT_TRUE(frame_->applyButton()->isEnabled());
  EXPECT_EQ(maskOf(object_.get()), u"");
  QTest::mouseClick(frame_->applyButton(), Qt::LeftButton);
  EXPECT_EQ(maskOf(object_.get()), u"999");
  EXPECT_EQ(maskOf(second_.get()), u"");
  // Apply goes back to its disabled state but, unlike OK, leaves the frame open.
  EXPECT_FALSE(frame_->applyButton()->isEnabled());
  EXPECT_TRUE(frame_->isVisible());
}

TEST_F(PropertyFrameTest, CancelLeavesTheObjectsAsTheyWere) {
  frame_->tabs()->setCurrentIndex(1);
  QLineEdit* currency = field(1, "currencyString");
  // With the old text selected, typing replaces the "$" instead of adding to it.
  currency->selectAll();
  QTest::keyClicks(currency, QStringLiteral("EUR"));
  EXPECT_TRUE(frame_->applyButton()->isEnabled());
  QTest::mouseClick(frame_->cancelButton(), Qt::LeftButton);
  EXPECT_EQ(frame_->result(), QDialog::Rejected);
  // The edit had enabled Apply, so it was pending, and Cancel dropped it.
  EXPECT_EQ(text(u"CurrencyString"), u"$");
}

TEST_F(PropertyFrameTest, OkAppliesEveryChangedPageAndCloses) {
  QTest::keyClicks(field(0, "pictureEntry"), QStringLiteral("XX-XX"));
  frame_->tabs()->setCurrentIndex(1);
  QLineEdit* overflow = field(1, "overflowCharacter");
  overflow->selectAll();
  QTest::keyClicks(overflow, QStringLiteral("#"));
  // Both pages hold an edit while only the second is in front; OK has to apply the hidden one as
  // well.
  QTest::mouseClick(frame_->okButton(), Qt::LeftButton);
  EXPECT_EQ(frame_->result(), QDialog::Accepted);
  EXPECT_EQ(maskOf(object_.get()), u"XX-XX");
  EXPECT_EQ(text(u"OverflowCharacter"), u"#");
}

TEST_F(PicFmtTest, AFrameShowsOnlyThePagesEveryObjectNames) {
  // A stream names no pages at all.
  ComPtr<IStream> stream;
  ASSERT_EQ(createMemoryStream({}, stream.put()), S_OK);
  IUnknown* mixed[] = {object_.get(), stream.get()};
  // Only pages shared by the whole selection count, so one object without pages leaves none.
  EXPECT_TRUE(ui::commonPropertyPages(mixed).empty());
  std::unique_ptr<ui::PropertyFrame> frame;
  // Having no common page is not an error: the frame is created and stays empty.
  ASSERT_EQ(ui::PropertyFrame::create(nullptr, u"Mixed", mixed, &frame), S_OK);
  EXPECT_EQ(frame->pageCount(), 0u);
  IUnknown* alone[] = {object_.get()};
  // The order matters too, since it is the order in which the frame shows its tabs.
  EXPECT_EQ(ui::commonPropertyPages(alone), (std::vector<CLSID>{kFormatEditPropPageClsid, kFormatSymbolsClsid}));
}

}  // namespace
}  // namespace kvx::fmtengine::test
