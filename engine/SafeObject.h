// TSafeObject: the base of engine objects whose addresses are handed out as handles
// (cursors among them). Each carries the signature "XGTPWH_JQB" as an 11-byte short string
// (length byte 10, then the ten characters); a handle is taken as valid when it is not null
// and carries the signature. Destruction clears the length byte, so a handle to an object
// that was destroyed, and whose memory has not been reused, no longer validates.
//
// This is a guard against stale and foreign handles that arrive through the component
// layer, not a proof: only what owns an object can know that it is alive.
//
// The base has no virtual function, so the signature is the first thing in it; objects are
// destroyed as what they are (the destructor is protected), never through this base.
#pragma once

#include <cstdint>
#include <cstring>

namespace vx {

class TSafeObject {
public:
  static constexpr char Signature[] = "XGTPWH_JQB";
  static constexpr size_t SignatureSize = sizeof(Signature); // length byte + 10 characters

  TSafeObject() {
    signature_[0] = static_cast<uint8_t>(SignatureSize - 1);
    std::memcpy(signature_ + 1, Signature, SignatureSize - 1);
  }
  TSafeObject(const TSafeObject&) = delete;
  TSafeObject& operator=(const TSafeObject&) = delete;

  static bool IsValid(const TSafeObject* handle) {
    return handle != nullptr && handle->signature_[0] == SignatureSize - 1 &&
           std::memcmp(handle->signature_ + 1, Signature, SignatureSize - 1) == 0;
  }

protected:
  ~TSafeObject() {
    // Through a volatile reference: a store into an object that is about to end would
    // otherwise be dropped as dead.
    *static_cast<volatile uint8_t*>(signature_) = 0;
  }

private:
  uint8_t signature_[SignatureSize];
};

} // namespace vx
