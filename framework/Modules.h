// The loaded modules: the roots (forms and data modules) that exist in the program. A stored
// description refers to a component of another module as Module.Component (the main window's
// grids name dmMain.dsFormulas); the reader finds the module here by its name. Forms and data
// modules add themselves when they are made and remove themselves when they go. Used from the
// user-interface thread only.
#pragma once

#include "framework/Component.h"

#include <string>
#include <vector>

namespace vx {

void AddModule(TComponent& module);
void RemoveModule(TComponent& module);

// Every loaded module, in the order they were made: the program's list of open forms (and
// data modules), which language switching walks to re-read each window.
const std::vector<TComponent*>& Modules();

// The loaded module of that name, compared without regard to case; null when none.
TComponent* FindModule(const std::string& name);

} // namespace vx
