/*
 * Implements the reader-command interface on top of the parser, the device actions and the
 * configuration items. Open must succeed before SendCommand or QueryConfig does any work.
 * SendCommand parses the whole text and then carries out its commands in order; QueryConfig looks
 * up one item and copies its value into the caller's buffer. Both turn a failed allocation into a
 * result code, so that it does not leave the interface as an exception.
 */
#include "reader_command_object.h"

#include <cstring>
#include <new>
#include <string>

#include "command_codes.h"
#include "config_items.h"
#include "device_actions.h"
#include "kvx/platform/debug_output.h"
#include "kvx/platform/text.h"

namespace kvx::readercommand {

using kvx::com::HRESULT;
namespace p = kvx::platform;

namespace {

HRESULT asResult(uint32_t code) { return static_cast<HRESULT>(code); }

// The `count` bytes, up to a NUL if one comes first.
std::string_view bytesOf(const char* text, kvx::com::LONG count) {
  // The count must not be negative, since the cast would make it huge; both callers check this
  // first. A caller may count the closing NUL: "reset" with count 6 gives 5 bytes. Without a NUL
  // the search finds nothing and all the bytes are taken.
  const std::string_view all(text, static_cast<size_t>(count));
  return all.substr(0, all.find('\0'));
}

}  // namespace

HRESULT ReaderCommandObject::QueryInterface(const kvx::com::IID& riid, void** object) {
  if (!object) return kvx::com::E_POINTER;
  *object = nullptr;
  if (riid == kvx::com::IUnknown::iid || riid == kvx::services::IReaderCommand::iid) {
    // The reference is added before the pointer is handed out; the caller owns it and has to
    // release it.
    AddRef();
    *object = static_cast<kvx::services::IReaderCommand*>(this);
    return kvx::com::S_OK;
  }
  return kvx::com::E_NOINTERFACE;
}

HRESULT ReaderCommandObject::Open(kvx::com::LONG version, kvx::com::LONG reserved1, kvx::com::LONG reserved2) {
  // A refused call leaves opened_ as it was, so an object opened earlier stays open.
  if (version != kvx::services::kReaderCommandOpenVersion || reserved1 != 0 || reserved2 != 0)
    return kvx::com::E_INVALIDARG;
  opened_ = true;
  return kvx::com::S_OK;
}

HRESULT ReaderCommandObject::SendCommand(const char* command, kvx::com::LONG count, kvx::com::LONG reserved) {
  if (!opened_) return asResult(codes::kNotOpened);
  if (!command || count < 0 || reserved != 0) return kvx::com::E_INVALIDARG;
  try {
    // Commands are ASCII words; names of devices are taken in the ANSI page.
    const ParsedCommands parsed = parseCommands(bytesOf(command, count));
    if (parsed.error) {
      p::debugOutputf("reader command: refused - %s\n", parsed.why.c_str());
      return asResult(parsed.error);
    }
    // The first failure ends the run and its code is returned. Commands before it have already
    // taken effect and are not undone: in "laser on; beep; reset" a failing beep leaves the laser
    // setting changed and the reset not done.
    for (const DeviceCommand& each : parsed.commands) {
      if (const uint32_t result = carryOut(each)) {
        p::debugOutputf("reader command: %s - failed with 0x%08X\n", each.text.c_str(), result);
        return asResult(result);
      }
    }
    return kvx::com::S_OK;
  } catch (const std::bad_alloc&) {
    return kvx::com::E_OUTOFMEMORY;
  }
}

HRESULT ReaderCommandObject::QueryConfig(const char* item, kvx::com::LONG count, void*, char* reply,
                                         kvx::com::LONG replySize, kvx::com::LONG reserved) {
  if (!opened_) return asResult(codes::kNotOpened);
  if (!item || count < 0 || !reply || replySize < 1 || reserved != 0) return kvx::com::E_INVALIDARG;
  // From here on every error return leaves an empty string in the buffer.
  reply[0] = '\0';
  try {
    const ConfigAnswer answer = answerItem(bytesOf(item, count));
    if (answer.error) return asResult(answer.error);
    std::string bytes = p::CodePage::ansi().encode(p::utf8ToUtf16(answer.value));
    // Cuts the value to leave room for the NUL and still reports success. With a reply size of 5,
    // "online" becomes "onli" and its NUL.
    if (bytes.size() > static_cast<size_t>(replySize) - 1) bytes.resize(static_cast<size_t>(replySize) - 1);
    // The extra byte is the NUL that c_str() guarantees.
    std::memcpy(reply, bytes.c_str(), bytes.size() + 1);
    return kvx::com::S_OK;
  } catch (const std::bad_alloc&) {
    return kvx::com::E_OUTOFMEMORY;
  }
}

}  // namespace kvx::readercommand
