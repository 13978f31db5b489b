// The options by which a reading command chooses its records and their order: --index NAME
// (the order of that index rather than the primary one) and a filter expression with
// --filter TEXT, --filter-ci (strings compare ignoring case) and --filter-no-partial (a
// trailing asterisk is a character). Texts come in UTF-8, like every text the tool takes,
// and reach the engine in the table's code page.
#pragma once

#include "tools/CommandLine.h"

namespace vx {
class TDataCursor;
class TFilter;
} // namespace vx

namespace vx::tools {

inline constexpr TOptionDefinition kIndexOption{"--index", 1};
inline constexpr TOptionDefinition kFilterOption{"--filter", 1};
inline constexpr TOptionDefinition kFilterCiOption{"--filter-ci", 0};
inline constexpr TOptionDefinition kFilterNoPartialOption{"--filter-no-partial", 0};

// Switches the cursor to the index --index names, if given; an unknown name raises the
// engine's error.
void ApplyIndex(const TCommandLine& line, TDataCursor& cursor);
// Installs the filter the options give, inactive; null when there is none. A faulty text
// raises the engine's filter error; --filter-ci or --filter-no-partial without --filter is
// wrong usage.
TFilter* AddFilterFromOptions(const TCommandLine& line, TDataCursor& cursor);
// Installs and activates the filter the options give, if any.
void ApplyFilter(const TCommandLine& line, TDataCursor& cursor);

} // namespace vx::tools
