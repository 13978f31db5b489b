/*
 * Turns a reading command's options into cursor state. ApplyIndex sets the index order.
 * AddFilterFromOptions converts the filter text and installs the filter without activating it, and
 * ApplyFilter then activates it. Option texts arrive in UTF-8 and are converted through the
 * table's locale, and text that the code page cannot hold is refused before the engine sees it.
 */
#include "tools/RecordSelection.h"

#include "engine/DataCursor.h"
#include "engine/DataTable.h"
#include "platform/Locale.h"
#include "storage/EngineError.h"

namespace vx::tools {

void ApplyIndex(const TCommandLine& line, TDataCursor& cursor) {
  const std::optional<std::string> index = line.Value(kIndexOption.Name);
  if (!index) return;
  // A name that the code page cannot hold can name no index, so it gets the invalid-index-name
  // error, reporting the name as the user typed it.
  const std::optional<std::string> name = cursor.Table()->DataFile().TextLocale().FromUtf8(*index);
  if (!name)
    RaiseEngineError(VXDB_INVALIDINDEXNAME,
                     {.TableName = cursor.Table()->FileBaseName(), .IndexName = *index});
  cursor.SetIndexName(*name);
}

TFilter* AddFilterFromOptions(const TCommandLine& line, TDataCursor& cursor) {
  const std::optional<std::string> text = line.Value(kFilterOption.Name);
  const bool ignoreCase = line.Has(kFilterCiOption.Name);
  const bool noPartial = line.Has(kFilterNoPartialOption.Name);
  if (!text) {
    // Both switches only modify a filter, so giving either of them alone is a usage error rather
    // than being ignored.
    if (ignoreCase || noPartial)
      throw EUsageError("--filter-ci and --filter-no-partial need --filter");
    return nullptr;
  }
  const std::optional<std::string> converted =
      cursor.Table()->DataFile().TextLocale().FromUtf8(*text);
  if (!converted)
    throw Exception("the filter holds a character that the table '" +
                    cursor.Table()->FileBaseName() + "' cannot store");
  // The pointer refers to the filter that the cursor now holds; it is still inactive here.
  return &cursor.AddFilter(*converted, ignoreCase, noPartial);
}

void ApplyFilter(const TCommandLine& line, TDataCursor& cursor) {
  if (TFilter* filter = AddFilterFromOptions(line, cursor)) cursor.ActivateFilter(filter);
}

} // namespace vx::tools
