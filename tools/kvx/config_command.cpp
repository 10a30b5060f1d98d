// kvx config: configuration items of the device through the device API
// and the reader-command server. `kvx config ITEM` prints one value;
// `kvx config` every item, one "Item: value" line each (items the system
// cannot tell show "(unavailable)").
#include <iostream>

#include "commands.h"
#include "config_items.h"
#include "kvx/devapi_services.h"
#include "kvx/platform/text.h"
#include "service_codes.h"

namespace kvx::tools {
namespace {

// The item's value, or the result that refused it.
uint32_t askItem(const std::string& item, std::string* value) {
  std::u16string buffer = kvx::platform::utf8ToUtf16(item);
  buffer.resize(std::max<size_t>(buffer.size() + 1, 128), u'\0');
  uint32_t size = static_cast<uint32_t>(buffer.size() * sizeof(char16_t));
  const uint32_t result = KVXGetConfigInfo(buffer.data(), &size);
  if (result == 0) *value = kvx::platform::utf16ToUtf8(std::u16string_view(buffer.data(), size));
  return result;
}

}  // namespace

void addConfigCommand(CLI::App& app) {
  auto item = std::make_shared<std::string>();
  auto* config = app.add_subcommand("config", "show configuration items (all of them without ITEM)");
  config->add_option("ITEM", *item, "an item name, e.g. SerialNumber, IPAddress, FreeStorage");
  config->callback([item] {
    std::string value;
    if (!item->empty()) {
      const uint32_t result = askItem(*item, &value);
      if (result != 0) {
        std::cerr << "kvx: config: " << *item << ": " << describeServiceCode(result) << "\n";
        throw CLI::RuntimeError(exitCodeOfServiceFailure(result));
      }
      std::cout << value << "\n";
      return;
    }
    for (const char* name : kvx::readercommand::configItemNames()) {
      const uint32_t result = askItem(name, &value);
      if (result == 0) {
        std::cout << name << ": " << value << "\n";
      } else if (result == 0xC1050005) {
        std::cout << name << ": (unavailable)\n";
      } else {
        std::cerr << "kvx: config: " << name << ": " << describeServiceCode(result) << "\n";
        throw CLI::RuntimeError(exitCodeOfServiceFailure(result));
      }
    }
  });
}

}  // namespace kvx::tools
