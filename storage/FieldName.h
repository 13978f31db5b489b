// Field names: which names a field may have and how two names compare. Names are 8-bit
// text in the table's code page; they are compared without regard to case.
#pragma once

#include <string_view>

namespace vx {

// A name may start with a letter A to Z or a to z, an underscore or a character from 128
// to 254.
bool IsFieldNameStart(char c);

bool SameFieldName(std::string_view a, std::string_view b);

// RecordID and RecordHash, which every table has as virtual fields.
bool IsVirtualFieldName(std::string_view name);

} // namespace vx
