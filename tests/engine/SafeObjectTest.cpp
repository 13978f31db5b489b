#include "engine/SafeObject.h"

#include <gtest/gtest.h>
#include <memory>
#include <new>

namespace vx {
namespace {

class THandleObject : public TSafeObject {
public:
  int Value = 7;
};

TEST(SafeObjectTest, AHandleValidatesWhileItsObjectLives) {
  auto object = std::make_unique<THandleObject>();
  EXPECT_TRUE(TSafeObject::IsValid(object.get()));
  EXPECT_FALSE(TSafeObject::IsValid(nullptr));

  // Destruction clears the signature in place, where a stale handle would look for it.
  alignas(THandleObject) unsigned char storage[sizeof(THandleObject)];
  auto* stale = new (storage) THandleObject;
  EXPECT_TRUE(TSafeObject::IsValid(stale));
  stale->~THandleObject();
  EXPECT_FALSE(TSafeObject::IsValid(std::launder(reinterpret_cast<TSafeObject*>(storage))));
}

} // namespace
} // namespace vx
