// TDataPassword: a password given for encrypted tables: its text, its MD5 digest and the
// cipher keyed by that digest. The session keeps the passwords the user has given; a table
// unlocked by one enciphers and deciphers its buffers with its cipher.
#pragma once

#include "storage/Crypto.h"

#include <memory>
#include <string>

namespace vx {

class TEngineServices;

class TDataPassword {
public:
  // The text as the table files key it (its 8-bit bytes).
  TDataPassword(const TEngineServices& services, std::string text);

  const std::string& Text() const { return text_; }
  const TDigest& Digest() const { return digest_; }
  // The cipher's chaining changes while a buffer is enciphered and is reset after it.
  TCipherContext& Cipher() const { return *cipher_; }
  // What an encrypted table stores to recognise this password.
  TDigest CheckValue(const TEngineServices& services) const;
  // Whether this password unlocks a table that stores the check value.
  bool Unlocks(const TEngineServices& services, const TDigest& checkValue) const;

private:
  std::string text_;
  TDigest digest_;
  std::unique_ptr<TCipherContext> cipher_;
};

} // namespace vx
