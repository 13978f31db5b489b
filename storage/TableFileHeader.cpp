/*
 * Checks the common header of a table file: a version below the current format raises the
 * old-version error and one above raises the invalid-file error. The signature digest must equal
 * the engine's or the default one, whose digest is computed once on first use.
 */
#include "storage/TableFileHeader.h"

#include "storage/EngineError.h"

#include <algorithm>

namespace vx {

const TDigest& DefaultSignatureDigest() {
  static const TDigest digest = Md5(DefaultEngineSignature);
  return digest;
}

void CheckVersionAndSignature(const uint8_t* header, const TDigest& engineSignature,
                              const std::string& tableName) {
  const uint8_t version = header[TableFileHeader::Version];
  if (version < TableFormatVersion) RaiseEngineError(VXDB_OLDVERSION, {.TableName = tableName});
  if (version > TableFormatVersion) RaiseEngineError(VXDB_BADSIGNATURE, {.TableName = tableName});
  const uint8_t* signature = header + TableFileHeader::Signature;
  auto stampedWith = [signature](const TDigest& digest) {
    return std::equal(digest.begin(), digest.end(), signature);
  };
  if (!stampedWith(engineSignature) && !stampedWith(DefaultSignatureDigest()))
    RaiseEngineError(VXDB_BADSIGNATURE, {.TableName = tableName});
}

} // namespace vx
