// How the engine turns the names it is given into the names it keeps: database directories,
// database names and table names. Names are UTF-8 here; a limit in characters counts
// characters, never splitting one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vx {

// Database and table names are kept to this many characters.
inline constexpr size_t MaxNameCharacters = 60;

// The first `count` characters of a UTF-8 text.
std::string FirstCharacters(std::string_view text, size_t count);

// Blanks (and control characters) removed from both ends.
std::string_view TrimBlanks(std::string_view text);

// A directory as the engine keeps it: blanks trimmed, delimiters "/", ending with "/";
// empty stays empty.
std::string DirectoryWithDelimiter(std::string_view directory);

// The file base name of a table: the file name part of `name` (any directory dropped),
// without the data extension when it ends with it (compared without regard to case; any
// other extension stays part of the name), cut to 60 characters.
std::string ResolveTableName(std::string_view name, std::string_view dataExtension);

// Whether `name` ends with `extension`, compared without regard to case.
bool EndsWithExtension(std::string_view name, std::string_view extension);

} // namespace vx
