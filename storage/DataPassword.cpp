/*
 * Builds a password's MD5 digest and the cipher keyed by it, and checks it against a table's
 * stored check value.
 */
#include "storage/DataPassword.h"

#include "storage/EngineServices.h"

namespace vx {

// Members start in declaration order, so the digest is taken from text_ after the move and the
// cipher is keyed by that digest.
TDataPassword::TDataPassword(const TEngineServices& services, std::string text)
    : text_(std::move(text)), digest_(Md5(text_)), cipher_(services.SetUpCipher(digest_)) {}

TDigest TDataPassword::CheckValue(const TEngineServices& services) const {
  return services.PasswordCheckValue(digest_);
}

bool TDataPassword::Unlocks(const TEngineServices& services, const TDigest& checkValue) const {
  return services.PasswordMatches(*cipher_, digest_, checkValue);
}

} // namespace vx
