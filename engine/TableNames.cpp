/*
 * Shapes the names the engine is given. It offers UTF-8 truncation by character count, trimming of
 * blank and control bytes, and directory normalisation to "/" with a trailing delimiter.
 * ResolveTableName strips the directory and the data extension from a table name and then
 * truncates it.
 */
#include "engine/TableNames.h"

#include "platform/FileSystem.h"

namespace vx {

std::string FirstCharacters(std::string_view text, size_t count) {
  size_t end = 0;
  // Each step counts one character: the lead byte, then every following byte of the form 10xxxxxx.
  // For example, "é" is 0xC3 0xA9, so with count 1 the result ends at byte 2.
  for (size_t characters = 0; end < text.size() && characters < count; ++characters) {
    ++end; // past the lead byte, then past its continuation bytes
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
      ++end;
  }
  return std::string(text.substr(0, end));
}

std::string_view TrimBlanks(std::string_view text) {
  // Every byte up to 32 counts as blank; bytes of 0x80 and above are kept, so multibyte UTF-8
  // characters are never cut.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
    text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
    text.remove_suffix(1);
  return text;
}

std::string DirectoryWithDelimiter(std::string_view directory) {
  std::string result = NormalizeDelimiters(TrimBlanks(directory));
  if (!result.empty() && result.back() != '/') result.push_back('/');
  return result;
}

bool EndsWithExtension(std::string_view name, std::string_view extension) {
  // An empty extension never matches, so an empty dataExtension leaves every name whole.
  return !extension.empty() && name.size() >= extension.size() &&
         SameFileName(name.substr(name.size() - extension.size()), extension);
}

std::string ResolveTableName(std::string_view name, std::string_view dataExtension) {
  // Both delimiters are accepted. For example, "data\Orders.dat" with ".dat" becomes "Orders".
  const size_t delimiter = name.find_last_of("/\\");
  if (delimiter != std::string_view::npos) name.remove_prefix(delimiter + 1);
  if (EndsWithExtension(name, dataExtension)) name.remove_suffix(dataExtension.size());
  return FirstCharacters(name, MaxNameCharacters);
}

} // namespace vx
