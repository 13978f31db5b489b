// TReader reads a stored form description (framework/FormDescription.h) into a root
// component, a form or a data module:
// - the root takes the description's name; its class must be the described class or derive
//   from it;
// - each nested "object" block creates a component of the named class through the class
//   registry, owned by the root, and tells it its parent component (the enclosing block's);
//   an "inherited" block finds the root's existing component of that name instead (the class
//   it names is not checked: the component's own class applies);
// - properties are set through the property registry of each object's class; events are
//   bound to the root's published methods by name;
// - component references, in the root or in another loaded module (dmMain.dsFormulas), are
//   resolved after the whole description has been read;
// - every component read is in the loading state from the start of its block until its
//   Loaded(), which runs, in reading order (the root first), once the references are set.
// When reading fails, the components read so far leave the loading state without Loaded();
// what was set before the failure stays set.
//
// TAsInheritedReader re-reads a description into existing components (language switching):
// every block is read as if written "inherited", so a component the root does not have
// fails with "Ancestor for '%s' not found".
#pragma once

#include "framework/ClassRegistry.h"
#include "framework/Component.h"
#include "framework/FormDescription.h"

#include <string>
#include <string_view>
#include <vector>

namespace vx {

class TReader {
public:
  // `source` names the description in error messages; usually its class name.
  explicit TReader(std::string text, std::string source = {});
  virtual ~TReader() = default;
  TReader(const TReader&) = delete;
  TReader& operator=(const TReader&) = delete;

  void ReadRootComponent(TComponent& root);

protected:
  // Whether a block names an existing component rather than one to create.
  virtual bool FindsExisting(const TDescObject& block) const { return block.Inherited; }

private:
  struct TFixup {
    TPersistent* Target;
    const TClassInfo* Class;
    const TPropertyInfo* Property;
    std::string Name;
    TTextPosition Position;
  };

  void ReadComponent(TComponent& component, const TDescObject& block);
  void ReadChild(TComponent& parent, const TDescObject& block);
  void ReadProperty(TPersistent& object, const TClassInfo& objectClass,
                    const TDescProperty& property);
  void ReadValue(TPersistent& object, const TClassInfo& objectClass, const TPropertyInfo& property,
                 const TDescValue& value);
  void SetValue(TPersistent& object, const TClassInfo& objectClass, const TPropertyInfo& property,
                const TValue& value, TTextPosition position);
  void ResolveReferences();
  TComponent* FindReference(const std::string& path) const;
  const TClassInfo& ClassOfObject(const TPersistent& object, TTextPosition position) const;
  void StartLoading(TComponent& component);
  [[noreturn]] void Fail(TTextPosition position, std::string_view message) const;

  std::string text_;
  std::string source_;
  TComponent* root_ = nullptr;
  const TClassInfo* rootClass_ = nullptr;
  std::vector<TComponent*> loaded_;
  std::vector<TFixup> fixups_;
};

class TAsInheritedReader : public TReader {
public:
  using TReader::TReader;

protected:
  bool FindsExisting(const TDescObject&) const override { return true; }
};

} // namespace vx
