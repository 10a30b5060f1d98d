// IStorage: a container of named streams, as controls and hosts use it to
// keep a control's data (the stream "Contents").
//
// Two implementations: one in memory and one over a folder of the file
// system (each stream one file in it). Both are direct: every write lands at
// once, Commit makes it durable (the folder flushes its files), Revert has
// nothing to undo. Element names are at most 31 characters and may not
// contain '\', '/', ':' or '!' or be "." or "..": STG_E_INVALIDNAME. Nested
// storages, element enumeration, renaming, moving and copying are not
// offered (STG_E_INVALIDFUNCTION / E_NOTIMPL).
#pragma once

#include <filesystem>

#include "kvx/com/stream.h"

namespace kvx::com {

using SNB = LPOLESTR*;
struct IEnumSTATSTG;

struct IStorage : IUnknown {
  static constexpr IID iid{0x0000000B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  // Without STGM_CREATE an existing stream gives STG_E_FILEALREADYEXISTS;
  // with it the stream is emptied.
  virtual HRESULT CreateStream(const OLECHAR* name, DWORD mode, DWORD reserved1, DWORD reserved2,
                               IStream** stream) = 0;
  // STG_E_FILENOTFOUND for a stream that is not there.
  virtual HRESULT OpenStream(const OLECHAR* name, void* reserved1, DWORD mode, DWORD reserved2, IStream** stream) = 0;
  virtual HRESULT CreateStorage(const OLECHAR* name, DWORD mode, DWORD reserved1, DWORD reserved2,
                                IStorage** storage) = 0;
  virtual HRESULT OpenStorage(const OLECHAR* name, IStorage* priority, DWORD mode, SNB exclude, DWORD reserved,
                              IStorage** storage) = 0;
  virtual HRESULT CopyTo(DWORD excludeCount, const IID* exclude, SNB excludeNames, IStorage* target) = 0;
  virtual HRESULT MoveElementTo(const OLECHAR* name, IStorage* target, const OLECHAR* newName, DWORD flags) = 0;
  virtual HRESULT Commit(DWORD flags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3, IEnumSTATSTG** elements) = 0;
  virtual HRESULT DestroyElement(const OLECHAR* name) = 0;
  virtual HRESULT RenameElement(const OLECHAR* oldName, const OLECHAR* newName) = 0;
  virtual HRESULT SetElementTimes(const OLECHAR* name, const FILETIME* created, const FILETIME* accessed,
                                  const FILETIME* modified) = 0;
  virtual HRESULT SetClass(REFCLSID clsid) = 0;
  virtual HRESULT SetStateBits(DWORD bits, DWORD mask) = 0;
  virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;

protected:
  ~IStorage() = default;
};
inline constexpr const IID& IID_IStorage = IStorage::iid;

// An empty storage in memory.
KVX_EXPORT HRESULT createMemoryStorage(IStorage** storage);
// The storage kept in the folder `folder`: with STGM_CREATE it is made
// (owner-only) when missing; without, it must exist (STG_E_FILENOTFOUND).
KVX_EXPORT HRESULT createFolderStorage(const std::filesystem::path& folder, DWORD mode, IStorage** storage);

}  // namespace kvx::com
