/*
 * Implements the non-template half of the property adapters: TPropertyInfo's checked calls to its
 * stored functions, and the detail helpers that the templates in Properties.h use to turn a TValue
 * into a typed value. A value of the wrong kind or range throws EPropertyValueError saying what
 * was expected. Calling an accessor that the property lacks, or applying it to an object of
 * another class, goes through RaiseError instead. Enumeration and set identifiers are matched by
 * name without regard to case.
 */
#include "framework/Properties.h"

#include "framework/ClassRegistry.h"
#include "platform/MessageFormat.h"
#include "platform/NumberFormat.h"

namespace vx {

TPropertyInfo::TPropertyInfo(std::string name, TPropertyKind kind, TGetter get, TSetter set,
                             TBinder bind, TSubObject subObject)
    : name_(std::move(name)), kind_(kind), get_(std::move(get)), set_(std::move(set)),
      bind_(std::move(bind)), subObject_(std::move(subObject)) {}

TValue TPropertyInfo::Get(const TPersistent& object) const {
  // An accessor that was not supplied fails here; Event, for example, passes an empty getter and
  // setter.
  if (!get_) RaiseError(Format("Property %s has no value to get", {name_}));
  return get_(object);
}

void TPropertyInfo::Set(TPersistent& object, const TValue& value) const {
  if (!set_) RaiseError(Format("Property %s has no value to set", {name_}));
  set_(object, value);
}

void TPropertyInfo::BindEvent(TPersistent& object, const std::any& handler) const {
  if (!bind_) RaiseError(Format("Property %s is not an event", {name_}));
  bind_(object, handler);
}

TPersistent& TPropertyInfo::SubObject(TPersistent& object) const {
  if (!subObject_) RaiseError(Format("Property %s has no sub-object", {name_}));
  return subObject_(object);
}

namespace detail {
namespace {

std::string ClassName(const std::type_info& type) {
  const TClassInfo* info = ClassOf(std::type_index(type));
  // Falls back to words for an unregistered type, so the messages below can still be built.
  return info != nullptr ? info->Name() : std::string("an unregistered class");
}

// Joins the identifiers in table order: {0, "taLeftJustify"}, {1, "taRightJustify"} gives
// "taLeftJustify, taRightJustify"; an empty table gives "".
std::string IdentList(const TIdentTable& idents) {
  std::string list;
  for (const auto& ident : idents)
    list += (list.empty() ? "" : ", ") + ident.second;
  return list;
}

// Linear search in which the first match wins; an unknown name throws, listing the allowed
// identifiers.
int64_t FindIdent(const std::string& name, const TIdentTable& idents) {
  for (const auto& [value, ident] : idents)
    if (SameText(ident, name)) return value;
  throw EPropertyValueError(Format("'%s' is not one of %s", {name, IdentList(idents)}));
}

} // namespace

void RaiseNotOfClass(const TPersistent& object, const std::type_info& expected) {
  RaiseError(Format("A property of %s was applied to an object of %s",
                    {ClassName(expected), ClassName(typeid(object))}));
}

void RaiseWrongComponentClass(const TComponent& component, const std::type_info& expected) {
  throw EPropertyValueError(
      Format("component '%s' of class %s is not a %s",
             {component.Name(), ClassName(typeid(component)), ClassName(expected)}));
}

const std::string& StringOf(const TValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  throw EPropertyValueError("a string is expected");
}

// True and False also arrive as identifiers, since the description writes them as identifier
// values.
bool BooleanOf(const TValue& value) {
  if (const auto* flag = std::get_if<bool>(&value)) return *flag;
  if (const auto* ident = std::get_if<TIdent>(&value)) {
    if (SameText(ident->Name, "True")) return true;
    if (SameText(ident->Name, "False")) return false;
  }
  throw EPropertyValueError("True or False is expected");
}

// Both bounds are inclusive: 300 for a uint8_t property gets bounds 0 and 255 and fails with "300
// is out of range (0 to 255)".
int64_t IntegerOf(const TValue& value, int64_t min, int64_t max) {
  const auto* number = std::get_if<int64_t>(&value);
  if (number == nullptr) throw EPropertyValueError("an integer is expected");
  if (*number < min || *number > max)
    throw EPropertyValueError(Format("%d is out of range (%d to %d)", {*number, min, max}));
  return *number;
}

// An integer is widened, so writing 7 sets a float property; the range is symmetric, from -max to
// max.
Extended FloatOf(const TValue& value, Extended max) {
  Extended number;
  if (const auto* integer = std::get_if<int64_t>(&value))
    number = static_cast<Extended>(*integer);
  else if (const auto* real = std::get_if<Extended>(&value))
    number = *real;
  else
    throw EPropertyValueError("a number is expected");
  if (number > max || number < -max)
    throw EPropertyValueError(
        Format("%s is out of range", {FloatToStrGeneral(number, 18, 0, '.')}));
  return number;
}

const std::vector<std::string>& StringListOf(const TValue& value) {
  if (const auto* list = std::get_if<std::vector<std::string>>(&value)) return *list;
  throw EPropertyValueError("a string list ( 'a' 'b' ) is expected");
}

TComponent* ComponentOf(const TValue& value) {
  if (const auto* component = std::get_if<TComponent*>(&value)) return *component;
  // The empty alternative stands for nil and yields null, which clears the reference.
  if (std::holds_alternative<std::monostate>(value)) return nullptr;
  throw EPropertyValueError("a component name is expected");
}

int64_t EnumOf(const TValue& value, const TIdentTable& idents) {
  if (const auto* ident = std::get_if<TIdent>(&value)) return FindIdent(ident->Name, idents);
  throw EPropertyValueError(Format("one of %s is expected", {IdentList(idents)}));
}

std::vector<int64_t> SetOf(const TValue& value, const TIdentTable& idents) {
  const auto* set = std::get_if<TIdentSet>(&value);
  if (set == nullptr)
    throw EPropertyValueError(Format("a set [...] of %s is expected", {IdentList(idents)}));
  std::vector<int64_t> elements;
  // Names are looked up in the order written, and duplicates are passed on as written.
  for (const auto& name : set->Names)
    elements.push_back(FindIdent(name, idents));
  return elements;
}

TValue IdentValue(int64_t value, const TIdentTable& idents) {
  for (const auto& [element, ident] : idents)
    if (element == value) return TIdent{ident};
  // A value with no identifier in the table is given back as a plain integer rather than failing.
  return value;
}

} // namespace detail
} // namespace vx
