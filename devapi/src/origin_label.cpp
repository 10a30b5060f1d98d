// LABEL connections read labels from the reader engine. The engine side of
// this library (opening the device, the receive thread, cancelling a read)
// is not built yet, so a LABEL open is answered as an origin this library
// does not offer, and no ID is taken.
#include "kvx/devapi.h"
#include "origins.h"

namespace kvx::devapi {

uint32_t openLabel(ConnectionRecord&, const OpenRequest&) { return status::devapi::kUnknownOrigin; }

}  // namespace kvx::devapi
