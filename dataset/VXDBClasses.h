// Publishes the VXDB components to stored descriptions: the engine, session and database
// components with their properties and events, so that a data module's description declares
// and configures them.
#pragma once

namespace vx {

// Registers the classes once (after the record-set classes); later calls do nothing.
void RegisterVXDBClasses();

} // namespace vx
