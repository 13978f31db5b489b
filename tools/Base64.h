// Base64 (RFC 4648, the standard alphabet with "=" padding), the form the tool's JSON gives
// bytes, varbytes and binary BLOB values in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vx::tools {

std::string Base64Encode(std::string_view bytes);
// Strict: a length that is a multiple of 4, only alphabet characters, padding only at the
// end and unused bits zero, so that every value has one text. Nullopt for anything else.
std::optional<std::string> Base64Decode(std::string_view text);

} // namespace vx::tools
