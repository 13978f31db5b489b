// The notes table of the tests of whole-table work (verification, repair, damaged files,
// counter limits): Name String(20) with an index ByName and a full-text index, Value Float,
// Number AutoInc, Memo compressed over 64-byte BLOB blocks, 1 KiB index pages.
#pragma once

#include "engine/TableStructure.h"

#include <cstdint>
#include <string>

namespace vx {
class TDataCursor;
}

namespace vx::test {

inline constexpr int16_t NameField = 1, ValueField = 2, NumberField = 3, MemoField = 4;

// The table's structure; ByName is unique unless asked otherwise.
TTableStructure NotesStructure(bool uniqueName = true);

// Inserts one note through an open cursor on the table, its memo written through a BLOB
// handle that is closed whether the insert succeeds or fails.
void InsertNote(TDataCursor& cursor, const std::string& name, double value,
                const std::string& memo);

} // namespace vx::test
