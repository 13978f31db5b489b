/*
 * Checks the version byte and signature digest read from a table file's header, raising the
 * fitting engine error, and caches the digest of the default signature text.
 */
#include "storage/FileSignature.h"

#include "storage/EngineError.h"

#include <algorithm>

namespace vx {

const TDigest& DefaultSignatureDigest() {
  static const TDigest digest = Md5(DefaultEngineSignature);
  return digest;
}

void CheckVersionAndSignature(uint8_t version, const uint8_t* signature,
                              const TDigest& engineSignature, const std::string& tableName) {
  // Any version but the current one fails; those below 7 are reported as an older format, 7 and
  // above as not valid.
  if (version != TableFormatVersion)
    RaiseEngineError(version < 7 ? VXDB_OLDVERSION : VXDB_BADSIGNATURE, {.TableName = tableName});
  auto is = [signature](const TDigest& digest) {
    return std::equal(digest.begin(), digest.end(), signature);
  };
  if (!is(engineSignature) && !is(DefaultSignatureDigest()))
    RaiseEngineError(VXDB_BADSIGNATURE, {.TableName = tableName});
}

} // namespace vx
