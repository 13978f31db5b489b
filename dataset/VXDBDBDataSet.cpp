/*
 * Keeps the names a record set binds to and holds the session and database only while open:
 * OpenDatabase fetches and registers once, and CloseDatabase undoes both.
 */
#include "dataset/VXDBDBDataSet.h"

#include "dataset/DataErrors.h"
#include "dataset/VXDBDatabase.h"
#include "dataset/VXDBSession.h"

#include <algorithm>

namespace vx {

namespace {

constexpr const char* DatabaseOpen = "Cannot perform this operation on an open database";

} // namespace

TVXDBDBDataSet::TVXDBDBDataSet(TComponent* owner) : TVXDBDataSet(owner) {}

TVXDBDBDataSet::~TVXDBDBDataSet() {
  CloseForDestroy();
}

void TVXDBDBDataSet::SetDatabaseName(const std::string& value) {
  CheckInactive();
  // The name cannot change under a held database, because CloseDatabase hands back the one already
  // obtained.
  if (database_ != nullptr) DatabaseError(DatabaseOpen, this);
  databaseName_ = value;
  std::replace(databaseName_.begin(), databaseName_.end(), '\\', '/');
  DataEvent(TDataEvent::PropertyChange);
}

void TVXDBDBDataSet::SetSessionName(const std::string& value) {
  CheckInactive();
  sessionName_ = value;
  DataEvent(TDataEvent::PropertyChange);
}

TDataDirectory& TVXDBDBDataSet::OpenDatabase() {
  if (database_ == nullptr) {
    TVXDBSession& session = TVXDBSession::Get(sessionName_);
    database_ = &session.OpenDatabase(databaseName_);
    session_ = &session;
    database_->RegisterDataSet(*this);
  }
  return *database_->Handle();
}

void TVXDBDBDataSet::CloseDatabase() {
  if (database_ == nullptr) return;
  TVXDBDatabase* database = database_;
  TVXDBSession* session = session_;
  // Both pointers are cleared before the calls, so a CloseDatabase reached again while
  // unregistering returns at once.
  database_ = nullptr;
  session_ = nullptr;
  database->UnregisterDataSet(*this);
  session->CloseDatabase(*database);
}

} // namespace vx
