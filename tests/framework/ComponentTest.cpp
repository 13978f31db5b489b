/*
 * Tests the ownership rules of TComponent. An owner destroys its components in reverse order of
 * creation, and each component destroys its own components as it goes. Names must be unique within
 * one owner regardless of case. DestroyComponent removes one component and destroys it. TLogged
 * writes its name into a shared log when it is destroyed, which is how the tests see the order.
 */
#include "framework/Component.h"

#include "platform/Exceptions.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vx {
namespace {

// Records its destruction in a shared log.
class TLogged : public TComponent {
public:
  TLogged(TComponent* owner, std::vector<std::string>* log) : TComponent(owner), log_(log) {}
  // Name() is read in the derived destructor, before the base destructor destroys this component's
  // own components.
  ~TLogged() override { log_->push_back(Name()); }

private:
  std::vector<std::string>* log_;
};

TEST(Component, OwnerDestroysItsComponentsLastFirst) {
  std::vector<std::string> log;
  {
    TComponent owner;
    TComponent::Create<TLogged>(owner, &log)->SetName("a");
    auto* b = TComponent::Create<TLogged>(owner, &log);
    b->SetName("b");
    TComponent::Create<TLogged>(*b, &log)->SetName("b1");
    TComponent::Create<TLogged>(owner, &log)->SetName("c");
    EXPECT_EQ(owner.ComponentCount(), 3);
    // The lookup ignores case: "B" finds b.
    EXPECT_EQ(owner.FindComponent("B"), b);
    EXPECT_EQ(b->Owner(), &owner);
    // FindComponent searches only direct components; b1 belongs to b.
    EXPECT_EQ(owner.FindComponent("b1"), nullptr);
  }
  // The owner destroys c, b, a in that order; b logs its name before its base destructor destroys
  // b1, so b1 comes between b and a.
  EXPECT_EQ(log, (std::vector<std::string>{"c", "b", "b1", "a"}));
}

TEST(Component, NamesAreUniqueWithinTheOwnerWithoutRegardToCase) {
  TComponent owner;
  TComponent::Create<TComponent>(owner)->SetName("parser");
  auto* other = TComponent::Create<TComponent>(owner);
  // The name clash is checked without regard to case, so "PARSER" is refused because "parser"
  // already exists.
  EXPECT_THROW(other->SetName("PARSER"), Exception);
  other->SetName("Parser2");
  EXPECT_EQ(owner.FindComponent("parser2"), other);
}

TEST(Component, RemovedComponentLeavesItsOwner) {
  std::vector<std::string> log;
  TComponent owner;
  auto* a = TComponent::Create<TLogged>(owner, &log);
  a->SetName("a");
  owner.DestroyComponent(a);
  EXPECT_EQ(log, std::vector<std::string>{"a"});
  EXPECT_EQ(owner.ComponentCount(), 0);
}

} // namespace
} // namespace vx
