// The engine's error table: every code with its symbolic name and message template, as
// data. A placeholder is filled from the error-context item its wording names (see
// EngineError.cpp), so the templates alone decide what each message shows.
#include "storage/ErrorTable.h"

#include "storage/ErrorCodes.h"

#include <algorithm>
#include <iterator>

namespace vx {

namespace {

// NAMED expands to the code followed by its identifier as a string, filling an entry's Code and
// SymbolicName. For example, NAMED(VXDB_EOF) becomes `VXDB_EOF, "VXDB_EOF"`, so the symbolic name
// is always spelled exactly like the constant. The entries for 11299 to 11307 have no constant, so
// they give the code as a literal and "" as the name. The one entry with a null template is
// VXDB_REMOTECALLBACK: its code and name are known, but its message is the unknown-error text. The
// macro is undefined after the table so that it goes no further in this file.
#define NAMED(code) code, #code

// Sorted by code. A null template is a code whose message is the unknown-error text.
constexpr TErrorTableEntry Table[] = {
    {NAMED(VXDB_BOF), "Beginning of table '%s' unexpectedly encountered"},
    {NAMED(VXDB_EOF), "End of table '%s' unexpectedly encountered"},
    {NAMED(VXDB_KEYORRECDELETED), "Record has been changed or deleted by another user, session, or "
                                  "table cursor in the table '%s'"},
    {NAMED(VXDB_NOCURRREC), "No current record in the table '%s'"},
    {NAMED(VXDB_RECNOTFOUND), "Record not found in the table '%s'"},
    {NAMED(VXDB_ENDOFBLOB), "End of BLOB field in the table '%s' reached prematurely"},
    {NAMED(VXDB_HEADERCORRUPT), "Header information corrupt in the table '%s'"},
    {NAMED(VXDB_FILECORRUPT), "Data record buffers corrupt in the table '%s'"},
    {NAMED(VXDB_MEMOCORRUPT), "BLOB block buffers corrupt in the table '%s'"},
    {NAMED(VXDB_INDEXCORRUPT), "Index page buffers corrupt in the table '%s'"},
    {NAMED(VXDB_READERR), "Error reading from the table or backup file '%s'"},
    {NAMED(VXDB_WRITEERR), "Error writing to the table or backup file '%s'"},
    {NAMED(VXDB_RECTOOBIG), "Maximum record size exceeded in the table '%s'"},
    {NAMED(VXDB_TABLEFULL), "The table '%s' is full and cannot contain any more data"},
    {NAMED(VXDB_DATABASEFULL), "The database '%s' is full and cannot contain any more tables"},
    {NAMED(VXDB_INTERNALLIMIT), "Too many filters defined for the table '%s'"},
    {NAMED(VXDB_INDEXLIMIT),
     "Maximum or minimum limits on the index page size, the number of indexes, or the number of "
     "fields in an index exceeded in the table '%s'"},
    {NAMED(VXDB_FLDLIMIT),
     "Maximum or minimum limits on number of fields exceeded in the table '%s'"},
    {NAMED(VXDB_OPENBLOBLIMIT), "Too many BLOBs opened in the table '%s'"},
    {NAMED(VXDB_BLOBLIMIT),
     "Too many BLOB fields or invalid BLOB block size specified for the table '%s'"},
    {NAMED(VXDB_KEYVIOL), "Duplicate key found in the index '%s' of the table '%s'"},
    {NAMED(VXDB_MINVALERR),
     "The value for the field '%s' in the table '%s' is below the minimum allowable value"},
    {NAMED(VXDB_MAXVALERR),
     "The value for the field '%s' in the table '%s' is above the maximum allowable value"},
    {NAMED(VXDB_REQDERR), "A value must be provided for the field '%s' in the table '%s'"},
    {NAMED(VXDB_OUTOFRANGE), "Invalid field number or name '%s' specified for the table '%s'"},
    {NAMED(VXDB_PRIMARYKEYREDEFINE),
     "A primary index is already defined for the table '%s' and cannot be added again"},
    {NAMED(VXDB_INVALIDBLOBOFFSET), "Invalid BLOB offset into the table '%s' specified"},
    {NAMED(VXDB_INVALIDFLDTYPE),
     "Invalid field definition specified for the field '%s' in the table '%s'"},
    {NAMED(VXDB_INVALIDVCHKSTRUCT), "Invalid default expression or min/max constraint specified "
                                    "for the field '%s' in the table '%s'"},
    {NAMED(VXDB_INDEXNAMEREQUIRED),
     "The secondary index name is missing or not specified for the table '%s'"},
    {NAMED(VXDB_INVALIDPASSWORD), "Password provided for the table '%s' is invalid"},
    {NAMED(VXDB_INVALIDINDEXNAME),
     "Invalid secondary index name '%s' specified for the table '%s'"},
    {NAMED(VXDB_INVALIDIDXDESC),
     "Invalid field number '%s' specified in the index '%s' for the table '%s'"},
    {NAMED(VXDB_INVALIDKEY), "Invalid key size specified in the index '%s' for the table '%s'"},
    {NAMED(VXDB_INDEXEXISTS), "The secondary index '%s' already exists for the table '%s'"},
    {NAMED(VXDB_INVALIDBLOBLEN), "Invalid BLOB length in the table '%s'"},
    {NAMED(VXDB_INVALIDBLOBHANDLE), "Invalid BLOB handle for the table '%s' specified"},
    {NAMED(VXDB_TABLEOPEN), "The table '%s' is already in use"},
    {NAMED(VXDB_INVALIDFIELDNAME),
     "Invalid or duplicate field name '%s' specified for the table '%s'"},
    {NAMED(VXDB_NOSUCHFILTER), "Invalid filter handle specified for the table '%s'"},
    {NAMED(VXDB_INVALIDFILTER), "Filter error for the table '%s' - %s at line %u, column %u"},
    {NAMED(VXDB_LOCKREADLOCK), "Cannot read lock the lock file for the database '%s'"},
    {NAMED(VXDB_LOCKREADUNLOCK), "Cannot read unlock the lock file for the database '%s'"},
    {NAMED(VXDB_LOCKWRITELOCK), "Cannot write lock the lock file for the database '%s'"},
    {NAMED(VXDB_LOCKWRITEUNLOCK), "Cannot write unlock the lock file for the database '%s'"},
    {NAMED(VXDB_READLOCK), "Cannot read lock the table '%s'"},
    {NAMED(VXDB_READUNLOCK), "Cannot read unlock the table '%s'"},
    {NAMED(VXDB_WRITELOCK), "Cannot write lock the table '%s'"},
    {NAMED(VXDB_WRITEUNLOCK), "Cannot write unlock the table '%s'"},
    {NAMED(VXDB_TRANSLOCK), "Transaction cannot lock the database '%s'"},
    {NAMED(VXDB_TRANSUNLOCK), "Transaction cannot unlock the database '%s'"},
    {NAMED(VXDB_LOCKED), "Cannot lock the table '%s'"},
    {NAMED(VXDB_UNLOCKFAILED), "Cannot unlock the table or record in the table '%s'"},
    {NAMED(VXDB_NEEDEXCLACCESS), "The table '%s' must be opened exclusively"},
    {NAMED(VXDB_RECLOCKFAILED), "Cannot lock record in the table '%s'"},
    {NAMED(VXDB_NOTSUFFTABLERIGHTS),
     "Insufficient rights to the table '%s', a password is required"},
    {NAMED(VXDB_NOTABLOB), "Invalid BLOB field '%s' specified for the table '%s'"},
    {NAMED(VXDB_OSENOENT), "Table or backup file '%s' does not exist"},
    {NAMED(VXDB_OSEMFILE),
     "Too many operating system files open while attempting to open the table '%s'"},
    {NAMED(VXDB_OSEACCES), "Access denied to table or backup file '%s'"},
    {NAMED(VXDB_OSEBADF), "Invalid operating system file handle for the table '%s'"},
    {NAMED(VXDB_OSENOMEM),
     "There is insufficient operating system memory available for the current operation"},
    {NAMED(VXDB_OSENODEV), "Access denied to logical operating system device for the table '%s'"},
    {NAMED(VXDB_OSENOTSAM), "The table or backup file '%s' has been moved"},
    {NAMED(VXDB_OSUNKNOWN),
     "An unknown operating system error %u occurred with the table or backup file '%s'"},
    {NAMED(VXDB_REMOTECOMMLOST), "The connection to the database server at '%s' has been lost"},
    {NAMED(VXDB_REMOTEENCRYPTREQ), "The database server at '%s' requires an encrypted connection"},
    {NAMED(VXDB_REMOTEUNKNOWN), "An unknown error ('%s') occurred with the connection to the "
                                "database server at '%s', please check the server log"},
    {NAMED(VXDB_REMOTECONNECT),
     "A connection to the database server at '%s' cannot be established"},
    {NAMED(VXDB_REMOTENOLOGIN), "A connection to the database server at '%s' cannot be "
                                "established, the server is not accepting new logins"},
    {NAMED(VXDB_REMOTEMAXCONNECT),
     "A connection to the database server at '%s' cannot be established, the maximum number of "
     "server or user connections has been reached"},
    {NAMED(VXDB_REMOTEADDRESSBLOCK), "A connection to the database server at '%s' cannot be "
                                     "established, the client address is blocked"},
    {NAMED(VXDB_REMOTECALLBACK), nullptr},
    {NAMED(VXDB_REMOTECALLBACKERR),
     "A server callback error occurred for the database server at '%s'"},
    {NAMED(VXDB_REMOTEVERSION), "A call to the database server at '%s' failed, the client engine "
                                "version does not match the server"},
    {NAMED(VXDB_REMOTEINVLOGIN), "A connection to the database server at '%s' cannot be "
                                 "established, the login information provided is invalid"},
    {NAMED(VXDB_REMOTENOTAUTH), "The user '%s' is not authorized to perform this operation with "
                                "the database '%s' on the database server at '%s'"},
    {NAMED(VXDB_REMOTENOTADMIN), "The user '%s' is not authorized to perform administration "
                                 "functions on the database server at '%s'"},
    {NAMED(VXDB_REMOTEINVUSER), "The user name is either invalid or blank"},
    {NAMED(VXDB_REMOTENOUSER), "The user '%s' does not exist on the database server at '%s'"},
    {NAMED(VXDB_REMOTEDUPUSER), "The user '%s' already exists on the database server at '%s'"},
    {NAMED(VXDB_REMOTEINVDB), "The database name or directory is either invalid or blank"},
    {NAMED(VXDB_REMOTENODB), "The database '%s' does not exist on the database server at '%s'"},
    {NAMED(VXDB_REMOTEDUPDB), "The database '%s' already exists on the database server at '%s'"},
    {NAMED(VXDB_REMOTEINVDBUSER), "The database user name is either invalid or blank"},
    {NAMED(VXDB_REMOTENODBUSER),
     "The database user '%s' does not exist for the database '%s' on the database server at '%s'"},
    {NAMED(VXDB_REMOTEDUPDBUSER),
     "The database user '%s' already exists for the database '%s' on the database server at '%s'"},
    {11299, "", "The procedure name is either invalid or blank"},
    {11300, "", "The procedure '%s' does not exist on the database server at '%s'"},
    {11301, "", "The procedure '%s' already exists on the database server at '%s'"},
    {11302, "", "The procedure user name is either invalid or blank"},
    {11303, "",
     "The procedure user '%s' does not exist for the database '%s' on the database server at '%s'"},
    {11304, "",
     "The procedure user '%s' already exists for the database '%s' on the database server at '%s'"},
    {11305, "", "The event name is either invalid or blank"},
    {11306, "", "The event '%s' does not exist on the database server at '%s'"},
    {11307, "", "The event '%s' already exists on the database server at '%s'"},
    {NAMED(VXDB_REMOTEINVREQUEST),
     "An invalid or unknown request was made to the database server at '%s'"},
    {NAMED(VXDB_IMPORTERROR), "An error occurred during the import into the table '%s' - %s"},
    {NAMED(VXDB_EXPORTERROR), "An error occurred during the export from the table '%s' - %s"},
    {NAMED(VXDB_LOADSTREAMERROR),
     "An error occurred during the loading of a stream into the table '%s' - %s"},
    {NAMED(VXDB_SAVESTREAMERROR),
     "An error occurred during the saving of the table '%s' to a stream - %s"},
    {NAMED(VXDB_TRIGGERERROR), "An error occurred during a trigger on the table '%s' - %s"},
    {NAMED(VXDB_SQLPARSE), "SQL parsing error - %s at line %u, column %u"},
    {NAMED(VXDB_SQLEXEC), "SQL execution error - %s"},
    {NAMED(VXDB_OLDVERSION), "The table '%s' is not the correct version"},
    {NAMED(VXDB_BADSIGNATURE), "The table or backup file '%s' is not valid"},
    {NAMED(VXDB_SEARCHCOLREQD),
     "Invalid field '%s' specified for the index '%s' in the table '%s'"},
    {NAMED(VXDB_TABLEEXISTS), "The table '%s' already exists"},
    {NAMED(VXDB_COMPRESS), "Error compressing data"},
    {NAMED(VXDB_UNCOMPRESS), "Error uncompressing data"},
    {NAMED(VXDB_CANNOTLOADLDDRV),
     "The locale support for the table '%s' is not available or installed"},
};

#undef NAMED

// This check runs at compile time. FindErrorEntry's binary search only finds codes when the array
// is in ascending order, so an entry inserted in the wrong place fails the build instead of
// quietly returning null at run time. std::is_sorted is constexpr from C++20 on, the same standard
// that std::span in this file needs. is_sorted only rejects a neighbour with a smaller code. Two
// entries with equal codes pass it, and lower_bound would then return the first of the pair.
static_assert(std::is_sorted(std::begin(Table), std::end(Table),
                             [](const TErrorTableEntry& a, const TErrorTableEntry& b) {
                               // Only Code decides the order, so names and templates play no part.
                               // This comparison and the one in FindErrorEntry have to define the
                               // same order, since the search relies on what this check enforces.
                               return a.Code < b.Code;
                             }));

} // namespace

// Lookup is a binary search over the sorted array, with no allocation. The returned pointer refers
// into a static constexpr array, so it stays valid for the whole program. A null result means the
// code has no entry at all. That is different from an entry whose Template is null, which is a
// known code that uses the unknown-error message.
const TErrorTableEntry* FindErrorEntry(uint16_t code) {
  // The comparator compares an entry with a bare code, so no dummy entry has to be built for the
  // search. lower_bound yields the first entry whose code is not less than the one sought. For
  // 8707, which has no entry, it stops at VXDB_KEYORRECDELETED (8708).
  auto at = std::lower_bound(std::begin(Table), std::end(Table), code,
                             [](const TErrorTableEntry& e, uint16_t c) { return e.Code < c; });
  // Both tests are needed. A code above the last entry, such as 16000, gives end. A code in a gap,
  // such as 8707, gives a neighbour with a different code. Either way the result is null.
  // VXDB_NONE (0) lands on the first entry, VXDB_BOF, and fails the equality test, so no error
  // also gets null.
  return at != std::end(Table) && at->Code == code ? at : nullptr;
}

// Exposes every entry, in the ascending order the static_assert guarantees, for callers that list
// all codes. The span covers the static array, so it stays valid as long as the program runs.
std::span<const TErrorTableEntry> ErrorTable() {
  return Table;
}

} // namespace vx
