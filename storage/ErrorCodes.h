// The engine's error codes. 0 means no error; the codes fall into ranges by kind. Their
// symbolic names and message templates are in ErrorTable.cpp.
#pragma once

#include <cstdint>

namespace vx {

// VXDB_NONE is the only zero code. Every other constant here has an entry with the same value in
// ErrorTable.cpp's sorted table. A constant added without such an entry gets null from
// FindErrorEntry, so it has no name and no template.
inline constexpr uint16_t VXDB_NONE = 0;

// Positioning
inline constexpr uint16_t VXDB_BOF = 8705;
// Codes within a group are not consecutive; 8707, for example, has no constant. A code can't be
// worked out from its neighbours and has to be looked up in the table.
inline constexpr uint16_t VXDB_EOF = 8706;
inline constexpr uint16_t VXDB_KEYORRECDELETED = 8708;
inline constexpr uint16_t VXDB_NOCURRREC = 8709;
inline constexpr uint16_t VXDB_RECNOTFOUND = 8710;
inline constexpr uint16_t VXDB_ENDOFBLOB = 8711;

// Corruption
inline constexpr uint16_t VXDB_HEADERCORRUPT = 8961;
// The corruption codes skip 8964, so the header, file, memo and index codes do not form an
// unbroken run.
inline constexpr uint16_t VXDB_FILECORRUPT = 8962;
inline constexpr uint16_t VXDB_MEMOCORRUPT = 8963;
inline constexpr uint16_t VXDB_INDEXCORRUPT = 8965;

// Input and output
inline constexpr uint16_t VXDB_READERR = 9217;
// The read and write codes both fill their message with the name of a table or backup file, not
// only a table.
inline constexpr uint16_t VXDB_WRITEERR = 9218;

// Limits
inline constexpr uint16_t VXDB_RECTOOBIG = 9477;
// The table's message for VXDB_INTERNALLIMIT speaks of too many filters defined for a table.
inline constexpr uint16_t VXDB_TABLEFULL = 9479;
inline constexpr uint16_t VXDB_DATABASEFULL = 9480;
inline constexpr uint16_t VXDB_INTERNALLIMIT = 9482;
inline constexpr uint16_t VXDB_INDEXLIMIT = 9487;
inline constexpr uint16_t VXDB_FLDLIMIT = 9492;
inline constexpr uint16_t VXDB_OPENBLOBLIMIT = 9494;
inline constexpr uint16_t VXDB_BLOBLIMIT = 9498;

// Integrity and validation
inline constexpr uint16_t VXDB_KEYVIOL = 9729;
// The minimum, maximum and required codes take the field name first and then the table name in
// their templates.
inline constexpr uint16_t VXDB_MINVALERR = 9730;
inline constexpr uint16_t VXDB_MAXVALERR = 9731;
inline constexpr uint16_t VXDB_REQDERR = 9732;

// Invalid requests
inline constexpr uint16_t VXDB_OUTOFRANGE = 9985;
// Most invalid-request templates name the table last. Several also name a field or an index before
// it.
inline constexpr uint16_t VXDB_PRIMARYKEYREDEFINE = 9993;
inline constexpr uint16_t VXDB_INVALIDBLOBOFFSET = 9998;
inline constexpr uint16_t VXDB_INVALIDFLDTYPE = 10000;
inline constexpr uint16_t VXDB_INVALIDVCHKSTRUCT = 10006;
inline constexpr uint16_t VXDB_INDEXNAMEREQUIRED = 10010;
inline constexpr uint16_t VXDB_INVALIDPASSWORD = 10015;
inline constexpr uint16_t VXDB_INVALIDINDEXNAME = 10022;
inline constexpr uint16_t VXDB_INVALIDIDXDESC = 10023;
inline constexpr uint16_t VXDB_INVALIDKEY = 10026;
inline constexpr uint16_t VXDB_INDEXEXISTS = 10027;
inline constexpr uint16_t VXDB_INVALIDBLOBLEN = 10029;
inline constexpr uint16_t VXDB_INVALIDBLOBHANDLE = 10030;
inline constexpr uint16_t VXDB_TABLEOPEN = 10031;
inline constexpr uint16_t VXDB_INVALIDFIELDNAME = 10038;
inline constexpr uint16_t VXDB_NOSUCHFILTER = 10050;
inline constexpr uint16_t VXDB_INVALIDFILTER = 10051;

// Locking
inline constexpr uint16_t VXDB_LOCKREADLOCK = 10221;
// The four lock-file codes, 10221 to 10224, concern the database's lock file. The table and
// transaction codes follow straight after, up to 10230.
inline constexpr uint16_t VXDB_LOCKREADUNLOCK = 10222;
inline constexpr uint16_t VXDB_LOCKWRITELOCK = 10223;
inline constexpr uint16_t VXDB_LOCKWRITEUNLOCK = 10224;
inline constexpr uint16_t VXDB_READLOCK = 10225;
inline constexpr uint16_t VXDB_READUNLOCK = 10226;
inline constexpr uint16_t VXDB_WRITELOCK = 10227;
inline constexpr uint16_t VXDB_WRITEUNLOCK = 10228;
inline constexpr uint16_t VXDB_TRANSLOCK = 10229;
inline constexpr uint16_t VXDB_TRANSUNLOCK = 10230;
// VXDB_LOCKED begins a second run of lock codes at 10241, apart from the 10221 to 10230 run.
inline constexpr uint16_t VXDB_LOCKED = 10241;
inline constexpr uint16_t VXDB_UNLOCKFAILED = 10242;
inline constexpr uint16_t VXDB_NEEDEXCLACCESS = 10253;
inline constexpr uint16_t VXDB_RECLOCKFAILED = 10258;

// Rights
inline constexpr uint16_t VXDB_NOTSUFFTABLERIGHTS = 10498;

// BLOB fields
inline constexpr uint16_t VXDB_NOTABLOB = 10753;

// Operating system
inline constexpr uint16_t VXDB_OSENOENT = 11010;
// VXDB_OSUNKNOWN's template takes an operating system error number as %u before the file name,
// unlike the other codes in this group.
inline constexpr uint16_t VXDB_OSEMFILE = 11012;
inline constexpr uint16_t VXDB_OSEACCES = 11013;
inline constexpr uint16_t VXDB_OSEBADF = 11014;
inline constexpr uint16_t VXDB_OSENOMEM = 11016;
inline constexpr uint16_t VXDB_OSENODEV = 11023;
inline constexpr uint16_t VXDB_OSENOTSAM = 11025;
inline constexpr uint16_t VXDB_OSUNKNOWN = 11047;

// Remote server
inline constexpr uint16_t VXDB_REMOTECOMMLOST = 11276;
// The remote codes all describe a database server. Most of their templates name the server's
// address last.
inline constexpr uint16_t VXDB_REMOTEENCRYPTREQ = 11277;
inline constexpr uint16_t VXDB_REMOTEUNKNOWN = 11279;
inline constexpr uint16_t VXDB_REMOTECONNECT = 11280;
inline constexpr uint16_t VXDB_REMOTENOLOGIN = 11281;
inline constexpr uint16_t VXDB_REMOTEMAXCONNECT = 11282;
inline constexpr uint16_t VXDB_REMOTEADDRESSBLOCK = 11283;
inline constexpr uint16_t VXDB_REMOTECALLBACK = 11284;
inline constexpr uint16_t VXDB_REMOTECALLBACKERR = 11285;
inline constexpr uint16_t VXDB_REMOTEVERSION = 11286;
inline constexpr uint16_t VXDB_REMOTEINVLOGIN = 11287;
inline constexpr uint16_t VXDB_REMOTENOTAUTH = 11288;
inline constexpr uint16_t VXDB_REMOTENOTADMIN = 11289;
inline constexpr uint16_t VXDB_REMOTEINVUSER = 11290;
inline constexpr uint16_t VXDB_REMOTENOUSER = 11291;
inline constexpr uint16_t VXDB_REMOTEDUPUSER = 11292;
inline constexpr uint16_t VXDB_REMOTEINVDB = 11293;
inline constexpr uint16_t VXDB_REMOTENODB = 11294;
inline constexpr uint16_t VXDB_REMOTEDUPDB = 11295;
inline constexpr uint16_t VXDB_REMOTEINVDBUSER = 11296;
inline constexpr uint16_t VXDB_REMOTENODBUSER = 11297;
inline constexpr uint16_t VXDB_REMOTEDUPDBUSER = 11298;
// The codes 11299 to 11307, which sit just before VXDB_REMOTEINVREQUEST, have table entries with
// messages but no constants here.
inline constexpr uint16_t VXDB_REMOTEINVREQUEST = 11308;

// Import, export, streams and triggers
inline constexpr uint16_t VXDB_IMPORTERROR = 11309;
// The import group starts at 11309, directly after the remote group's last code, so there is no
// gap at this boundary.
inline constexpr uint16_t VXDB_EXPORTERROR = 11310;
inline constexpr uint16_t VXDB_LOADSTREAMERROR = 11312;
inline constexpr uint16_t VXDB_SAVESTREAMERROR = 11313;
inline constexpr uint16_t VXDB_TRIGGERERROR = 11314;

// SQL
inline constexpr uint16_t VXDB_SQLPARSE = 11949;
// The SQL codes carry a message text, and VXDB_SQLPARSE adds a line and column.
inline constexpr uint16_t VXDB_SQLEXEC = 11950;

// Versions and index definitions
inline constexpr uint16_t VXDB_OLDVERSION = 12035;
// VXDB_SEARCHCOLREQD sits under this heading, although its message is about an invalid field in an
// index definition.
inline constexpr uint16_t VXDB_BADSIGNATURE = 12036;
inline constexpr uint16_t VXDB_SEARCHCOLREQD = 12292;

// Existence
inline constexpr uint16_t VXDB_TABLEEXISTS = 13060;

// Compression
inline constexpr uint16_t VXDB_COMPRESS = 15001;
// The largest code, VXDB_CANNOTLOADLDDRV at 15878, lies well inside the range of uint16_t.
inline constexpr uint16_t VXDB_UNCOMPRESS = 15002;

// Locales
inline constexpr uint16_t VXDB_CANNOTLOADLDDRV = 15878;

} // namespace vx
