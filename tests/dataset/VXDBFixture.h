// What the tests of the engine, session and database components share: a temporary
// directory holding the solver's variables table, and an engine left inactive after each
// test, so that no session, database or setting of one test reaches the next.
#pragma once

#include "dataset/VXDBClasses.h"
#include "dataset/VXDBDatabase.h"
#include "dataset/VXDBEngine.h"
#include "dataset/VXDBSession.h"
#include "engine/DataDirectory.h"
#include "engine/TableStructure.h"
#include "platform/Exceptions.h"
#include "storage/FieldTypes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <string>

namespace vx::test {

// Name String(30), Value Float.
inline TTableStructure VarsStructure() {
  TTableStructure structure;
  structure.Fields = {TFieldDescriptor(1, "Name", etString, estNone, 30),
                      TFieldDescriptor(2, "Value", etFloat)};
  return structure;
}

// The message of the EDatabaseError (an engine error is one too) that `work` raises.
template <class F> std::string DatabaseErrorOf(F&& work) {
  try {
    work();
  } catch (const EDatabaseError& e) {
    return e.Message();
  }
  return "no error";
}

class VXDBTest : public ::testing::Test {
protected:
  void SetUp() override { RegisterVXDBClasses(); }
  void TearDown() override { TVXDBEngine::Instance().SetActive(false); }

public:
  // The directory as a database component names it.
  std::string Dir() const { return dir_.Path().string(); }

  // A database component "Db" on the directory, connected, the Vars table created there.
  std::unique_ptr<TVXDBDatabase> ConnectedDatabase(const TTableStructure& vars = VarsStructure()) {
    auto database = std::make_unique<TVXDBDatabase>(nullptr);
    database->SetDatabaseName("Db");
    database->SetDirectory(Dir());
    database->Open();
    database->Handle()->CreateTable("Vars", vars);
    return database;
  }

protected:
  TTempDir dir_;
};

} // namespace vx::test
