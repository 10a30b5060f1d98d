// The registry names under which the runtime's components find their
// settings and each other: the maker's root under HKEY_LOCAL_MACHINE with its
// subkeys, and the ProgIDs of the outside components.
#pragma once

namespace kvx::registry_names {

// Root of the maker's settings, under HKEY_LOCAL_MACHINE.
inline constexpr char16_t kRoot[] = u"Software\\Velmora";

// Subkeys of the root.
inline constexpr char16_t kDataServer[] = u"DataServer";
inline constexpr char16_t kAdcDevices[] = u"ADCDevices";
inline constexpr char16_t kEventLog[] = u"EventLog";
inline constexpr char16_t kMsgResource[] = u"MsgResource";
// Under MsgResource: the absolute path of the message-resource library.
inline constexpr char16_t kMsgResourceDllPath[] = u"DLLPath";

// The ADC device list relative to the root (appended to kRoot). Each device
// is a subkey holding the DWORD values "Type" and "ID".
inline constexpr char16_t kAdcDevicesPath[] = u"\\ADCDevices";
inline constexpr char16_t kAdcDeviceType[] = u"Type";
inline constexpr char16_t kAdcDeviceId[] = u"ID";

// A component's version-dependent and version-independent ProgIDs.
struct ProgIdPair {
  const char16_t* versioned;
  const char16_t* independent;
};

inline constexpr ProgIdPair kBarCodeReader{u"Velmora.BarCodeReader.1", u"Velmora.BarCodeReader"};
inline constexpr ProgIdPair kBufferService{u"Velmora.BufferService.1", u"Velmora.BufferService"};
inline constexpr ProgIdPair kDataHandler{u"Velmora.OrlekDH.1", u"Velmora.OrlekDH"};
inline constexpr ProgIdPair kIpc{u"Velmora.IPC.1", u"Velmora.IPC"};
inline constexpr ProgIdPair kDataServerApi{u"Velmora.DataServerAPI.1", u"Velmora.DataServerAPI"};
inline constexpr ProgIdPair kReaderCommand{u"Velmora.ReaderCommand.1", u"Velmora.ReaderCommand"};

inline constexpr ProgIdPair kProgIds[] = {kBarCodeReader, kBufferService, kDataHandler,
                                          kIpc,           kDataServerApi, kReaderCommand};

}  // namespace kvx::registry_names
