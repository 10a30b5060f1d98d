#include "connection_point_enum.h"

#include <memory>
#include <new>

#include "kvx/com/ref_count.h"

namespace kvx::com {
namespace {

IConnectionPoint* handOut(const ComPtr<IConnectionPoint>& point) {
  point->AddRef();
  return point.get();
}
CONNECTDATA handOut(const ConnectionEntry& entry) {
  entry.sink->AddRef();
  return CONNECTDATA{entry.sink.get(), entry.cookie};
}

// The standard enumerator over a shared, unchanging list: clones share the
// list and start at the same position.
template <class Interface, class Item, class Entry>
class SnapshotEnumerator final : public Interface {
public:
  using List = std::shared_ptr<const std::vector<Entry>>;
  SnapshotEnumerator(List items, size_t position) : items_(std::move(items)), position_(position) {}

  KVX_COM_REFCOUNTED(SnapshotEnumerator)

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid != Interface::iid && riid != IUnknown::iid) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<Interface*>(this);
    return S_OK;
  }
  HRESULT Next(ULONG count, Item* out, ULONG* fetched) override {
    if (!out || (count != 1 && !fetched)) return E_POINTER;
    ULONG given = 0;
    while (given < count && position_ < items_->size()) out[given++] = handOut((*items_)[position_++]);
    if (fetched) *fetched = given;
    return given == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    size_t left = items_->size() - position_;
    position_ += count < left ? count : left;
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    position_ = 0;
    return S_OK;
  }
  HRESULT Clone(Interface** clone) override {
    if (!clone) return E_POINTER;
    *clone = nullptr;
    auto* copy = new (std::nothrow) SnapshotEnumerator(items_, position_);
    if (!copy) return E_OUTOFMEMORY;
    copy->AddRef();
    *clone = copy;
    return S_OK;
  }

private:
  ~SnapshotEnumerator() = default;
  List items_;
  size_t position_;
};

template <class Interface, class Item, class Entry>
HRESULT create(std::vector<Entry> entries, Interface** enumerator) {
  if (!enumerator) return E_POINTER;
  *enumerator = nullptr;
  auto list = std::make_shared<const std::vector<Entry>>(std::move(entries));
  auto* made = new (std::nothrow) SnapshotEnumerator<Interface, Item, Entry>(std::move(list), 0);
  if (!made) return E_OUTOFMEMORY;
  made->AddRef();
  *enumerator = made;
  return S_OK;
}

}  // namespace

HRESULT createConnectionPointEnumerator(std::vector<ComPtr<IConnectionPoint>> points,
                                        IEnumConnectionPoints** enumerator) {
  return create<IEnumConnectionPoints, IConnectionPoint*>(std::move(points), enumerator);
}

HRESULT createConnectionEnumerator(std::vector<ConnectionEntry> connections, IEnumConnections** enumerator) {
  return create<IEnumConnections, CONNECTDATA>(std::move(connections), enumerator);
}

}  // namespace kvx::com
