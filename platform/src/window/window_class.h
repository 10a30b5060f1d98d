// The process's window classes, found by name whatever its case.
#pragma once

#include <memory>
#include <string_view>

#include "window_table.h"

namespace kvx::platform::detail {

std::shared_ptr<WindowClassRecord> findWindowClass(std::u16string_view name);

}  // namespace kvx::platform::detail
