// Storages of named streams, in memory and over a folder.
#include "kvx/com/storage.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <unistd.h>

#include "kvx/com/runtime.h"
#include "kvx/platform/text.h"
#include "memory_stream.h"
#include "ref_counted.h"

namespace kvx::com {

namespace {

// Element names are outside input for a folder storage (they become file
// names), so they are held to the rules of compound-file names, which also
// keeps them inside the folder.
bool isValidElementName(const OLECHAR* name) {
  if (!name) return false;
  const std::u16string_view n(name);
  // The limit counts UTF-16 units, so a character outside the basic plane uses two of the 31.
  if (n.empty() || n.size() > 31 || n == u"." || n == u"..") return false;
  for (char16_t c : n)
    if (c == u'\\' || c == u'/' || c == u':' || c == u'!' || c == 0) return false;
  return true;
}

// Builds the key for MemoryStorage's map. Only a to z are raised, so "Data" and "DATA" name one
// stream while "é" and "É" stay apart.
std::u16string foldAscii(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& c : folded)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return folded;
}

// What both storages answer the same way.
class StorageBase : public detail::RefCounted<IStorage> {
public:
  HRESULT QueryInterface(REFIID riid, void** object) override { return answer(riid, object); }
  // Neither storage overrides this or OpenStorage, so storages can't be nested: the elements are
  // streams.
  HRESULT CreateStorage(const OLECHAR*, DWORD, DWORD, DWORD, IStorage**) override { return STG_E_INVALIDFUNCTION; }
  HRESULT OpenStorage(const OLECHAR*, IStorage*, DWORD, SNB, DWORD, IStorage**) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT CopyTo(DWORD, const IID*, SNB, IStorage*) override { return E_NOTIMPL; }
  HRESULT MoveElementTo(const OLECHAR*, IStorage*, const OLECHAR*, DWORD) override { return E_NOTIMPL; }
  HRESULT Revert() override { return S_OK; }  // direct mode: nothing to undo
  HRESULT EnumElements(DWORD, void*, DWORD, IEnumSTATSTG**) override { return E_NOTIMPL; }
  HRESULT RenameElement(const OLECHAR*, const OLECHAR*) override { return E_NOTIMPL; }
  HRESULT SetElementTimes(const OLECHAR*, const FILETIME*, const FILETIME*, const FILETIME*) override {
    return E_NOTIMPL;
  }
  HRESULT SetClass(REFCLSID clsid) override {
    std::lock_guard lock(mutex_);
    clsid_ = clsid;
    return S_OK;
  }
  HRESULT SetStateBits(DWORD bits, DWORD mask) override {
    std::lock_guard lock(mutex_);
    // Only the bits set in mask change: state 1100 with bits 0011 and mask 0110 keeps 1000, takes
    // 0010 and becomes 1010.
    stateBits_ = (stateBits_ & ~mask) | (bits & mask);
    return S_OK;
  }
  HRESULT Stat(STATSTG* stat, DWORD) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    *stat = STATSTG{};
    std::lock_guard lock(mutex_);
    stat->type = STGTY_STORAGE;
    stat->grfMode = STGM_READWRITE;
    stat->clsid = clsid_;
    stat->grfStateBits = stateBits_;
    return S_OK;
  }

protected:
  // Guards the class id and state bits here, and also the stream map in MemoryStorage.
  std::mutex mutex_;
  CLSID clsid_{};
  DWORD stateBits_ = 0;
};

