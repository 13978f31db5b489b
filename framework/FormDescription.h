// The text format of stored form descriptions and its syntax tree. A description is read in
// two steps: this parser turns the whole text into a tree, so that bad syntax is reported
// before anything is created; the reader (framework/Reader.h) then applies the tree.
//
// Grammar (EBNF; keywords without regard to case; blanks, tabs and line ends separate
// tokens; "//" starts a comment that runs to the end of the line; the text is UTF-8):
//
//   description = block .
//   block       = ( "object" | "inherited" ) name ":" class-name { property } { block } "end" .
//   property    = path "=" value .
//   path        = identifier { "." identifier } .
//   value       = string | number | path | set | string-list | collection .
//   string      = piece { piece } { "+" piece { piece } } .
//   piece       = "'" { character other than "'" and line end | "''" } "'"
//               | "#" digits .
//   number      = [ "+" | "-" ] digits [ "." digits ] [ ( "e" | "E" ) [ "+" | "-" ] digits ]
//               | [ "+" | "-" ] "$" hex-digits .
//   set         = "[" [ identifier { "," identifier } ] "]" .
//   string-list = "(" { string } ")" .
//   collection  = "<" { "item" { property } "end" } ">" .
//   identifier  = ( letter | "_" ) { letter | digit | "_" } .      (ASCII letters)
//
// The keywords object, inherited, item and end are neither property names nor values.
// Pieces of a string written without blanks between them form one string: 'a'#13#10'b' is
// "a", CR, LF, "b"; "#" digits is the character of that code point, in UTF-8. A number with
// a point or an exponent is a float; the decimal separator is always the point. An
// identifier value means, by the kind of its property: True or False, an enumeration value,
// the name of a published method of the root (events), or a component: a component of the
// root, the root itself, or Module.Component for a component of another loaded module; nil
// clears a reference or an event. Path segments before the last name sub-objects
// (Font.Name). Blocks nested in a block are components owned by the root whose parent
// component is the enclosing one. A block written "inherited" names a component the root
// already has.
#pragma once

#include "platform/Exceptions.h"
#include "platform/Extended.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

// A failure to read a stored description: bad syntax, or a name or value that does not fit.
class EReadError : public Exception {
public:
  using Exception::Exception;
};

// Where a token starts: 1-based line, and 1-based column counted in characters.
struct TTextPosition {
  int Line = 0;
  int Column = 0;
};

struct TDescItem;

struct TDescValue {
  enum class TKind { String, Integer, Float, Ident, Set, StringList, Collection };
  TKind Kind = TKind::Integer;
  TTextPosition Position;
  std::string Text;               // String: the text; Ident: the (dotted) identifier
  int64_t Integer = 0;            // Integer
  Extended Float = 0;             // Float
  std::vector<std::string> Items; // Set: the identifiers; StringList: the strings
  std::vector<TDescItem> CollectionItems;
};

struct TDescProperty {
  std::string Path;
  TTextPosition Position;
  TDescValue Value;
};

struct TDescItem {
  TTextPosition Position;
  std::vector<TDescProperty> Properties;
};

struct TDescObject {
  bool Inherited = false;
  std::string Name;
  std::string ClassName;
  TTextPosition Position;
  std::vector<TDescProperty> Properties;
  std::vector<TDescObject> Children;
};

// Parses a whole description. Bad input raises EReadError naming `source`, the line and the
// column: "TdmMain, line 3, column 14: ...".
TDescObject ParseFormDescription(std::string_view text, std::string_view source);

// The message of a read error at a position of a description.
std::string ReadErrorMessage(std::string_view source, TTextPosition position,
                             std::string_view message);

} // namespace vx
