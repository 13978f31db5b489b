// TVXDBDBDataSet: the record set bound by name to a session and a database component
// while it is open. Opening finds the session (SessionName, empty for the default one),
// obtains the database of DatabaseName through it (a declared component, or a temporary
// one on a directory), connected, and registers with it; closing unregisters and hands the
// database back, which frees a temporary one after its last user.
#pragma once

#include "dataset/VXDBDataSet.h"

#include <string>

namespace vx {

class TDataDirectory;
class TVXDBDatabase;
class TVXDBSession;

class TVXDBDBDataSet : public TVXDBDataSet {
public:
  explicit TVXDBDBDataSet(TComponent* owner = nullptr);
  ~TVXDBDBDataSet() override;

  // Both require a closed record set. Delimiters "\" are stored as "/"; the database
  // name may not change while the record set still holds its database.
  const std::string& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const std::string& value);
  const std::string& SessionName() const { return sessionName_; }
  void SetSessionName(const std::string& value);

  // The database component in use; null while closed.
  TVXDBDatabase* Database() const { return database_; }

protected:
  // Obtains the database and registers with it; the engine database it stands for.
  TDataDirectory& OpenDatabase();
  // Unregisters and hands the database back; nothing when none is held.
  void CloseDatabase();
  void DestroyHandle() override { CloseDatabase(); }

private:
  std::string databaseName_;
  std::string sessionName_;
  TVXDBSession* session_ = nullptr;
  TVXDBDatabase* database_ = nullptr;
};

} // namespace vx
