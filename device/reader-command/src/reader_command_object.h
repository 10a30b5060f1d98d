// The object behind the reader-command server's class: IReaderCommand over
// the command language (command_language.h), the device actions
// (device_actions.h) and the configuration items (config_items.h). Commands
// and items are bytes of the device's ANSI code page.
#pragma once

#include <atomic>

#include "kvx/com/class_factory.h"
#include "kvx/services/reader_command.h"

namespace kvx::readercommand {

class ReaderCommandObject final : public kvx::services::IReaderCommand, private kvx::com::ServerObjectLock {
public:
  using ULONG = kvx::com::ULONG;
  KVX_COM_REFCOUNTED(ReaderCommandObject)

  kvx::com::HRESULT QueryInterface(const kvx::com::IID& riid, void** object) override;
  kvx::com::HRESULT Open(kvx::com::LONG version, kvx::com::LONG reserved1, kvx::com::LONG reserved2) override;
  kvx::com::HRESULT SendCommand(const char* command, kvx::com::LONG count, kvx::com::LONG reserved) override;
  kvx::com::HRESULT QueryConfig(const char* item, kvx::com::LONG count, void* none, char* reply,
                                kvx::com::LONG replySize, kvx::com::LONG reserved) override;

private:
  ~ReaderCommandObject() = default;

  std::atomic<bool> opened_{false};
};

}  // namespace kvx::readercommand
