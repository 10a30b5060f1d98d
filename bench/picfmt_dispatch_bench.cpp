// FormatDouble through the PicFmt object's IDispatch::Invoke by dispatch
// identifier, as a script host calls it once it has resolved the name,
// beside the engine core's own call, in the same run. The goal is for the
// COM call to cost at most twice the core call; the vtable call is shown
// for where the difference goes (BSTR result vs dispatch).
//
// The server library is loaded directly and asked for its class factory,
// so no registration is involved.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_instance.h"
#include "kvx/com/bstr.h"
#include "kvx/com/com_ptr.h"
#include "kvx/com/runtime.h"
#include "kvx/com/variant.h"
#include "kvx/fmtengine/pic_fmt_engine.h"
#include "kvx/fmtengine/pic_fmt_interface.h"
#include "kvx/platform/dynamic_library.h"

namespace {

using namespace kvx::com;
using kvx::fmtengine::IPicFmt;
using kvx::fmtengine::PicFmtEngine;

constexpr char16_t kMask[] = u"$ZZ,ZZ9.99";
constexpr DISPID kFormatDoubleDispid = 25;

const std::vector<double>& values() {
  static const std::vector<double> all = [] {
    std::vector<double> v;
    for (int i = 0; i < 1024; ++i) v.push_back((i * 7919 % 9999999) / 100.0);
    return v;
  }();
  return all;
}

// One object for the whole run; the library stays loaded.
IPicFmt* picFmt() {
  static IPicFmt* object = [] {
    kvx::bench::useBenchInstance();
    static kvx::platform::DynamicLibrary library = kvx::platform::DynamicLibrary::load(FMTENGINE_PATH);
    using GetClassObject = HRESULT(REFCLSID, REFIID, void**);
    auto* getClassObject = library ? library.function<GetClassObject>("DllGetClassObject") : nullptr;
    ComPtr<IClassFactory> factory;
    IPicFmt* created = nullptr;
    if (!getClassObject || FAILED(getClassObject(kvx::fmtengine::kPicFmtClsid, IClassFactory::iid, factory.putVoid())) ||
        FAILED(factory->CreateInstance(nullptr, IPicFmt::iid, reinterpret_cast<void**>(&created)))) {
      std::fprintf(stderr, "cannot create PicFmt from %s\n", FMTENGINE_PATH);
      std::exit(1);
    }
    created->SetFormatInfo(Bstr(kMask).get(), 0);
    return created;
  }();
  return object;
}

void BM_FormatDouble_EngineCore(benchmark::State& state) {
  PicFmtEngine engine;
  engine.SetFormatInfo(kMask, 0);
  const std::vector<double>& v = values();
  std::u16string out;
  size_t i = 0;
  for (auto _ : state) {
    engine.FormatDouble(v[i++ % v.size()], out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_FormatDouble_EngineCore);

void BM_FormatDouble_InvokeByDispid(benchmark::State& state) {
  IDispatch* object = picFmt();
  const std::vector<double>& v = values();
  size_t i = 0;
  for (auto _ : state) {
    VARIANT argument;
    VariantInit(&argument);
    argument.vt = VT_R8;
    argument.dblVal = v[i++ % v.size()];
    DISPPARAMS params{&argument, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = object->Invoke(kFormatDoubleDispid, GUID_NULL, 0, DISPATCH_METHOD, &params, &result,
                                      nullptr, nullptr);
    benchmark::DoNotOptimize(hr);
    benchmark::DoNotOptimize(result.bstrVal);
    VariantClear(&result);
  }
}
BENCHMARK(BM_FormatDouble_InvokeByDispid);

void BM_FormatDouble_VtableCall(benchmark::State& state) {
  IPicFmt* object = picFmt();
  const std::vector<double>& v = values();
  size_t i = 0;
  for (auto _ : state) {
    BSTR out = nullptr;
    const HRESULT hr = object->FormatDouble(v[i++ % v.size()], &out);
    benchmark::DoNotOptimize(hr);
    benchmark::DoNotOptimize(out);
    SysFreeString(out);
  }
}
BENCHMARK(BM_FormatDouble_VtableCall);

}  // namespace

BENCHMARK_MAIN();
