// The table definitions `vxdb create` takes on its command line:
//
//   --field NAME:TYPE[:SIZE][:required][:min=TEXT][:max=TEXT][:default=TEXT][:compress=N]
//   --index NAME:FIELD[;FIELD...][:unique][:ci][:desc][:compress=0..3]
//   --primary FIELD[;FIELD...]      --text-index FIELD[;FIELD...]
//
// SIZE is the characters of string and fixedchar fields, the UTF-16 code units of widestring
// fields and the bytes of bytes and varbytes fields (required for those five), and the
// decimals of a bcd field. A min, max or default
// text runs up to the next option, so that it may hold ":" (default=12:30:00). Names and
// texts arrive as UTF-8 and are kept in the table's code page. A definition that cannot be
// read raises a usage error naming it and what is wrong; the engine checks the rest (name
// rules, size limits, value texts) when it creates the table.
#pragma once

#include "storage/FieldDescriptor.h"
#include "storage/IndexDescriptor.h"

#include <span>
#include <string_view>

namespace vx {
class TTextLocale;
}

namespace vx::tools {

// The type names TYPE may be, separated by ", ", for messages and help.
std::string_view FieldTypeNames();

// Field `number` (from 1) of a new table.
TFieldDescriptor ParseFieldDefinition(std::string_view definition, int number,
                                      const TTextLocale& locale);

// Names of the table's fields (and RecordID), separated by ";", as key field numbers.
std::vector<int16_t> ParseKeyFields(std::string_view list, std::span<const TFieldDescriptor> fields,
                                    const TTextLocale& locale, std::string_view option);

TIndexDescriptor ParseIndexDefinition(std::string_view definition,
                                      std::span<const TFieldDescriptor> fields,
                                      const TTextLocale& locale);

} // namespace vx::tools
