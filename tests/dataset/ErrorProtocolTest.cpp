// The error protocol of the edit, post and delete steps: the error events and their
// answers daFail, daAbort and daRetry.
#include "Fixture.h"

#include <gtest/gtest.h>

namespace vx::test {
namespace {

using THook = TMemoryDataSet::THook;

// One case: the step to fail and the answer the error handler gives.
struct ProtocolCase {
  const char* name;
  THook hook;
  TDataAction action;
};

// Three steps times three answers gives nine cases. Each builds its own TVars, so no state carries
// over from one case to the next.
TEST(ErrorProtocol, EachStepWithEachAnswer) {
  const ProtocolCase cases[] = {
      {"edit fails", THook::Edit, daFail},        {"edit aborts", THook::Edit, daAbort},
      {"edit retries", THook::Edit, daRetry},     {"post fails", THook::Post, daFail},
      {"post aborts", THook::Post, daAbort},      {"post retries", THook::Post, daRetry},
      {"delete fails", THook::Delete, daFail},    {"delete aborts", THook::Delete, daAbort},
      {"delete retries", THook::Delete, daRetry},
  };
  for (const ProtocolCase& c : cases) {
    SCOPED_TRACE(c.name);
    TVars v;
    v.OpenWith(2);
    int calls = 0;
    std::string seen;
    // The handler first checks that daFail is the default answer it receives, then replaces it
    // with the case's answer.
    TDataSet::TDataSetErrorEvent handler = [&](TDataSet& dataSet, EDatabaseError& error,
                                               TDataAction& action) {
      ++calls;
      seen = error.what();
      EXPECT_EQ(&dataSet, v.table);
      EXPECT_EQ(action, daFail);
      action = c.action;
    };
    // All three handlers are cleared, so only the one for the step under test can run. The check
    // that calls equals 1 relies on this.
    v.table->OnEditError = v.table->OnPostError = v.table->OnDeleteError = nullptr;
    (c.hook == THook::Edit   ? v.table->OnEditError
     : c.hook == THook::Post ? v.table->OnPostError
                             : v.table->OnDeleteError) = handler;
    // The step is about to run in this state, with these values.
    if (c.hook == THook::Post) {
      // Post needs a pending edit to work on.
      v.table->Edit();
      v.name->SetAsString("pending");
    }
    // The state is captured after the setup above, so a failed step is compared against the state
    // the step began in.
    const TDataSetState before = v.table->State();
    // The hook fails one call with this message. As the next test shows, a following call
    // succeeds, which is why daRetry ends without an error.
    v.table->FailHook(c.hook, 1, "engine says no");

    auto run = [&] {
      if (c.hook == THook::Edit)
        v.table->Edit();
      else if (c.hook == THook::Post)
        v.table->Post();
      else
        v.table->Delete();
    };
    // daFail passes the original error to the caller, daAbort turns it into EAbort, and daRetry
    // runs the step again.
    switch (c.action) {
    case daFail:
      try {
        run();
        ADD_FAILURE() << "no error";
      } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "engine says no");
      }
      break;
    case daAbort:
      EXPECT_THROW(run(), EAbort);
      break;
    case daRetry:
      EXPECT_NO_THROW(run());
      break;
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, "engine says no");
    // After a retry, Edit ends in Edit, while Post and Delete end in Browse. Delete removes one of
    // the two records.
    if (c.action == daRetry) {
      const TDataSetState after =
          c.hook == THook::Edit ? TDataSetState::Edit : TDataSetState::Browse;
      EXPECT_EQ(v.table->State(), after);
      if (c.hook == THook::Post) {
        EXPECT_EQ(v.Current(), "pending");
      }
      if (c.hook == THook::Delete) {
        EXPECT_EQ(v.table->GetRecordCount(), 1);
      }
    } else {
      // A failed step leaves the state it had; a failed post keeps the pending values.
      EXPECT_EQ(v.table->State(), before);
      if (c.hook == THook::Post) {
        EXPECT_EQ(v.Current(), "pending");
      }
      EXPECT_EQ(v.table->GetRecordCount(), 2);
    }
  }
}

// With no handler set, the error reaches the caller and the record stays. The hook failed only
// once, so the second Delete succeeds.
TEST(ErrorProtocol, WithoutAHandlerTheErrorGoesToTheCaller) {
  TVars v;
  v.OpenWith(1);
  v.table->FailHook(THook::Delete, 1, "locked");
  EXPECT_THROW(v.table->Delete(), EDatabaseError);
  EXPECT_EQ(v.table->GetRecordCount(), 1);
  v.table->Delete();
  EXPECT_TRUE(v.table->IsEmpty());
}

// A read failure during Next still sends the scroll events, with a zero distance, and the cursor
// stays on A. The next Next reaches B.
TEST(ErrorProtocol, FailuresWhileReadingStillNotifyAndScroll) {
  TVars v;
  v.OpenWith(3);
  v.log.Watch(*v.table);
  v.log.Take();
  v.table->FailHook(THook::GetRecord, 1, "read error");
  EXPECT_THROW(v.table->Next(), EDatabaseError);
  EXPECT_EQ(v.log.Take(), (std::vector<std::string>{"link:CheckBrowseMode", "BeforeScroll",
                                                    "link:DataSetScroll 0", "AfterScroll"}));
  EXPECT_EQ(v.Current(), "A");
  v.table->Next();
  EXPECT_EQ(v.Current(), "B");
}

// A failed open logs only BeforeOpen. A failed buffer allocation leaves the fields unbound
// (FieldNo 0) until a later Open succeeds.
TEST(ErrorProtocol, AFailedOpenLeavesTheRecordSetClosed) {
  TVars v;
  v.log.Watch(*v.table);
  v.table->FailHook(THook::Open);
  EXPECT_THROW(v.table->Open(), EDatabaseError);
  EXPECT_FALSE(v.table->Active());
  EXPECT_EQ(v.log.Take(), (std::vector<std::string>{"BeforeOpen"}));
  v.table->FailHook(THook::AllocBuffer);
  EXPECT_THROW(v.table->Open(), EDatabaseError);
  EXPECT_EQ(v.name->FieldNo(), 0);
  v.table->Open();
  EXPECT_TRUE(v.table->Active());
  EXPECT_EQ(v.name->FieldNo(), 1);
}

} // namespace
} // namespace vx::test
