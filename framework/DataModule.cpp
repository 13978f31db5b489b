/*
 * Keeps each data module in the module list from its construction until its destruction.
 */
#include "framework/DataModule.h"

#include "framework/Modules.h"

namespace vx {

TDataModule::TDataModule(TComponent* owner) : TComponent(owner) {
  AddModule(*this);
}

TDataModule::~TDataModule() {
  RemoveModule(*this);
}

} // namespace vx
