// Sinks for the event tests. Each call is written to a shared log as
// "<name>:<dispid>(<arguments in parameter order as text>)".
//
// RecordingSink is hand-made so that a test can make it refuse IDispatch,
// fail its calls or act (unadvise someone) while called; loggingSink() is
// the library's EventSink with a logging handler, for hosts' tests.
#pragma once

#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "kvx/com/dispatch.h"
#include "kvx/com/event_sink.h"
#include "kvx/com/ref_count.h"
#include "kvx/com/variant.h"

namespace kvx::com::test {

inline std::string eventLine(const std::string& name, DISPID member, std::span<const VARIANT> arguments) {
  std::string line = name + ":" + std::to_string(member) + "(";
  for (size_t i = 0; i < arguments.size(); ++i) {
    Variant text;
    VariantChangeType(&text, &arguments[i], 0, VT_BSTR);
    if (i) line += ",";
    line += bstrToUtf8(text.bstrVal);
  }
  return line + ")";
}

inline ComPtr<EventSink> loggingSink(std::string name, std::vector<std::string>* log, IID eventIid = GUID_NULL) {
  return EventSink::create(eventIid, [name = std::move(name), log](DISPID member, std::span<const VARIANT> arguments) {
    log->push_back(eventLine(name, member, arguments));
    return S_OK;
  });
}

class RecordingSink final : public IDispatch {
public:
  RecordingSink(std::string name, std::vector<std::string>* log, IID eventIid = GUID_NULL)
      : name_(std::move(name)), log_(log), eventIid_(eventIid) {}

  KVX_COM_REFCOUNTED(RecordingSink)

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    bool answers = riid == IUnknown::iid || (answersDispatch && riid == IDispatch::iid) ||
                   (eventIid_ != GUID_NULL && riid == eventIid_);
    if (!answers) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IDispatch*>(this);
    return S_OK;
  }
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    std::vector<VARIANT> ordered(std::make_reverse_iterator(params->rgvarg + params->cArgs),
                                 std::make_reverse_iterator(params->rgvarg));
    log_->push_back(eventLine(name_, member, ordered));
    if (whileCalled) whileCalled();
    return failCalls ? E_FAIL : S_OK;
  }

  bool answersDispatch = true;
  bool failCalls = false;
  std::function<void()> whileCalled;

private:
  ~RecordingSink() = default;
  std::string name_;
  std::vector<std::string>* log_;
  IID eventIid_;
};

}  // namespace kvx::com::test
