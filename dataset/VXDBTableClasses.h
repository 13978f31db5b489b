// Publishes the table component's classes to stored descriptions: TVXDBTable with every
// property a data module stores for it (its record-set properties and events come from
// TDataSet's registration).
#pragma once

namespace vx {

// Registers the record-set and VXDB component classes first; later calls do nothing.
void RegisterVXDBTableClasses();

} // namespace vx
