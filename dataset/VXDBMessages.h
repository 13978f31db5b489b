// The messages of the engine, session and database components. They are raised as
// EDatabaseError with the bare text (no component name in front).
#pragma once

namespace vx::msg {

// The texts carry no component name, so each is thrown as it stands, for example
// EDatabaseError(msg::RemoteWithServer) in session activation.
inline constexpr const char* EngineExists = "An engine component already exists";
inline constexpr const char* EngineActive =
    "Cannot perform this operation when the engine is active";

// Checked first in session activation, before the engine is made active, for a session of type
// stRemote when the engine reports etServer.
inline constexpr const char* RemoteWithServer =
    "Cannot activate a remote session with the server engine";
inline constexpr const char* SessionNameMissing = "Session name is missing";
// The texts with '%s' go through Format with a single argument, the name in question; the others
// are thrown unformatted.
inline constexpr const char* InvalidSessionName = "Session name '%s' is not valid";
inline constexpr const char* DuplicateSessionName = "Session name '%s' already exists";
// Thrown when SessionName is set by hand while AutoSessionName is on, because the name is then
// made from the component name.
inline constexpr const char* AutoSessionActive =
    "Cannot perform this operation on the active auto-session";
inline constexpr const char* SessionActive = "Cannot perform this operation on an active session";
inline constexpr const char* SessionInactive =
    "Cannot perform this operation on an inactive session";
// Thrown when AutoSessionName is switched on while the owner holds any other session component.
inline constexpr const char* AutoSessionNotAlone =
    "The active auto-session can be the only active session";
// Thrown by the session constructor when the new session's owner already holds an auto-named
// session.
inline constexpr const char* AutoSessionExists = "This auto-session already exists";

inline constexpr const char* InvalidDatabaseName = "Database name '%s' is not valid";
inline constexpr const char* DuplicateDatabaseName = "Database name '%s' already exists";
inline constexpr const char* DatabaseNameMissing = "Database name is missing";
inline constexpr const char* DatabaseOpen = "Cannot perform this operation on an open database";
inline constexpr const char* DatabaseClosed = "Cannot perform this operation on a closed database";
inline constexpr const char* InTransaction = "Database '%s' already has an active transaction";
inline constexpr const char* NotInTransaction = "Database '%s' has no active transaction";

} // namespace vx::msg
