/*
 * Reads a stored form description into a root component in two passes: the parsed blocks are
 * walked recursively (ReadComponent, ReadChild, ReadProperty, ReadValue), then the queued
 * component references are set. References are queued in fixups_ rather than set during the walk,
 * so a name may refer to a component whose block comes later. Each component the read enters is
 * put in the loading state and recorded in loaded_. On success loaded_ drives the Loaded() calls;
 * on failure it drives the reset of the loading state. Every error goes through Fail, which builds
 * the message from source_, the text position and the text.
 */
#include "framework/Reader.h"

#include "framework/Modules.h"
#include "platform/MessageFormat.h"

namespace vx {

TReader::TReader(std::string text, std::string source)
    : text_(std::move(text)), source_(std::move(source)) {}

void TReader::ReadRootComponent(TComponent& root) {
  // Parsing runs before any state is touched and outside the try, so a syntax error throws with no
  // component in the loading state.
  const TDescObject description = ParseFormDescription(text_, source_);
  root_ = &root;
  // The reader can run again; leftovers of an earlier read are dropped here.
  loaded_.clear();
  fixups_.clear();
  try {
    // rootClass_ is where every event handler is looked up, including handlers for events of
    // nested components.
    rootClass_ = &ClassOfObject(root, description.Position);
    const TClassInfo* described = FindClass(description.ClassName);
    if (described == nullptr)
      Fail(description.Position, Format("Class %s not found", {description.ClassName}));
    // The root may be of a class derived from the described one, as when an ancestor's description
    // is read into it, but not the reverse.
    if (!rootClass_->InheritsFrom(*described))
      Fail(description.Position, Format("A description of %s cannot be read into a %s",
                                        {described->Name(), rootClass_->Name()}));
    // The root is entered before its name and properties are set and comes first in loaded_, so
    // its Loaded() runs first.
    StartLoading(root);
    root.SetName(description.Name);
    ReadComponent(root, description);
    // All references are set before any Loaded(), so each Loaded() sees them.
    ResolveReferences();
    for (TComponent* component : loaded_)
      component->Loaded();
  } catch (...) {
    // Components leave loading without Loaded(), values already set stay, and the same exception
    // is rethrown.
    for (TComponent* component : loaded_)
      component->SetLoading(false);
    loaded_.clear();
    fixups_.clear();
    throw;
  }
  loaded_.clear();
}

void TReader::StartLoading(TComponent& component) {
  if (component.IsLoading()) return; // an enclosing read calls its Loaded()
  component.SetLoading(true);
  loaded_.push_back(&component);
}

void TReader::ReadComponent(TComponent& component, const TDescObject& block) {
  // The class comes from the object itself, not from the block, so an inherited block's stated
  // class plays no part.
  const TClassInfo& componentClass = ClassOfObject(component, block.Position);
  // All properties of a block are set before any of its child blocks is read.
  for (const TDescProperty& property : block.Properties)
    ReadProperty(component, componentClass, property);
  for (const TDescObject& child : block.Children)
    ReadChild(component, child);
}

void TReader::ReadChild(TComponent& parent, const TDescObject& block) {
  TComponent* child;
  if (FindsExisting(block)) {
    child = root_->FindComponent(block.Name);
    if (child == nullptr) throw EReadError(Format("Ancestor for '%s' not found", {block.Name}));
    // An existing component keeps its name and parent; only its properties and children are read.
    StartLoading(*child);
  } else {
    const TClassInfo* childClass = FindClass(block.ClassName);
    if (childClass == nullptr)
      Fail(block.Position, Format("Class %s not found", {block.ClassName}));
    if (!childClass->CanCreate())
      Fail(block.Position, Format("Class %s is not a component class", {block.ClassName}));
    // Names must be unique among the root's components: every created component is owned by the
    // root, however deeply its block is nested.
    if (root_->FindComponent(block.Name) != nullptr)
      Fail(block.Position, Format("A component named %s already exists", {block.Name}));
    child = &childClass->CreateComponent(*root_);
    // The new component is in the loading state before SetName and SetParentComponent run.
    StartLoading(*child);
    child->SetName(block.Name);
    child->SetParentComponent(&parent);
  }
  ReadComponent(*child, block);
}

void TReader::ReadProperty(TPersistent& object, const TClassInfo& objectClass,
                           const TDescProperty& property) {
  TPersistent* target = &object;
  const TClassInfo* targetClass = &objectClass;
  const std::string& path = property.Path;
  // Walks a dotted path: for "Font.Color", "Font" must be an Object property whose sub-object
  // becomes the target; start becomes 5, and with dot == npos, substr(5, npos - 5) takes the rest,
  // "Color", whose value is read.
  for (size_t start = 0;;) {
    const size_t dot = path.find('.', start);
    const std::string name = path.substr(start, dot - start);
    const TPropertyInfo* info = targetClass->FindProperty(name);
    if (info == nullptr)
      Fail(property.Position, Format("Property %s.%s does not exist", {targetClass->Name(), name}));
    if (dot == std::string::npos) {
      ReadValue(*target, *targetClass, *info, property.Value);
      return;
    }
    if (info->Kind() != TPropertyKind::Object)
      Fail(property.Position,
           Format("Property %s.%s has no properties of its own", {targetClass->Name(), name}));
    target = &info->SubObject(*target);
    targetClass = &ClassOfObject(*target, property.Position);
    start = dot + 1;
  }
}

void TReader::ReadValue(TPersistent& object, const TClassInfo& objectClass,
                        const TPropertyInfo& property, const TDescValue& value) {
  using TKind = TDescValue::TKind;
  // An identifier spelled nil, compared with SameText, clears an event or a reference instead of
  // naming a method or component.
  const bool isNil = value.Kind == TKind::Ident && SameText(value.Text, "nil");
  switch (property.Kind()) {
  case TPropertyKind::Event: {
    // Handlers come only from the root's class, so a dotted method name is rejected.
    if (value.Kind != TKind::Ident || value.Text.find('.') != std::string::npos)
      Fail(value.Position, Format("Invalid value for property %s.%s: a method name is expected",
                                  {objectClass.Name(), property.Name()}));
    // For nil, BindEvent receives an empty std::any.
    std::any handler;
    if (!isNil) {
      const TMethodInfo* method = rootClass_->FindMethod(value.Text);
      if (method == nullptr)
        Fail(value.Position, Format("Method %s.%s not found", {rootClass_->Name(), value.Text}));
      // The method is bound to root_, so a nested component's event runs on the root.
      handler = method->Bind(*root_);
    }
    try {
      property.BindEvent(object, handler);
    } catch (const EPropertyValueError& e) {
      Fail(value.Position, Format("Method %s.%s does not fit event %s.%s: %s",
                                  {rootClass_->Name(), value.Text, objectClass.Name(),
                                   property.Name(), e.Message()}));
    }
    return;
  }
  case TPropertyKind::Reference:
    if (value.Kind != TKind::Ident)
      Fail(value.Position, Format("Invalid value for property %s.%s: a component name is expected",
                                  {objectClass.Name(), property.Name()}));
    // Nil is set at once; a name waits for ResolveReferences, which allows forward references.
    if (isNil)
      SetValue(object, objectClass, property, TValue(std::in_place_type<TComponent*>, nullptr),
               value.Position);
    else
      fixups_.push_back({&object, &objectClass, &property, value.Text, value.Position});
    return;
  case TPropertyKind::Object:
    Fail(value.Position, Format("Property %s.%s is an object; set its properties as %s.Name",
                                {objectClass.Name(), property.Name(), property.Name()}));
  case TPropertyKind::Collection: {
    if (value.Kind != TKind::Collection)
      Fail(value.Position,
           Format("Invalid value for property %s.%s: items < item ... end > are expected",
                  {objectClass.Name(), property.Name()}));
    // The kind is Collection only for sub-objects that are collections (ObjectProperty).
    auto& collection = static_cast<TCollection&>(property.SubObject(object));
    // Existing items are dropped first, so a re-read replaces the items instead of appending to
    // them.
    collection.Clear();
    for (const TDescItem& item : value.CollectionItems) {
      TCollectionItem& added = collection.Add();
      const TClassInfo& itemClass = ClassOfObject(added, item.Position);
      for (const TDescProperty& itemProperty : item.Properties)
        ReadProperty(added, itemClass, itemProperty);
    }
    return;
  }
  default:
    break;
  }
  // The value is converted by its own kind only; property.Set decides whether it fits, e.g.
  // Integer 12 becomes int64_t 12 whatever the property's type.
  TValue converted;
  switch (value.Kind) {
  case TKind::String:
    converted = value.Text;
    break;
  case TKind::Integer:
    converted.emplace<int64_t>(value.Integer);
    break;
  case TKind::Float:
    converted.emplace<Extended>(value.Float);
    break;
  case TKind::Ident:
    converted = TIdent{value.Text};
    break;
  case TKind::Set:
    converted = TIdentSet{value.Items};
    break;
  case TKind::StringList:
    converted = value.Items;
    break;
  case TKind::Collection:
    // converted stays default-constructed for this kind and is still passed to Set.
    break;
  }
  SetValue(object, objectClass, property, converted, value.Position);
}

void TReader::SetValue(TPersistent& object, const TClassInfo& objectClass,
                       const TPropertyInfo& property, const TValue& value, TTextPosition position) {
  try {
    // Only EPropertyValueError is turned into a read error with a position; other exceptions pass
    // through unchanged.
    property.Set(object, value);
  } catch (const EPropertyValueError& e) {
    Fail(position, Format("Invalid value for property %s.%s: %s",
                          {objectClass.Name(), property.Name(), e.Message()}));
  }
}

void TReader::ResolveReferences() {
  // Fixups run in reading order; the first unknown name fails, and references set before it stay
  // set.
  for (const TFixup& fixup : fixups_) {
    TComponent* component = FindReference(fixup.Name);
    if (component == nullptr) Fail(fixup.Position, Format("Component %s not found", {fixup.Name}));
    SetValue(*fixup.Target, *fixup.Class, *fixup.Property,
             TValue(std::in_place_type<TComponent*>, component), fixup.Position);
  }
  fixups_.clear();
}

// A name of the root's component, the root itself, or a loaded module, then the components
// of that one: dsVars, dmMain, dmMain.dsVars.
TComponent* TReader::FindReference(const std::string& path) const {
  size_t dot = path.find('.');
  const std::string first = path.substr(0, dot);
  TComponent* component = root_->FindComponent(first);
  // A component of the root named like the root wins over the root itself; a module is tried last.
  if (component == nullptr && SameText(first, root_->Name())) component = root_;
  if (component == nullptr) component = FindModule(first);
  while (component != nullptr && dot != std::string::npos) {
    const size_t start = dot + 1;
    dot = path.find('.', start);
    // A missing segment yields null, which ends the loop; "dmMain.dsVars" finds dmMain through
    // FindModule, then dsVars among its components.
    component = component->FindComponent(path.substr(start, dot - start));
  }
  return component;
}

const TClassInfo& TReader::ClassOfObject(const TPersistent& object, TTextPosition position) const {
  if (const TClassInfo* objectClass = ClassOf(object)) return *objectClass;
  if (const auto* component = dynamic_cast<const TComponent*>(&object))
    Fail(position, Format("The class of component '%s' is not registered", {component->Name()}));
  // Fail never returns, so no value is returned after it.
  Fail(position, "The class of a sub-object is not registered");
}

void TReader::Fail(TTextPosition position, std::string_view message) const {
  throw EReadError(ReadErrorMessage(source_, position, message));
}

} // namespace vx
