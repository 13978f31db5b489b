/*
 * Checks how engine error codes become exceptions: RaiseEngineError fills a context from a
 * TEngineErrorInfo, looks up the code's template and throws an EVXDBEngineError whose message is
 * "VXDB Engine Error # ", the code, a space and the filled text. The tests cover placeholder
 * filling, the contents of the error table, each exception owning its own items, the mapping of OS
 * failures to engine codes, and the one-time hand-over of pending OS and second codes to the next
 * raised error. They also check that long names and texts are cut.
 */
#include "storage/EngineError.h"

#include "storage/ErrorTable.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <stdexcept>

namespace vx {
namespace {

// Returns the exception RaiseEngineError throws so a test can inspect it. If nothing is thrown, it
// records a failure and returns an error built from an empty context, so the caller still has a
// value to compare.
EVXDBEngineError Raised(uint16_t code, const TEngineErrorInfo& info = {}) {
  try {
    RaiseEngineError(code, info);
  } catch (const EVXDBEngineError& e) {
    return e;
  }
  ADD_FAILURE() << "nothing raised";
  return EVXDBEngineError(TErrorContext{});
}

// Items that a template does not name, such as the table name for the out-of-memory code, are
// ignored. Codes without a template of their own, such as 4242 and the callback code, read "An
// unknown error occurred".
TEST(EngineError, MessagesFillPlaceholdersFromTheItemsTheirWordsName) {
  struct Case {
    uint16_t code;
    TEngineErrorInfo info;
    const char* message;
  } cases[] = {
      {VXDB_BOF, {.TableName = "Vars"}, "Beginning of table 'Vars' unexpectedly encountered"},
      {VXDB_RECNOTFOUND, {.TableName = "Vars"}, "Record not found in the table 'Vars'"},
      {VXDB_KEYVIOL,
       {.TableName = "Vars", .IndexName = "ByName"},
       "Duplicate key found in the index 'ByName' of the table 'Vars'"},
      {VXDB_INVALIDFILTER,
       {.TableName = "Vars", .Message = "Expected ')'", .Line = 2, .Column = 17},
       "Filter error for the table 'Vars' - Expected ')' at line 2, column 17"},
      {VXDB_INVALIDIDXDESC,
       {.TableName = "T", .FieldName = "7", .IndexName = "I"},
       "Invalid field number '7' specified in the index 'I' for the table 'T'"},
      {VXDB_REMOTENOTAUTH,
       {.ServerName = "srv", .UserName = "ann", .DatabaseName = "db"},
       "The user 'ann' is not authorized to perform this operation with the database 'db' on "
       "the database server at 'srv'"},
      {VXDB_REMOTEUNKNOWN,
       {.ServerName = "srv", .Message = "boom"},
       "An unknown error ('boom') occurred with the connection to the database server at "
       "'srv', please check the server log"},
      {11303,
       {.ServerName = "s", .UserName = "u", .DatabaseName = "d"},
       "The procedure user 'u' does not exist for the database 'd' on the database server at "
       "'s'"},
      {VXDB_SQLPARSE,
       {.Message = "Unexpected end", .Line = 1, .Column = 4},
       "SQL parsing error - Unexpected end at line 1, column 4"},
      {VXDB_OSENOMEM,
       {.TableName = "Vars"},
       "There is insufficient operating system memory available for the current operation"},
      {VXDB_REMOTECALLBACK, {.ServerName = "srv"}, "An unknown error occurred"},
      {4242, {.TableName = "Vars"}, "An unknown error occurred"},
  };
  for (const Case& c : cases) {
    EVXDBEngineError e = Raised(c.code, c.info);
    // The message is the fixed prefix, the decimal code, one space and then the filled template.
    EXPECT_EQ(e.Message(), "VXDB Engine Error # " + std::to_string(c.code) + " " + c.message);
    EXPECT_EQ(e.ErrorCode(), c.code);
    EXPECT_EQ(EngineErrors().MessageOf(c.code), c.message); // from the context just filled
  }
}

TEST(EngineError, EveryTemplateNamesItsItemsAndEveryCodeItsName) {
  // Every item is set to "x", so any placeholder left unfilled would still show its '%' marker in
  // the text.
  TErrorContext full;
  for (std::string* name :
       {&full.ServerName, &full.UserName, &full.DatabaseName, &full.TableName, &full.FieldName,
        &full.IndexName, &full.Message, &full.ProcedureName, &full.EventName})
    *name = "x";
  for (const TErrorTableEntry& entry : ErrorTable()) {
    std::string text = ErrorText(entry.Code, full);
    EXPECT_EQ(text.find('%'), std::string::npos) << entry.Code << ": " << text;
    // An entry may carry an empty symbolic name, but any non-empty one starts with VXDB_.
    if (*entry.SymbolicName != '\0') {
      EXPECT_TRUE(std::string(entry.SymbolicName).starts_with("VXDB_"));
    }
  }
  EXPECT_EQ(ErrorTable().size(), 111u);
  EXPECT_EQ(ErrorSymbolicName(VXDB_KEYVIOL), "VXDB_KEYVIOL");
  EXPECT_EQ(ErrorSymbolicName(11300), "");
  EXPECT_EQ(ErrorSymbolicName(4242), "");
}

TEST(EngineError, CarriesEveryItemAndNothingOfAnEarlierError) {
  EVXDBEngineError first = Raised(VXDB_INVALIDFILTER, {.ServerName = "s",
                                                       .UserName = "u",
                                                       .DatabaseName = "d",
                                                       .TableName = "t",
                                                       .FieldName = "f",
                                                       .IndexName = "i",
                                                       .Message = "m",
                                                       .ProcedureName = "p",
                                                       .EventName = "e",
                                                       .Line = 3,
                                                       .Column = 4});
  // This error is raised right after the first one. Its message shows an empty table name, so no
  // item leaks from the earlier context.
  EVXDBEngineError second = Raised(VXDB_KEYVIOL, {.IndexName = "ByName"});
  EXPECT_EQ(second.Message(),
            "VXDB Engine Error # 9729 Duplicate key found in the index 'ByName' of the table ''");
  EXPECT_EQ(second.ErrorTableName(), "");
  EXPECT_EQ(second.ErrorMessage(), "");
  EXPECT_EQ(second.ErrorLine(), 0);
  // The first exception kept its own copy.
  EXPECT_EQ(first.ErrorServerName(), "s");
  EXPECT_EQ(first.ErrorUserName(), "u");
  EXPECT_EQ(first.ErrorDatabaseName(), "d");
  EXPECT_EQ(first.ErrorTableName(), "t");
  EXPECT_EQ(first.ErrorFieldName(), "f");
  EXPECT_EQ(first.ErrorIndexName(), "i");
  EXPECT_EQ(first.ErrorMessage(), "m");
  EXPECT_EQ(first.ErrorProcedureName(), "p");
  EXPECT_EQ(first.ErrorEventName(), "e");
  EXPECT_EQ(first.ErrorLine(), 3);
  EXPECT_EQ(first.ErrorColumn(), 4);
  // No OS code or second code was pending when the first error was raised, so both read 0.
  EXPECT_EQ(first.OSErrorCode(), 0u);
  EXPECT_EQ(first.SecondErrorCode(), 0u);
}

TEST(EngineError, IsADatabaseErrorAndOthersCountAsUnknownOsErrors) {
  try {
    // Even when caught as the EDatabaseError base, ErrorCodeOf still recovers the engine code.
    RaiseEngineError(VXDB_EOF, {.TableName = "Vars"});
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(ErrorCodeOf(e), VXDB_EOF);
  }
  EXPECT_EQ(ErrorCodeOf(std::runtime_error("other")), VXDB_OSUNKNOWN);
  // A plain EDatabaseError that is not an engine error counts as an unknown OS error, just like a
  // std::runtime_error.
  EXPECT_EQ(ErrorCodeOf(EDatabaseError("record set")), VXDB_OSUNKNOWN);
}

TEST(EngineError, OsFailuresMapToEngineCodesAndTravelWithTheNextError) {
  struct Case {
    TOsError os;
    uint16_t code;
  } cases[] = {
      {{2}, VXDB_OSENOENT},         {{3}, VXDB_OSENOENT},
      {{4}, VXDB_OSEMFILE},         {{5}, VXDB_OSEACCES},
      {{32}, VXDB_OSEACCES},        {{65}, VXDB_OSEACCES},
      {{183}, VXDB_OSEACCES},       {{6}, VXDB_OSEBADF},
      {{8}, VXDB_OSENOMEM},         {{14}, VXDB_OSENOMEM},
      {{15}, VXDB_OSENODEV},        {{17}, VXDB_OSENOTSAM},
      {{158}, VXDB_OSUNKNOWN},      {{EIO, false}, VXDB_OSUNKNOWN},
      {{2, false}, VXDB_OSUNKNOWN},
  };
  // With the flag false, a number is not looked up in the OS table. So 2, which maps to
  // VXDB_OSENOENT by default, gives VXDB_OSUNKNOWN.
  for (const Case& c : cases)
    EXPECT_EQ(EngineCodeOfOsError(c.os), c.code) << c.os.Code;

  SetLastOsError({ERROR_SHARING_VIOLATION});
  // NoteOSFailure turns the last OS error into an engine code, here access denied (11013). The
  // raised error also carries the raw OS code 32.
  EVXDBEngineError denied = Raised(NoteOSFailure(), {.TableName = "/data/Vars.dat"});
  EXPECT_EQ(denied.Message(),
            "VXDB Engine Error # 11013 Access denied to table or backup file '/data/Vars.dat'");
  EXPECT_EQ(denied.OSErrorCode(), 32u);
  EXPECT_EQ(Raised(VXDB_EOF).OSErrorCode(), 0u); // taken over once, then reset

  SetLastOsError(OsErrorFromErrno(EIO)); // no Windows counterpart: errno is shown
  // An errno-based failure maps to no specific engine code, so it raises 11047 and the message
  // shows the errno number itself.
  EXPECT_EQ(Raised(NoteOSFailure(), {.TableName = "Vars"}).Message(),
            "VXDB Engine Error # 11047 An unknown operating system error 5 occurred with the "
            "table or backup file 'Vars'");

  // Like the OS code above, a pending second code rides on the next raised error only and is
  // cleared afterwards.
  EngineErrors().SetPendingSecondCode(77);
  EXPECT_EQ(Raised(VXDB_EOF).SecondErrorCode(), 77u);
  EXPECT_EQ(Raised(VXDB_EOF).SecondErrorCode(), 0u);
}

// Names are cut to 255 bytes before filling and the filled text to 254. So a 300-character table
// name shows as 255 'n's, and the message ends mid-name without its closing quote.
TEST(EngineError, NamesAreCutTo255AndTheTextTo254Characters) {
  std::string longName(300, 'n');
  EVXDBEngineError e = Raised(VXDB_RECNOTFOUND, {.TableName = longName});
  EXPECT_EQ(e.ErrorTableName(), std::string(255, 'n'));
  std::string text =
      ("Record not found in the table '" + std::string(255, 'n') + "'").substr(0, 254);
  EXPECT_EQ(e.Message(), "VXDB Engine Error # 8710 " + text);

  // A cut never splits a character: 'Ж' is two bytes in UTF-8.
  std::string cyrillic;
  for (int i = 0; i < 200; ++i)
    cyrillic += "Ж";
  // 200 two-byte letters make 400 bytes. A 255-byte cut would land inside the 128th letter, so it
  // backs off to 254 bytes, which is 127 whole letters.
  EXPECT_EQ(Raised(VXDB_RECNOTFOUND, {.TableName = cyrillic}).ErrorTableName().size(), 254u);
}

} // namespace
} // namespace vx
