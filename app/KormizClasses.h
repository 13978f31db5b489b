// Registration of the program's classes for stored descriptions: its data module and its
// main window with their published handlers, and the classes of the layers they use.
#pragma once

namespace vx {

// Safe to call again.
void RegisterKormizClasses();

} // namespace vx
