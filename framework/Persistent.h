// TPersistent: the base of every object whose published properties can be read from a
// stored description: components, and the sub-objects and collection items they expose
// (a font, a grid's columns). The class registry finds an object's class from its dynamic
// type, so the base only has to be polymorphic.
#pragma once

namespace vx {

class TPersistent {
public:
  TPersistent() = default;
  virtual ~TPersistent() = default;
  TPersistent(const TPersistent&) = delete;
  TPersistent& operator=(const TPersistent&) = delete;
};

} // namespace vx
