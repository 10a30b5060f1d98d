// LABEL connections: the reader device named by the address, opened with
// read-ahead through the reader engine "Velmora.BarCodeReader", so labels
// scanned between two receives wait for the next one.
//
// COM is the caller's: the calling thread must already be in an apartment,
// or creating the engine fails.
#include <string>

#include "kvx/com/runtime.h"
#include "kvx/devapi.h"
#include "origins.h"

namespace kvx::devapi {

uint32_t openLabel(ConnectionRecord& record, const OpenRequest& request) {
  com::CLSID clsid{};
  if (com::FAILED(com::CLSIDFromProgID(barcode::kReaderEngineProgId, &clsid)))
    return status::devapi::kReaderNotRegistered;
  com::ComPtr<barcode::IReaderEngine> reader;
  if (com::FAILED(com::CoCreateInstance(clsid, nullptr, com::CLSCTX_INPROC_SERVER, barcode::IReaderEngine::iid,
                                        reader.putVoid())))
    return status::devapi::kReaderCreateFailed;
  // The engine takes a terminated name; the view may be part of a longer text.
  const std::u16string device(request.address);
  if (com::FAILED(reader->Open(device.c_str(), barcode::kModeReadAhead))) return status::devapi::kReaderOpenRefused;

  record.reader = std::move(reader);
  record.input.kind = kOriginLabel;
  record.name = request.address;
  return status::devapi::kSuccess;
}

}  // namespace kvx::devapi
