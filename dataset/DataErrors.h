// The messages of the record-set layer and the one way they are raised. A failure of a
// record set or data source names that component in front ("taVars: ...") when it has a
// name; field-level failures carry the bare text.
#pragma once

#include "platform/Exceptions.h"

#include <string>

namespace vx {

class TComponent;

namespace msg {
// Record sets and data sources (raised with the component's name in front).
inline constexpr const char* DataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* DataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* NotEditing = "Dataset not in edit or insert mode";
inline constexpr const char* DataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr const char* DataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* RecordNotFound = "Record not found";
inline constexpr const char* FieldNotFound = "Field '%s' not found";
inline constexpr const char* InvalidCalcType = "Field '%s' cannot be a calculated or lookup field";
inline constexpr const char* FieldTypeMismatch =
    "Type mismatch for field '%s', expecting: %s actual: %s";
inline constexpr const char* FieldSizeMismatch =
    "Size mismatch for field '%s', expecting: %d actual: %d";
inline constexpr const char* DuplicateFieldName = "Duplicate field name '%s'";
inline constexpr const char* FieldNameMissing = "Field name missing";
inline constexpr const char* CircularDataLink = "Circular datalinks are not allowed";

// Fields (bare text).
inline constexpr const char* FieldRequired = "Field '%s' must have a value";
inline constexpr const char* TableNotEditing = "Table is not in edit or insert mode";
inline constexpr const char* FieldReadOnly = "Field '%s' cannot be modified";
inline constexpr const char* DataSetMissing = "Field '%s' has no dataset";
inline constexpr const char* FieldAccessError = "Cannot access field '%s' as type %s";
inline constexpr const char* InvalidFloatValue =
    "'%s' is not a valid floating point value for field '%s'";
inline constexpr const char* FloatRangeError =
    "%g is not a valid value for field '%s'. The allowed range is %g to %g";
inline constexpr const char* FieldValueError = "Invalid value for field '%s'";
inline constexpr const char* InvalidFieldSize = "Invalid field size";

// Conversions of the other field classes, worded as the float ones.
inline constexpr const char* InvalidIntegerValue =
    "'%s' is not a valid integer value for field '%s'";
inline constexpr const char* IntegerRangeError =
    "%d is not a valid value for field '%s'. The allowed range is %d to %d";
inline constexpr const char* InvalidBoolValue = "'%s' is not a valid boolean value for field '%s'";
inline constexpr const char* InvalidDateTimeValue =
    "'%s' is not a valid date and time value for field '%s'";
inline constexpr const char* InvalidBcdValue = "'%s' is not a valid BCD value for field '%s'";
inline constexpr const char* InvalidGuidValue = "'%s' is not a valid GUID value for field '%s'";
} // namespace msg

// Raises EDatabaseError with the message, prefixed by "<name>: " when `component` is given
// and has a name.
[[noreturn]] void DatabaseError(const std::string& message, const TComponent* component = nullptr);

} // namespace vx
