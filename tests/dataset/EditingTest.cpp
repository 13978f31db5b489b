// Editing: starting, posting, cancelling and deleting records, and where they end up.
#include "Fixture.h"

#include <gtest/gtest.h>

namespace vx::test {
namespace {

using Strings = std::vector<std::string>;

// The search is unordered: these tests check only that an entry occurs, not where it occurs.
bool Has(const Strings& log, const std::string& entry) {
  return std::find(log.begin(), log.end(), entry) != log.end();
}

// Joins Current() for every record from the first. OpenWith(2) gives "AB". It leaves the cursor at
// Eof, so call it after any positional checks.
std::string Names(TVars& v) {
  std::string names;
  v.table->First();
  for (; !v.table->Eof(); v.table->Next())
    names += v.Current();
  return names;
}

// On an empty set, Edit turns into an insertion, with the insert events and no edit events.
TEST(Editing, EditOnAnEmptySetInserts) {
  TVars v;
  v.OpenWith(0);
  v.log.Watch(*v.table);
  v.table->Edit();
  const Strings log = v.log.Take();
  EXPECT_EQ(v.table->State(), TDataSetState::Insert);
  EXPECT_TRUE(Has(log, "BeforeInsert") && Has(log, "OnNewRecord") && Has(log, "AfterInsert"));
  EXPECT_FALSE(Has(log, "BeforeEdit"));
}

// Deleting the pending new record cancels it, so the two original records remain as "AB".
TEST(Editing, DeleteWhileInsertingCancels) {
  TVars v;
  v.OpenWith(2);
  v.log.Watch(*v.table);
  v.table->Insert();
  v.name->SetAsString("X");
  v.log.Take();
  v.table->Delete();
  const Strings log = v.log.Take();
  EXPECT_TRUE(Has(log, "BeforeCancel"));
  EXPECT_FALSE(Has(log, "BeforeDelete"));
  EXPECT_EQ(v.table->State(), TDataSetState::Browse);
  EXPECT_EQ(Names(v), "AB");
}

// Next away from a modified record posts it, so record A becomes Z.
TEST(Editing, ScrollingOffAModifiedRecordPostsIt) {
  TVars v;
  v.OpenWith(2);
  v.table->Edit();
  v.name->SetAsString("Z");
  v.table->Next();
  EXPECT_EQ(v.table->State(), TDataSetState::Browse);
  EXPECT_EQ(Names(v), "ZB");
}

// Trace: with A, B, C the cursor moves to B, and Insert puts X before B. X becomes RecNo 2 and the
// order is AXBC. Append then adds Y after C.
TEST(Editing, InsertGoesBeforeTheActiveRecordAndAppendAtTheEnd) {
  TVars v;
  v.OpenWith(3);
  v.table->Next();
  v.table->Insert();
  EXPECT_TRUE(v.name->IsNull());
  v.name->SetAsString("X");
  v.table->Post();
  EXPECT_EQ(v.Current(), "X");
  EXPECT_EQ(v.table->RecNo(), 2);

  v.table->Append();
  v.name->SetAsString("Y");
  v.table->Post();
  EXPECT_EQ(v.Current(), "Y");
  EXPECT_EQ(Names(v), "AXBCY");
}

// An exception from OnNewRecord undoes the insertion: the state returns to Browse and the count
// stays 2.
TEST(Editing, AFailingOnNewRecordCancelsTheInsertion) {
  TVars v;
  v.OpenWith(2);
  v.table->OnNewRecord = [](TDataSet&) { throw EDatabaseError("no new records"); };
  EXPECT_THROW(v.table->Append(), EDatabaseError);
  EXPECT_EQ(v.table->State(), TDataSetState::Browse);
  EXPECT_EQ(v.table->GetRecordCount(), 2);
  EXPECT_FALSE(v.table->IsEmpty());
}

// Values set in OnNewRecord do not set Modified.
TEST(Editing, OnNewRecordValuesAreNotModifications) {
  TVars v;
  v.OpenWith(1);
  v.table->OnNewRecord = [&](TDataSet&) { v.value->SetAsFloat(7); };
  v.table->Append();
  EXPECT_FALSE(v.table->Modified());
  // Unmodified, so finishing the edit cancels it (the required Name would fail a post).
  v.table->CheckBrowseMode();
  EXPECT_EQ(v.table->GetRecordCount(), 1);
}

// Trace with A, B, C: at B, Delete moves to the next record, C. At C, now the last, Delete moves
// to the prior record, A. The last Delete empties the set.
TEST(Editing, DeleteMovesToTheNextRecordOrThePriorAtTheEnd) {
  TVars v;
  v.OpenWith(3);
  v.table->Next();
  v.table->Delete();
  EXPECT_EQ(v.Current(), "C");
  v.table->Delete();
  EXPECT_EQ(v.Current(), "A");
  v.table->Delete();
  EXPECT_TRUE(v.table->IsEmpty());
}

// OnUpdateData runs inside Post before the record is written, so its change is stored.
TEST(Editing, PostMakesLinksPushTheirEditsFirst) {
  TVars v;
  v.OpenWith(1);
  v.link->OnUpdateData = [&] {
    if (v.table->State() == TDataSetState::Edit) v.name->SetAsString("pushed");
  };
  v.table->Edit();
  v.log.Take();
  v.table->Post();
  EXPECT_EQ(v.Current(), "pushed");
  // The link's own change does not come back to it as a record change.
  const Strings log = v.log.Take();
  EXPECT_TRUE(Has(log, "link:FieldChange Name"));
  EXPECT_FALSE(Has(log, "link:RecordChange"));
}

TEST(Editing, OldValueStateReadsTheRecordAsItWasAndCannotBeWritten) {
  // A record set that lets a test enter a state of its own.
  struct TProbe : TMemoryDataSet {
    using TDataSet::TTempState;
    using TMemoryDataSet::TMemoryDataSet;
  };
  // The probe type re-exports the protected TTempState with a using declaration, so the test can
  // construct it.
  TComponent module(nullptr);
  auto* table = TComponent::Create<TProbe>(module);
  table->AddFieldDef("Name", ftString, 10);
  table->Open();
  table->AppendRecord({"old"});
  TField& name = table->FieldByName("Name");
  table->Edit();
  name.SetAsString("new");
  {
    // TTempState switches the state for its scope only. Leaving the block restores Edit, so the
    // read after it sees "new" again.
    TProbe::TTempState oldValues(*table, TDataSetState::OldValue);
    EXPECT_EQ(name.AsString(), "old");
    EXPECT_THROW(name.SetAsString("x"), EDatabaseError);
  }
  EXPECT_EQ(name.AsString(), "new");
}

} // namespace
} // namespace vx::test
