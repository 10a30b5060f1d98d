// Loading the library into a process sets up the process's share of the
// event log; unloading it lets go of it.
//
// A static object rather than constructor and destructor functions: its
// destructor then runs in the same sequence as the store's own, whether the
// process unloads the library or exits (at exit the C++ destructors run
// before the destructor functions, which would find the store gone).
//
// Loading cannot be refused from here; when setting up fails the store keeps
// the failure and every export reports it (see evlog.h). Loading never waits
// long for the lock: a program that only loads the library because another
// library it links logs (the console, through the SNMP library) must not
// hang on a lock owner that is stopped; see EventLogStore.
//
// While the library is in the process it is the process's event sink: the
// events that the libraries below it report (kvx::platform::logEvent) come
// to KVXLogEvent. The sink goes in before the store is set up, because
// setting up reports events of its own (a registry value that can't be
// written), and comes out after the store is gone, before the code is.
#include "event_log_store.h"
#include "kvx/evlog.h"
#include "kvx/platform/event_sink.h"

namespace {

struct LoadedIntoProcess {
  LoadedIntoProcess() {
    kvx::platform::installEventSink(&KVXLogEvent);
    kvx::evlog::processEventLog().load();
  }
  ~LoadedIntoProcess() {
    kvx::evlog::processEventLog().unload();
    kvx::platform::installEventSink(nullptr);
  }
} loadedIntoProcess;

}  // namespace
