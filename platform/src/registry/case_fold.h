// Case folding of registry names, for the registry's own files.
#pragma once

#include <string>
#include <string_view>

namespace kvx::platform {

char16_t foldRegistryCharacter(char16_t c);
// Folds into a caller's buffer, so hot paths reuse its storage.
void foldRegistryNameInto(std::u16string_view name, std::u16string& out);

}  // namespace kvx::platform
