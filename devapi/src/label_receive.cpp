// One receive on a LABEL connection: a Read of the reader engine, then the
// label wrapped in the device's wedge preamble and postamble, each fetched
// from the device's agent for this label (so a change made with the wedge
// functions applies to the very next label).
#include <algorithm>
#include <cstring>
#include <string>

#include "kvx/devapi.h"
#include "label_data.h"
#include "receive_sources.h"

namespace kvx::devapi {

namespace {

constexpr com::LONG kReadBufferBytes = 2048;

using WedgeTextGetter = uint32_t (*)(const char16_t* device, char16_t* text);

// One wedge text of the connection's device, escape names expanded. A text
// that can't be fetched (no agent, no such device) counts as empty.
std::u16string wedgeText(WedgeTextGetter get, const std::u16string& device) {
  char16_t text[kWedgeTextCharacters] = {};
  if (get(device.c_str(), text) != status::devapi::kSuccess) return {};
  const std::u16string_view fetched(text, std::find(text, text + kWedgeTextCharacters, u'\0') - text);
  return expandEscapeName(fetched);
}

}  // namespace

ReceiveOutcome receiveFromLabel(ConnectionRecord& record) {
  {
    std::lock_guard state(record.stateLock);
    std::memset(record.input.data, 0, sizeof record.input.data);
    record.input.dataLength = 0;
  }
  uint8_t bytes[kReadBufferBytes] = {};
  com::LONG count = 0;
  barcode::ReadInfo info{};
  info.size = sizeof info;
  record.readInProgress.store(true);
  const com::HRESULT read = record.reader->Read(bytes, kReadBufferBytes, &count, &info, record.timeoutMs.load());
  record.readInProgress.store(false);
  // Requests made while this Read waited are dropped: this read answers them.
  [[maybe_unused]] uint32_t ignored = record.receiveRequest.reset();

  if (read == barcode::kReadCancelled) return ReceiveOutcome::nothing();
  if (com::FAILED(read)) {
    // A window learns only that the read failed; a synchronous caller gets
    // the engine's own code.
    return ReceiveOutcome::failure(record.window.load() != nullptr ? 0 : static_cast<uint32_t>(read));
  }

  const std::u16string preamble = wedgeText(KVXWedgeGetPreamble, record.name);
  const std::u16string postamble = wedgeText(KVXWedgeGetPostamble, record.name);
  const size_t labelBytes = static_cast<size_t>(std::clamp<com::LONG>(count, 0, kReadBufferBytes));
  std::lock_guard state(record.stateLock);
  record.input.symbology = info.symbology;
  record.input.dataType = info.dataType;
  composeLabelData(record.input, preamble,
                   std::string_view(reinterpret_cast<const char*>(bytes), labelBytes),
                   platform::CodePage::ansi(), postamble);
  return ReceiveOutcome::message();
}

}  // namespace kvx::devapi
