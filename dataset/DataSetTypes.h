// The enumerations of the record-set model: states, data events, the answers of the error
// events, and the modes and results of the hooks a concrete record set supplies.
#pragma once

#include "engine/EngineHooks.h"

#include <cstdint>
#include <vector>

namespace vx {

class TField;

// The numeric order is relied upon: several rules test ranges of states.
enum class TDataSetState : uint8_t {
  Inactive,     // closed
  Browse,       // open, nothing pending
  Edit,         // the active record is being changed
  Insert,       // a new record is being built in the active buffer
  SetKey,       // a search key is being built
  CalcFields,   // calculated fields of one buffer are being computed (temporary)
  Filter,       // a filter or locate buffer is being filled or tested (temporary)
  NewValue,     // field access addresses the new value (temporary)
  OldValue,     // field access addresses the value before the edit (temporary)
  CurValue,     // field access addresses the value in the store (temporary)
  BlockRead,    // block reading; data links are not notified
  InternalCalc, // internal calculated fields are being refreshed
  Opening,      // an open is in progress in the background
};

// Events a record set sends to its data sources and links. The numbers are fixed.
enum class TDataEvent : uint8_t {
  FieldChange = 0,  // info: the field whose value changed
  RecordChange = 1, // info: a field, or none
  DataSetChange = 2,
  DataSetScroll = 3, // info: number of positions the window moved
  LayoutChange = 4,
  UpdateRecord = 5,    // clients must push pending edits into the fields now
  UpdateState = 6,     // the state changed
  CheckBrowseMode = 7, // clients must finish editing now
  PropertyChange = 8,
  FieldListChange = 9,
  FocusControl = 10, // info: the field whose control must take the focus
  ParentScroll = 11,
  DisabledStateChange = 14, // info: whether the record set is active
};

// What goes with a data event. A link that takes the focus for a FocusControl event
// clears Field so that no other link does.
struct TDataEventInfo {
  TField* Field = nullptr;
  int Distance = 0;
  bool Active = false;
};

// GetRecord hook: which record to read, and what came of it.
enum class TGetMode : uint8_t { Current, Next, Prior };
enum class TGetResult : uint8_t { Ok, Bof, Eof, Error };

// Kept in every record buffer: what the buffer's bookmark stands for.
enum class TBookmarkFlag : uint8_t { Current = 0, Bof = 1, Eof = 2, Inserted = 3 };

// Options of resynchronising the window around the cursor's record.
struct TResyncMode {
  bool Exact = false;  // the record must still be there
  bool Center = false; // put it in the middle of the window
};

struct TLocateOptions {
  bool CaseInsensitive = false;
  bool PartialKey = false;
};

// A set of filter options holds bit 1 << option for each option in it.
enum TFilterOption : uint8_t { foCaseInsensitive, foNoPartialCompare };
using TFilterOptions = uint8_t;

// A position in a record set, as its concrete record set encodes it.
using TBookmark = std::vector<uint8_t>;

// A record buffer, laid out by the concrete record set: the record image, the
// calculated-field area and the bookmark block.
using TRecordBuffer = uint8_t*;

} // namespace vx
