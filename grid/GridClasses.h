// Publishes the data grid to stored descriptions: TDBGridVx with its columns and their
// titles, and the find window with its handlers. Registers the user-interface and
// record-set classes it builds on first.
#pragma once

namespace vx {

void RegisterGridClasses();

} // namespace vx
