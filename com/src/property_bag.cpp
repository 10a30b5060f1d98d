/*
 * Keeps named variants in memory behind IPropertyBag, and converts between such a bag and a plain
 * list of entries. Read and Write find an entry by a linear, case-insensitive search under one
 * mutex, and values are copied on the way in and out, so a caller does not share storage with the
 * bag.
 */
#include "kvx/com/property_bag.h"

#include <mutex>

#include "ref_counted.h"

namespace kvx::com {

namespace {

// Folds only a to z: "Width" matches "WIDTH", but letters outside that range must be identical.
bool sameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

class MemoryPropertyBag final : public detail::RefCounted<IPropertyBag> {
public:
  explicit MemoryPropertyBag(PropertyBagEntries entries) : entries_(std::move(entries)) {}

  HRESULT QueryInterface(REFIID riid, void** object) override { return answer(riid, object); }

  HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
    if (!name || !value) return E_POINTER;
    std::lock_guard lock(mutex_);
    const Variant* stored = find(name);
    if (!stored) return E_INVALIDARG;
    const VARTYPE wanted = value->vt;
    // VT_EMPTY states no wanted type, so the value is returned as it is stored.
    if (wanted == VT_EMPTY) return VariantCopy(value, stored);
    // The caller's variant carries only the wanted type; whatever else it
    // holds is not a value (callers set vt on an uninitialised union), so it
    // is overwritten, never cleared.
    Variant converted;
    // Converting into a local leaves the caller's variant untouched when the conversion fails.
    if (HRESULT hr = VariantChangeType(&converted, stored, 0, wanted); FAILED(hr)) return hr;
    *value = converted.detach();
    return S_OK;
  }

  HRESULT Write(LPCOLESTR name, VARIANT* value) override {
    if (!name || !value) return E_POINTER;
    Variant copy;
    // Follows a by-reference variant to its value, so the bag does not keep a pointer into the
    // caller's memory. It runs before the lock, and a failure changes nothing.
    if (HRESULT hr = VariantCopyInd(&copy, value); FAILED(hr)) return hr;
    std::lock_guard lock(mutex_);
    // A match replaces the value but keeps the spelling under which the name was first stored.
    if (Variant* stored = find(name)) *stored = std::move(copy);
    else entries_.emplace_back(name, std::move(copy));
    return S_OK;
  }

  PropertyBagEntries entries() {
    std::lock_guard lock(mutex_);
    return entries_;
  }

private:
  // The caller must hold the mutex for as long as it uses the result, because adding an entry can
  // move the others.
  Variant* find(std::u16string_view name) {
    for (auto& [key, value] : entries_)
      if (sameName(key, name)) return &value;
    return nullptr;
  }

  std::mutex mutex_;
  PropertyBagEntries entries_;
};

}  // namespace

HRESULT createMemoryPropertyBag(const PropertyBagEntries& entries, IPropertyBag** bag) {
  if (!bag) return E_POINTER;
  *bag = detail::makeObject<MemoryPropertyBag>(entries);
  return *bag ? S_OK : E_OUTOFMEMORY;
}

HRESULT memoryPropertyBagEntries(IPropertyBag* bag, PropertyBagEntries* entries) {
  if (!bag || !entries) return E_POINTER;
  // Bags are made in this library, so its own type information tells them apart.
  auto* ours = dynamic_cast<MemoryPropertyBag*>(bag);
  if (!ours) return E_INVALIDARG;
  *entries = ours->entries();
  return S_OK;
}

}  // namespace kvx::com
