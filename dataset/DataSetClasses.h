// Publishes the record-set classes to stored descriptions: record sets with their events,
// data sources, and every field class with its properties and events, so that a data
// module's description creates its persistent fields and binds its handlers by name.
#pragma once

namespace vx {

// Registers the classes once; later calls do nothing.
void RegisterDataSetClasses();

} // namespace vx
