/*
 * Registers the VXDB record-set class chain with the class registry, each class under its base, so
 * stored descriptions can name the classes and reach their properties through the getter and
 * setter pairs given here. The work runs once, inside a function-local static initialised by a
 * lambda; later calls only read that static. Inside the lambda, each base class is registered
 * before the classes derived from it.
 */
#include "dataset/VXDBTableClasses.h"

#include "dataset/DataSetClasses.h"
#include "dataset/DataSource.h"
#include "dataset/VXDBClasses.h"
#include "dataset/VXDBTable.h"
#include "framework/ClassRegistry.h"

namespace vx {

void RegisterVXDBTableClasses() {
  // A function-local static is initialised exactly once, even when several threads make the first
  // call together.
  static const bool registered = [] {
    RegisterDataSetClasses();
    RegisterVXDBClasses();
    RegisterClass<TVXDBBaseDataSet, TDataSet>(
        "TVXDBBaseDataSet", {
                                Property("EngineVersion", &TVXDBBaseDataSet::EngineVersion,
                                         &TVXDBBaseDataSet::SetEngineVersion),
                            });
    // TVXDBDataSet publishes no properties of its own, so it is registered with its name alone.
    RegisterClass<TVXDBDataSet, TVXDBBaseDataSet>("TVXDBDataSet");
    RegisterClass<TVXDBDBDataSet, TVXDBDataSet>(
        "TVXDBDBDataSet",
        {
            Property("DatabaseName", &TVXDBDBDataSet::DatabaseName,
                     &TVXDBDBDataSet::SetDatabaseName),
            Property("SessionName", &TVXDBDBDataSet::SessionName, &TVXDBDBDataSet::SetSessionName),
        });
    // The properties are listed alphabetically; AutoDisplayLabels and CopyOnAppend go through the
    // flag accessors that TVXDBTable forwards to its base.
    RegisterClass<TVXDBTable, TVXDBDBDataSet>(
        "TVXDBTable",
        {
            Property("AutoDisplayLabels", &TVXDBTable::AutoDisplayLabels,
                     &TVXDBTable::SetAutoDisplayLabels),
            Property("CopyOnAppend", &TVXDBTable::CopyOnAppend, &TVXDBTable::SetCopyOnAppend),
            Property("Exclusive", &TVXDBTable::Exclusive, &TVXDBTable::SetExclusive),
            Property("IndexFieldNames", &TVXDBTable::IndexFieldNames,
                     &TVXDBTable::SetIndexFieldNames),
            Property("IndexName", &TVXDBTable::IndexName, &TVXDBTable::SetIndexName),
            Property("MasterFields", &TVXDBTable::MasterFields, &TVXDBTable::SetMasterFields),
            Property("MasterSource", &TVXDBTable::MasterSource, &TVXDBTable::SetMasterSource),
            Property("ReadOnly", &TVXDBTable::ReadOnly, &TVXDBTable::SetReadOnly),
            Property("StoreDefs", &TVXDBTable::StoreDefs, &TVXDBTable::SetStoreDefs),
            Property("TableName", &TVXDBTable::TableName, &TVXDBTable::SetTableName),
        });
    // The value only initialises the static; it is never read.
    return true;
  }();
  (void)registered;
}

} // namespace vx
