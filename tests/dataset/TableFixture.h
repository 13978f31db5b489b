// What the table component's tests share: a temporary directory with real tables made
// through the engine, and table components on them (their DatabaseName is the directory,
// so they open through a temporary database of the default session).
//
//   People: Id AutoInc, Name String(30) required (described "Full name"), Age Integer
//           (default 18), Note Memo; indexes ByName (case-insensitive) and ByAge
//   Orders: PersonId Integer, Item String(20); index ByPerson on PersonId, Item
#pragma once

#include "dataset/Field.h"
#include "dataset/VXDBTable.h"
#include "engine/TableStructure.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

namespace vx::test {

class TableTest : public ::testing::Test {
protected:
  void SetUp() override;

  // Makes a table in the directory through the engine.
  void CreateTable(const std::string& name, const TTableStructure& structure);
  void CreatePeople();
  void CreateOrders();
  // A closed table component on a table of the directory, owned by the module.
  TVXDBTable& NewTable(const std::string& tableName);
  // Appends People records (Name, Age; Age 0 leaves it null) through a component.
  void AddPeople(std::initializer_list<std::pair<std::string, int>> people);

  // The values of one field of every record, in the table's present order.
  static std::vector<std::string> Column(TDataSet& table, const std::string& field);

  TTempDir dir;
  TComponent module{nullptr};
};

} // namespace vx::test
