#include "storage/FieldName.h"

#include "platform/Locale.h"

namespace vx {

bool IsFieldNameStart(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || (u >= 128 && u <= 254);
}

// By the system casing of 8-bit text (locale 0), whatever the table's locale, so that a
// table's names match the same way wherever it is opened.
bool SameFieldName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const TTextLocale& system = TTextLocale::Get(0);
  for (size_t i = 0; i < a.size(); ++i)
    if (system.Upper(static_cast<unsigned char>(a[i])) !=
        system.Upper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool IsVirtualFieldName(std::string_view name) {
  return SameFieldName(name, "RecordID") || SameFieldName(name, "RecordHash");
}

} // namespace vx
