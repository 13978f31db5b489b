// TDataModule: a non-visual root that owns components (tables, data sources, an evaluator)
// and is created from its stored description. While it exists it is a loaded module, so
// descriptions of other modules can refer to its components as Name.Component.
#pragma once

#include "framework/Component.h"

namespace vx {

class TDataModule : public TComponent {
public:
  explicit TDataModule(TComponent* owner = nullptr);
  ~TDataModule() override;
};

} // namespace vx
