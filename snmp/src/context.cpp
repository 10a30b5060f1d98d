/*
 * Holds a community string as raw bytes, in the object's own local_ array when it fits in
 * kLocalBytes and in a heap array otherwise. Assignment and the constructors that take a value go
 * through setValue, which picks the storage. bytes_ tells which one is in use; it is null for an
 * empty value, and length_ is then 0.
 */
#include "kvx/snmp/context.h"

#include <cstring>
#include <string>

#include "allocation.h"
#include "ansi_text.h"
#include "kvx/platform/text.h"

using kvx::snmp::allocateObject;
using kvx::snmp::copyArray;

kvx_SnmpContext::~kvx_SnmpContext() = default;

kvx_SnmpCommunityContext::kvx_SnmpCommunityContext() : length_(0), bytes_(nullptr) {}

kvx_SnmpCommunityContext::kvx_SnmpCommunityContext(const char16_t* community) : kvx_SnmpCommunityContext() {
  if (!community) return;
  std::string ansi = kvx::snmp::utf16ToAnsi(community);
  setValue(reinterpret_cast<const unsigned char*>(ansi.data()), static_cast<int>(ansi.size()));
}

kvx_SnmpCommunityContext::kvx_SnmpCommunityContext(const unsigned char* bytes, int length)
    : kvx_SnmpCommunityContext() {
  setValue(bytes, length);
}

// Delegates first so that bytes_ is null before setValue releases it; copying the pointer itself
// could leave it aimed at the other object's local_.
kvx_SnmpCommunityContext::kvx_SnmpCommunityContext(const kvx_SnmpCommunityContext& other)
    : kvx_SnmpCommunityContext() {
  setValue(other.bytes_, other.length_);
}

kvx_SnmpCommunityContext& kvx_SnmpCommunityContext::operator=(const kvx_SnmpCommunityContext& other) {
  if (this != &other) setValue(other.bytes_, other.length_);
  return *this;
}

kvx_SnmpCommunityContext::~kvx_SnmpCommunityContext() { releaseHeapBytes(); }

void kvx_SnmpCommunityContext::releaseHeapBytes() {
  // local_ is part of the object and must not be deleted; length_ is left for the caller to set.
  if (bytes_ != local_) delete[] bytes_;
  bytes_ = nullptr;
}

// bytes may point into this context's own storage: it is read first.
void kvx_SnmpCommunityContext::setValue(const unsigned char* bytes, int length) {
  if (!bytes || length <= 0) {
    releaseHeapBytes();
    length_ = 0;
    return;
  }
  if (length <= kLocalBytes) {
    // memmove, because bytes may overlap local_, as when a context is given the tail of its own
    // value.
    std::memmove(local_, bytes, static_cast<size_t>(length));
    releaseHeapBytes();
    bytes_ = local_;
  } else {
    unsigned char* copy = copyArray(bytes, static_cast<size_t>(length));
    releaseHeapBytes();
    bytes_ = copy;
  }
  length_ = length;
}

unsigned char* kvx_SnmpCommunityContext::getValue(int* length) const {
  if (length) *length = length_;
  return copyArray(bytes_, static_cast<size_t>(length_));
}

kvx_SnmpCommunityContext* kvx_SnmpCommunityContext::clone() const {
  return allocateObject<kvx_SnmpCommunityContext>(*this);
}
