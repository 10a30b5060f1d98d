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
#include "event_log_store.h"

namespace {

struct LoadedIntoProcess {
  LoadedIntoProcess() { kvx::evlog::processEventLog().load(); }
  ~LoadedIntoProcess() { kvx::evlog::processEventLog().unload(); }
} loadedIntoProcess;

}  // namespace
