// The order of events and notifications around every operation of a record set.
#include "Fixture.h"

#include <functional>
#include <gtest/gtest.h>

namespace vx::test {
namespace {

using Strings = std::vector<std::string>;

// The before step runs before the log is cleared, so its events are not compared.
struct SequenceCase {
  const char* name;
  std::function<void(TVars&)> before; // not logged
  std::function<void(TVars&)> action;
  Strings expected;
};

// The start-of-edit sequence is shared by the edit case and by the cancel and next cases through
// CancelsEdit.
const Strings EditStarts = {"link:CheckBrowseMode", "BeforeEdit",        "link:UpdateState",
                            "link:EditingChanged",  "link:RecordChange", "AfterEdit"};
// An insertion scrolls because the new record becomes the active one. Insert and Append give the
// same sequence.
const Strings InsertStarts = {"link:CheckBrowseMode", "BeforeInsert",        "BeforeScroll",
                              "link:UpdateState",     "link:EditingChanged", "OnNewRecord",
                              "link:DataSetChange",   "AfterInsert",         "AfterScroll"};
// Post starts with UpdateRecord, so links push their pending edits before BeforePost runs.
const Strings Posts = {"link:UpdateRecord", "link:CheckBrowseMode", "BeforePost",
                       "link:UpdateState",  "link:EditingChanged",  "link:DataSetChange",
                       "AfterPost"};
const Strings CancelsEdit = {"link:CheckBrowseMode", "BeforeCancel",       "link:UpdateState",
                             "link:EditingChanged",  "link:DataSetChange", "AfterCancel"};
// The scroll part of a one-record Next. Join puts it after whatever the Next posted or cancelled.
const Strings ScrollsOne = {"BeforeScroll", "link:DataSetScroll -1", "AfterScroll"};

// Joins the parts in the order given.
Strings Join(std::initializer_list<Strings> parts) {
  Strings all;
  for (const Strings& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Leaves the record unmodified, so a later Next cancels the edit.
void Edit(TVars& v) {
  v.table->Edit();
}
// Modifies the record, so a later Next posts it.
void EditName(TVars& v) {
  v.table->Edit();
  v.name->SetAsString("Z");
}

// Every case runs on its own three-record set.
TEST(EventSequence, AroundEveryOperation) {
  const SequenceCase cases[] = {
      {"open",
       [](TVars& v) { v.table->Close(); },
       [](TVars& v) { v.table->Open(); },
       {"BeforeOpen", "link:UpdateState", "link:ActiveChanged", "AfterOpen"}},
      {"close",
       nullptr,
       [](TVars& v) { v.table->Close(); },
       {"BeforeClose", "link:UpdateState", "link:ActiveChanged", "AfterClose"}},
      {"edit", nullptr, Edit, EditStarts},
      {"set a field while editing",
       Edit,
       [](TVars& v) { v.name->SetAsString("Z"); },
       {"link:FieldChange Name"}},
      {"post", EditName, [](TVars& v) { v.table->Post(); }, Posts},
      {"cancel an edit", EditName, [](TVars& v) { v.table->Cancel(); }, CancelsEdit},
      {"insert", nullptr, [](TVars& v) { v.table->Insert(); }, InsertStarts},
      {"append", nullptr, [](TVars& v) { v.table->Append(); }, InsertStarts},
      {"cancel an insertion",
       [](TVars& v) { v.table->Insert(); },
       [](TVars& v) { v.table->Cancel(); },
       {"link:CheckBrowseMode", "BeforeCancel", "BeforeScroll", "link:UpdateState",
        "link:EditingChanged", "link:DataSetChange", "AfterCancel", "AfterScroll"}},
      {"delete",
       nullptr,
       [](TVars& v) { v.table->Delete(); },
       {"link:CheckBrowseMode", "BeforeDelete", "BeforeScroll", "link:DataSetChange", "AfterDelete",
        "AfterScroll"}},
      {"next", nullptr, [](TVars& v) { v.table->Next(); },
       Join({{"link:CheckBrowseMode"}, ScrollsOne})},
      {"next off a modified record posts it", EditName, [](TVars& v) { v.table->Next(); },
       Join({{"link:CheckBrowseMode", "link:UpdateRecord"}, Posts, ScrollsOne})},
      {"next off an unmodified edit cancels it", Edit, [](TVars& v) { v.table->Next(); },
       Join({{"link:CheckBrowseMode", "link:UpdateRecord"}, CancelsEdit, ScrollsOne})},
      {"first",
       nullptr,
       [](TVars& v) { v.table->First(); },
       {"link:CheckBrowseMode", "BeforeScroll", "link:DataSetChange", "AfterScroll"}},
      {"refresh",
       nullptr,
       [](TVars& v) { v.table->Refresh(); },
       {"BeforeRefresh", "link:CheckBrowseMode", "link:DataSetChange", "AfterRefresh"}},
      {"disabled controls hear only state changes, then one data-set change",
       [](TVars& v) { v.table->DisableControls(); },
       [](TVars& v) {
         // While controls are disabled, links hear no scroll and get only DisabledStateChange for
         // each state change. EnableControls then sends a single DataSetChange.
         v.table->Next();
         v.table->Edit();
         v.table->Cancel();
         v.table->EnableControls();
       },
       {"BeforeScroll", "AfterScroll", "BeforeEdit", "link:DisabledStateChange", "AfterEdit",
        "BeforeCancel", "link:DisabledStateChange", "AfterCancel", "link:DataSetChange"}},
      {"closing while disabled deactivates the link at once",
       [](TVars& v) { v.table->DisableControls(); },
       [](TVars& v) {
         // Closing while disabled sends ActiveChanged at once, while UpdateState waits until
         // EnableControls.
         v.table->Close();
         v.table->EnableControls();
       },
       {"BeforeClose", "link:DisabledStateChange", "link:ActiveChanged", "AfterClose",
        "link:UpdateState"}},
      {"a layout change while disabled is sent on enabling",
       [](TVars& v) { v.table->DisableControls(); },
       [](TVars& v) {
         // The layout change from the new display label is held back and sent only on enabling.
         v.output->SetDisplayLabel("Result");
         v.table->EnableControls();
       },
       {"link:LayoutChange"}},
  };
  // Watch starts after OpenWith, so opening the set is never logged. Take after the before step
  // clears that step's events.
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    TVars v;
    v.OpenWith(3);
    v.log.Watch(*v.table);
    if (c.before) c.before(v);
    v.log.Take();
    c.action(v);
    EXPECT_EQ(v.log.Take(), c.expected);
  }
}

// The fixture's own "link" was attached before the others. Within the group without the
// single-field flag, the order is reverse attachment: other, grid, link. The single-field control
// comes after that group. The data source's own events follow all links for each notice, and "-"
// marks a record change with no field.
TEST(EventSequence, DataSourceDeliversToLinksInTwoGroupsThenCallsItsEvents) {
  TVars v;
  v.OpenWith(3);
  TRecordingLink grid(v.log, "grid");
  TRecordingLink control(v.log, "control");
  TRecordingLink other(v.log, "other");
  control.SetSingleField(true);
  grid.SetDataSource(v.source);
  control.SetDataSource(v.source);
  other.SetDataSource(v.source);
  v.log.Watch(*v.source);
  v.log.Take();

  v.table->Edit();
  v.value->SetAsFloat(5);
  // Links without the single-field flag first, each group from the last attached.
  EXPECT_EQ(
      v.log.Take(),
      (Strings{"other:CheckBrowseMode",     "grid:CheckBrowseMode",   "link:CheckBrowseMode",
               "control:CheckBrowseMode",   "other:UpdateState",      "other:EditingChanged",
               "grid:UpdateState",          "grid:EditingChanged",    "link:UpdateState",
               "link:EditingChanged",       "control:UpdateState",    "control:EditingChanged",
               "ds:OnStateChange",          "other:RecordChange",     "grid:RecordChange",
               "link:RecordChange",         "control:RecordChange",   "ds:OnDataChange -",
               "other:FieldChange Value",   "grid:FieldChange Value", "link:FieldChange Value",
               "control:FieldChange Value", "ds:OnDataChange Value"}));
}

// Posting an empty required Name fails. The last link attached is asked first and takes the focus,
// and the links asked after it get no field. The state stays Insert.
TEST(EventSequence, RequiredFieldAtPostFocusesTheFirstControlThatTakesIt) {
  TVars v;
  v.OpenWith(1);
  TRecordingLink first(v.log, "first");
  TRecordingLink second(v.log, "second");
  first.TakesFocus = second.TakesFocus = true;
  first.SetDataSource(v.source);
  second.SetDataSource(v.source);
  v.table->Append();
  v.log.Take();
  EXPECT_THROW(v.table->Post(), EDatabaseError);
  const Strings log = v.log.Take();
  // The last attached link hears it first; once it takes the focus the others get no field.
  const Strings focus(log.end() - 4, log.end());
  EXPECT_EQ(focus, (Strings{"second:FocusControl Name", "second:takes focus", "first:FocusControl",
                            "link:FocusControl"}));
  EXPECT_EQ(v.table->State(), TDataSetState::Insert);
}

// The log holds one state notice pair from disabling and one from enabling, because Watch starts
// before SetEnabled(false).
TEST(EventSequence, DataSourceStateFollowsTheRecordSetUnlessDisabled) {
  TVars v;
  v.OpenWith(1);
  v.log.Watch(*v.source);
  v.source->SetEnabled(false);
  EXPECT_EQ(v.source->State(), TDataSetState::Inactive);
  EXPECT_FALSE(v.link->Active());
  v.source->SetEnabled(true);
  EXPECT_EQ(v.log.Take(), (Strings{"link:UpdateState", "link:ActiveChanged", "ds:OnStateChange",
                                   "link:UpdateState", "link:ActiveChanged", "ds:OnStateChange",
                                   "ds:OnDataChange -"}));
  // A link's Edit puts the record set into Edit only with AutoEdit.
  v.source->SetAutoEdit(false);
  // Without AutoEdit, a link's Edit returns false and leaves the state alone.
  EXPECT_FALSE(v.link->Edit());
  v.source->SetAutoEdit(true);
  EXPECT_TRUE(v.link->Edit());
  EXPECT_EQ(v.table->State(), TDataSetState::Edit);
}

} // namespace
} // namespace vx::test
