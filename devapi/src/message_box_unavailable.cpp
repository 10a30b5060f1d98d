// Built without the user interface: no box can be shown.
#include "message_box.h"

namespace kvx::devapi {

int32_t showMessageBox(std::u16string_view, std::u16string_view) { return kMessageBoxFailed; }

}  // namespace kvx::devapi
