/*
 * Makes the table-component tests' tables directly through the engine, and gives helpers to open
 * components on them, fill People and read a column back. CreateTable opens a database of the
 * default session on the temporary directory only for the creation. Components from NewTable name
 * the directory as DatabaseName and are owned by the fixture's module.
 */
#include "TableFixture.h"

#include "dataset/VXDBDatabase.h"
#include "dataset/VXDBSession.h"
#include "dataset/VXDBTableClasses.h"
#include "engine/DataDirectory.h"

namespace vx::test {

void TableTest::SetUp() {
  RegisterVXDBTableClasses();
}

void TableTest::CreateTable(const std::string& name, const TTableStructure& structure) {
  TVXDBSession& session = TVXDBSession::Default();
  TVXDBDatabase& database = session.OpenDatabase(dir.Path().string());
  try {
    database.Handle()->CreateTable(name, structure);
  } catch (...) {
    session.CloseDatabase(database);
    throw;
  }
  session.CloseDatabase(database);
}

void TableTest::CreatePeople() {
  TTableStructure structure;
  // Field numbers 1 to 4 set the column order, and index descriptors refer to fields by these
  // numbers: ByName {2} is on Name and ByAge {3} is on Age.
  TFieldDescriptor name(2, "Name", etString, estNone, 30);
  name.SetRequired(true);
  name.SetDescription("Full name");
  TFieldDescriptor age(3, "Age", etInteger);
  age.SetDefaultValue("18");
  structure.Fields = {TFieldDescriptor(1, "Id", etInteger, estAutoInc), name, age,
                      TFieldDescriptor(4, "Note", etBlob, estMemo)};
  TIndexDescriptor byName = TIndexDescriptor::OnFields("ByName", {2});
  byName.CaseInsensitive = true;
  structure.Indexes = {byName, TIndexDescriptor::OnFields("ByAge", {3})};
  CreateTable("People", structure);
}

void TableTest::CreateOrders() {
  TTableStructure structure;
  structure.Fields = {TFieldDescriptor(1, "PersonId", etInteger),
                      TFieldDescriptor(2, "Item", etString, estNone, 20)};
  // ByPerson covers PersonId and then Item, so Orders can follow a master on PersonId.
  structure.Indexes = {TIndexDescriptor::OnFields("ByPerson", {1, 2})};
  CreateTable("Orders", structure);
}

TVXDBTable& TableTest::NewTable(const std::string& tableName) {
  auto& table = *TComponent::Create<TVXDBTable>(module);
  table.SetDatabaseName(dir.Path().string());
  table.SetTableName(tableName);
  return table;
}

void TableTest::AddPeople(std::initializer_list<std::pair<std::string, int>> people) {
  TVXDBTable& table = NewTable("People");
  table.Open();
  for (const auto& [name, age] : people) {
    table.Append();
    table.FieldByName("Name").SetAsString(name);
    // An age of 0 means null, so this helper cannot store the age 0 itself.
    if (age != 0)
      table.FieldByName("Age").SetAsInteger(age);
    else
      table.FieldByName("Age").Clear();
    table.Post();
  }
  table.Close();
}

std::vector<std::string> TableTest::Column(TDataSet& table, const std::string& field) {
  std::vector<std::string> values;
  // Reading starts at First, so the whole column comes back and the cursor ends past the last
  // record.
  table.First();
  for (; !table.Eof(); table.Next())
    values.push_back(table.FieldByName(field).AsString());
  return values;
}

} // namespace vx::test
