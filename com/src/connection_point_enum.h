// The enumerators of connection points and connections: each works on a
// snapshot taken when it was made, so a later Advise or Unadvise does not
// disturb an enumeration in progress.
#pragma once

#include <vector>

#include "kvx/com/com_ptr.h"
#include "kvx/com/connection_point.h"

namespace kvx::com {

struct ConnectionEntry {
  ComPtr<IUnknown> sink;
  DWORD cookie;
};

HRESULT createConnectionPointEnumerator(std::vector<ComPtr<IConnectionPoint>> points,
                                        IEnumConnectionPoints** enumerator);
HRESULT createConnectionEnumerator(std::vector<ConnectionEntry> connections, IEnumConnections** enumerator);

}  // namespace kvx::com