// Each element's bytes sit in a shared block. Destroying or re-creating an element drops the map's
// reference to the block, so it lives on for as long as something else still shares it.
class MemoryStorage final : public StorageBase {
public:
  HRESULT CreateStream(const OLECHAR* name, DWORD mode, DWORD, DWORD, IStream** stream) override {
    if (!stream) return STG_E_INVALIDPOINTER;
    *stream = nullptr;
    if (!isValidElementName(name)) return STG_E_INVALIDNAME;
    std::lock_guard lock(mutex_);
    // Indexing adds an empty slot when the name is new, so null bytes below mean "not there
    // before" and set bytes mean the name is taken.
    auto& slot = streams_[foldAscii(name)];
    if (slot.bytes && !(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
    slot.name = name;
    slot.bytes = std::make_shared<detail::SharedBytes>();  // emptied, as a re-created stream is
    *stream = detail::newMemoryStream(slot.bytes, slot.name, mode);
    return *stream ? S_OK : STG_E_INSUFFICIENTMEMORY;
  }
  HRESULT OpenStream(const OLECHAR* name, void*, DWORD mode, DWORD, IStream** stream) override {
    if (!stream) return STG_E_INVALIDPOINTER;
    *stream = nullptr;
    if (!isValidElementName(name)) return STG_E_INVALIDNAME;
    std::lock_guard lock(mutex_);
    auto found = streams_.find(foldAscii(name));
    // Looked up with find rather than by indexing, so a failed open doesn't add an element.
    if (found == streams_.end()) return STG_E_FILENOTFOUND;
    *stream = detail::newMemoryStream(found->second.bytes, found->second.name, mode);
    return *stream ? S_OK : STG_E_INSUFFICIENTMEMORY;
  }
  HRESULT DestroyElement(const OLECHAR* name) override {
    if (!isValidElementName(name)) return STG_E_INVALIDNAME;
    std::lock_guard lock(mutex_);
    return streams_.erase(foldAscii(name)) ? S_OK : STG_E_FILENOTFOUND;
  }
  HRESULT Commit(DWORD) override { return S_OK; }

private:
  struct Element {
    std::u16string name;
    std::shared_ptr<detail::SharedBytes> bytes;
  };
  // Keyed by the folded name; Element::name keeps the spelling given at the latest creation.
  std::map<std::u16string, Element> streams_;
};

// Each stream is a file directly inside folder_, so the file system holds the list of elements and
// the class keeps no map of its own.
class FolderStorage final : public StorageBase {
public:
  explicit FolderStorage(std::filesystem::path folder) : folder_(std::move(folder)) {}

  HRESULT CreateStream(const OLECHAR* name, DWORD mode, DWORD, DWORD, IStream** stream) override {
    if (!stream) return STG_E_INVALIDPOINTER;
    *stream = nullptr;
    if (!isValidElementName(name)) return STG_E_INVALIDNAME;
    const auto path = pathOf(name);
    std::error_code ignored;
    // An error during the check counts as "doesn't exist" and lets the call go on to
    // createFileStream.
    if (!(mode & STGM_CREATE) && std::filesystem::exists(path, ignored)) return STG_E_FILEALREADYEXISTS;
    // The access modes are numbers, not separate flags: STGM_WRITE is 1 and STGM_READWRITE is 2,
    // so keeping both would give 3, which is neither. A created stream is asked for with read and
    // write access whatever the caller passed.
    return createFileStream(path, (mode & ~STGM_WRITE) | STGM_CREATE | STGM_READWRITE, stream);
  }
  HRESULT OpenStream(const OLECHAR* name, void*, DWORD mode, DWORD, IStream** stream) override {
    if (!stream) return STG_E_INVALIDPOINTER;
    *stream = nullptr;
    if (!isValidElementName(name)) return STG_E_INVALIDNAME;
    // STGM_CREATE is dropped so that opening can't ask for a new or emptied file.
    return createFileStream(pathOf(name), mode & ~STGM_CREATE, stream);
  }
  HRESULT DestroyElement(const OLECHAR* name) override {
    if (!isValidElementName(name)) return STG_E_INVALIDNAME;
    std::error_code error;
    // remove returns false both for a missing file and for a failure; only the failure sets error,
    // which tells the two results apart.
    if (!std::filesystem::remove(pathOf(name), error)) return error ? STG_E_ACCESSDENIED : STG_E_FILENOTFOUND;
    return S_OK;
  }
  // The streams flush their files on their own Commit; this makes the
  // folder's entries (created and removed names) durable.
  HRESULT Commit(DWORD) override {
    // A directory can't be opened for writing, but a read-only descriptor is enough for fsync.
    const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return STG_E_WRITEFAULT;
    // The result is kept until the descriptor is closed, so both outcomes close it.
    const int result = ::fsync(fd);
    ::close(fd);
    return result == 0 ? S_OK : STG_E_WRITEFAULT;
  }

private:
  std::filesystem::path pathOf(const OLECHAR* name) const { return folder_ / kvx::platform::utf16ToUtf8(name); }
  std::filesystem::path folder_;
};

}  // namespace

HRESULT createMemoryStorage(IStorage** storage) {
  if (!storage) return E_POINTER;
  *storage = detail::makeObject<MemoryStorage>();
  return *storage ? S_OK : E_OUTOFMEMORY;
}

// With STGM_CREATE a missing folder is made along with its parents; without it the folder must
// already exist.
HRESULT createFolderStorage(const std::filesystem::path& folder, DWORD mode, IStorage** storage) {
  if (!storage) return E_POINTER;
  *storage = nullptr;
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    if (!(mode & STGM_CREATE)) return STG_E_FILENOTFOUND;
    std::filesystem::create_directories(folder, error);
    // The error is tested rather than the return value, which is also false when the folder
    // already exists, for example because another process has just made it.
    if (error) return STG_E_PATHNOTFOUND;
    // Applies to the last folder of a path made here; an existing folder and newly made parents
    // keep the permissions they have.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
  }
  *storage = detail::makeObject<FolderStorage>(folder);
  return *storage ? S_OK : E_OUTOFMEMORY;
}

}  // namespace kvx::com
