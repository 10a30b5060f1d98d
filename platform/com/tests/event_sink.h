// A sink for the event tests: an IDispatch that writes each call it gets to
// a shared log, and may run an action (unadvise someone) while called.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "kvx/com/dispatch.h"
#include "kvx/com/ref_count.h"
#include "kvx/com/variant.h"

namespace kvx::com::test {

// Answers COM calls by recording them, so a test can compare the log with the calls and order it
// expects. Invoke turns each call into one line, and sinks given the same log interleave their
// lines there, told apart by name. The public switches change what QueryInterface and Invoke
// answer.
class RecordingSink final : public IDispatch {
public:
  RecordingSink(std::string name, std::vector<std::string>* log, IID eventIid = GUID_NULL)
      : name_(std::move(name)), log_(log), eventIid_(eventIid) {}

  KVX_COM_REFCOUNTED(RecordingSink)

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // The GUID_NULL check keeps a sink without an event IID from answering a query for GUID_NULL
    // itself.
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
  // Logs "<name>:<dispid>(<arguments in parameter order as text>)".
  HRESULT Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    std::string line = name_ + ":" + std::to_string(member) + "(";
    // rgvarg holds the last argument first, so counting down restores parameter order: with
    // arguments 1 and 2, index 1 adds "1," and index 0 adds "2" without a comma.
    for (UINT i = params->cArgs; i-- > 0;) {
      Variant text;
      VariantChangeType(&text, &params->rgvarg[i], 0, VT_BSTR);
      line += bstrToUtf8(text.bstrVal);
      if (i) line += ",";
    }
    // Logged before the action runs, so calls made from inside it appear after this line.
    log_->push_back(line + ")");
    if (whileCalled) whileCalled();
    return failCalls ? E_FAIL : S_OK;
  }

  bool answersDispatch = true;
  bool failCalls = false;
  std::function<void()> whileCalled;

private:
  ~RecordingSink() = default;
  std::string name_;
  // Borrowed: the log must outlive the sink.
  std::vector<std::string>* log_;
  IID eventIid_;
};

}  // namespace kvx::com::test
