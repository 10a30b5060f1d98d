// Property pages: the interfaces between a page, the frame (site) that
// shows it, and the objects it edits, with the standard identifiers and
// slot order.
//
// The frame calls, in order: SetPageSite, SetObjects, GetPageInfo (title
// and size), Activate (the page makes its window inside `parent` at `rect`),
// Show, then Apply whenever the user applies while IsPageDirty says S_OK;
// at the end Deactivate, SetObjects(0, null) and SetPageSite(null). A page
// tells its site of changes with OnStatusChange(PROPPAGESTATUS_DIRTY).
// Strings in PROPPAGEINFO are task memory the caller frees.
#pragma once

#include "kvx/com/ole_control_types.h"
#include "kvx/com/unknown.h"

namespace kvx::com {

inline constexpr DWORD PROPPAGESTATUS_DIRTY = 0x1;
inline constexpr DWORD PROPPAGESTATUS_VALIDATE = 0x2;
inline constexpr DWORD PROPPAGESTATUS_CLEAN = 0x4;

// Show commands a page receives.
inline constexpr UINT SW_HIDE = 0;
inline constexpr UINT SW_SHOWNORMAL = 1;
inline constexpr UINT SW_SHOW = 5;

struct PROPPAGEINFO {
  ULONG cb;
  LPOLESTR pszTitle;
  SIZE size;  // pixels
  LPOLESTR pszDocString;
  LPOLESTR pszHelpFile;
  DWORD dwHelpContext;
};

struct IPropertyPageSite : IUnknown {
  static constexpr IID iid{0xB196B28C, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
  virtual HRESULT OnStatusChange(DWORD flags) = 0;
  virtual HRESULT GetLocaleID(LCID* locale) = 0;
  virtual HRESULT GetPageContainer(IUnknown** container) = 0;
  virtual HRESULT TranslateAccelerator(MSG* message) = 0;

protected:
  ~IPropertyPageSite() = default;
};

struct IPropertyPage : IUnknown {
  static constexpr IID iid{0xB196B28D, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
  virtual HRESULT SetPageSite(IPropertyPageSite* site) = 0;
  virtual HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) = 0;
  virtual HRESULT Deactivate() = 0;
  virtual HRESULT GetPageInfo(PROPPAGEINFO* info) = 0;
  virtual HRESULT SetObjects(ULONG count, IUnknown** objects) = 0;
  virtual HRESULT Show(UINT command) = 0;
  virtual HRESULT Move(LPCRECT rect) = 0;
  virtual HRESULT IsPageDirty() = 0;
  virtual HRESULT Apply() = 0;
  virtual HRESULT Help(LPCOLESTR helpDir) = 0;
  virtual HRESULT TranslateAccelerator(MSG* message) = 0;

protected:
  ~IPropertyPage() = default;
};

inline constexpr const IID& IID_IPropertyPage = IPropertyPage::iid;
inline constexpr const IID& IID_IPropertyPageSite = IPropertyPageSite::iid;

}  // namespace kvx::com
