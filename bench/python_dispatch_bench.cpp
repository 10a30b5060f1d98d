// The Python layer's share of a COM call: a property get and a method call
// on the sample control, through the kvx module from Python and through
// DispatchClient from C++, in the same run. The interpreter is embedded;
// the Python side is timed per call of a one-line function, so it carries
// the cost a script line pays (attribute lookup included).
#include <benchmark/benchmark.h>
#include <pybind11/embed.h>

#include <cstdlib>
#include <string>

#include "bench_instance.h"
#include "kvx/com/dispatch_client.h"
#include "kvx/com/runtime.h"

namespace py = pybind11;
using namespace kvx::com;

namespace {

// The sample server registered in the bench's own instance, once.
void registerSample() {
  static const bool done = [] {
    kvx::bench::useBenchInstance();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::string command = std::string("'") + KVX_REGSVR + "' '" + SAMPLE_SERVER + "' > /dev/null";
    return std::system(command.c_str()) == 0;
  }();
  if (!done) std::abort();
}

py::module_& script() {
  static py::scoped_interpreter* interpreter = [] {
    registerSample();
    return new py::scoped_interpreter();
  }();
  (void)interpreter;
  static py::module_ module = [] {
    py::module_::import("sys").attr("path").attr("insert")(0, KVX_PYTHON_MODULE_DIR);
    py::module_ scope = py::module_::import("types").attr("ModuleType")("bench");
    py::exec(R"(
import kvx
control = kvx.Dispatch("KvxTest.SampleControl")
control.Count = 5
def get_property():
    return control.Count
def call_method():
    return control.Echo(5)
)",
             scope.attr("__dict__"));
    return scope;
  }();
  return module;
}

DispatchClient& client() {
  static DispatchClient* client = [] {
    registerSample();
    auto* made = new DispatchClient();
    if (FAILED(DispatchClient::create(u"KvxTest.SampleControl", made))) std::abort();
    made->put(u"Count", Variant(LONG{5}));
    return made;
  }();
  return *client;
}

void BM_Cpp_PropertyGet(benchmark::State& state) {
  DispatchClient& control = client();
  for (auto _ : state) {
    DispatchResult r = control.get(u"Count");
    benchmark::DoNotOptimize(r.value.lVal);
  }
}
BENCHMARK(BM_Cpp_PropertyGet);

void BM_Python_PropertyGet(benchmark::State& state) {
  py::object get = script().attr("get_property");
  for (auto _ : state) {
    py::object value = get();
    benchmark::DoNotOptimize(value.ptr());
  }
}
BENCHMARK(BM_Python_PropertyGet);

void BM_Cpp_MethodCall(benchmark::State& state) {
  DispatchClient& control = client();
  for (auto _ : state) {
    DispatchResult r = control.call(u"Echo", {Variant(LONG{5})});
    benchmark::DoNotOptimize(r.value.lVal);
  }
}
BENCHMARK(BM_Cpp_MethodCall);

void BM_Python_MethodCall(benchmark::State& state) {
  py::object call = script().attr("call_method");
  for (auto _ : state) {
    py::object value = call();
    benchmark::DoNotOptimize(value.ptr());
  }
}
BENCHMARK(BM_Python_MethodCall);

}  // namespace

BENCHMARK_MAIN();
