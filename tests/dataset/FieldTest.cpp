// Field values: conversions of every field class, the float and string rules, validation
// and the text events.
#include "dataset/Field.h"

#include "Fixture.h"
#include "platform/FormatSettings.h"

#include <gtest/gtest.h>

namespace vx::test {
namespace {

// The thousand separator is always the other mark from the decimal separator, so the two never
// clash. The currency values are set explicitly so that "$2.50" and "$1.234,57" do not depend on
// the machine's settings.
TFormatSettings Settings(char decimalSeparator) {
  TFormatSettings settings;
  settings.DecimalSeparator = decimalSeparator;
  settings.ThousandSeparator = decimalSeparator == ',' ? '.' : ',';
  settings.CurrencyString = "$";
  settings.CurrencyFormat = 0;
  settings.NegCurrFormat = 1;
  settings.CurrencyDecimals = 2;
  return settings;
}

// Returns the database error's message, or "(no error)", so that an EXPECT_EQ failure shows the
// text. Other exception types pass through.
std::string Error(const std::function<void()>& action) {
  try {
    action();
  } catch (const EDatabaseError& e) {
    return e.what();
  }
  return "(no error)";
}

// One column: its definition, the text written into it and the AsString and DisplayText expected
// back.
struct ConversionCase {
  const char* field;
  TFieldType type;
  int size;
  const char* text;
  const char* asString;
  const char* displayText;
};

// Sample traces: size 10 cuts "hello world!" to "hello worl". The wide string is cut to 10
// characters, not bytes. BCD with size 2 rounds 12.345 to 12.35. Four bytes keep "abcd". "f" reads
// as False. Blob types display a placeholder in place of their content.
TEST(Fields, EveryColumnTypeReadsAndWritesItsText) {
  // The scope puts the previous settings back when the test ends.
  TFormatSettingsScope scope(Settings('.'));
  const ConversionCase cases[] = {
      {"Str", ftString, 10, "hello world!", "hello worl", "hello worl"},
      {"Fixed", ftFixedChar, 5, "ab ", "ab ", "ab "},
      {"Wide", ftWideString, 10, "Привет мир!", "Привет мир", "Привет мир"},
      {"Guid", ftGuid, 38, "{01234567-89AB-CDEF-0123-456789ABCDEF}",
       "{01234567-89AB-CDEF-0123-456789ABCDEF}", "{01234567-89AB-CDEF-0123-456789ABCDEF}"},
      {"Small", ftSmallint, 0, "-123", "-123", "-123"},
      {"Int", ftInteger, 0, "2147483647", "2147483647", "2147483647"},
      {"Word", ftWord, 0, "65535", "65535", "65535"},
      {"Auto", ftAutoInc, 0, "7", "7", "7"},
      {"Large", ftLargeint, 0, "9007199254740993", "9007199254740993", "9007199254740993"},
      {"Bool", ftBoolean, 0, "f", "False", "False"},
      {"Float", ftFloat, 0, "1.5", "1.5", "1.5"},
      {"Money", ftCurrency, 0, "2.5", "2.5", "$2.50"},
      {"Dec", ftBCD, 2, "12.345", "12.35", "12.35"},
      {"Day", ftDate, 0, "2024-02-29", "2024-02-29", "2024-02-29"},
      {"Clock", ftTime, 0, "13:45:10", "13:45:10", "13:45:10"},
      {"Stamp", ftDateTime, 0, "2024-02-29 13:45:10", "2024-02-29 13:45:10", "2024-02-29 13:45:10"},
      {"Raw", ftBytes, 4, "abcdef", "abcd", "abcd"},
      {"VarRaw", ftVarBytes, 6, "xy", "xy", "xy"},
      {"Blob", ftBlob, 0, "bytes", "bytes", "(BLOB)"},
      {"Memo", ftMemo, 0, "text", "text", "(MEMO)"},
      {"Pic", ftGraphic, 0, "", "", "(Graphic)"},
  };
  // The definitions are added before Open so that Open creates one field per case, which the
  // ASSERT confirms.
  TComponent module(nullptr);
  auto* table = TComponent::Create<TMemoryDataSet>(module);
  for (const ConversionCase& c : cases)
    table->AddFieldDef(c.field, c.type, c.size);
  table->Open();
  ASSERT_EQ(table->FieldCount(), static_cast<int>(std::size(cases)));
  table->Append();
  // All values go into one appended record, which is posted and read again from First, so the
  // checks see stored values.
  for (const ConversionCase& c : cases)
    table->FieldByName(c.field).SetAsString(c.text);
  table->Post();
  table->First();
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.field);
    const TField& field = table->FieldByName(c.field);
    EXPECT_EQ(field.DataType(), c.type);
    EXPECT_EQ(field.AsString(), c.asString);
    EXPECT_EQ(field.DisplayText(), c.displayText);
  }
  EXPECT_EQ(table->FieldByName("Int").AsFloat(), 2147483647.0);
  // 1.5 reads as integer 2, so the conversion rounds and does not truncate.
  EXPECT_EQ(table->FieldByName("Float").AsInteger(), 2);
  EXPECT_FALSE(table->FieldByName("Bool").AsBoolean());
  EXPECT_EQ(table->FieldByName("Dec").AsFloat(), 12.35);
  // The date reads back as the day number 45351.
  EXPECT_EQ(table->FieldByName("Day").AsDateTime(), 45351.0);
  // 9007199254740993 is 2^53+1, which no double holds exactly, so equality proves the value never
  // passed through a float.
  EXPECT_EQ(table->FieldByName("Large").AsVariant(), TVariant(int64_t{9007199254740993}));
  EXPECT_EQ(table->FieldByName("Memo").AsVariant(), TVariant("text"));
  // The empty text written to the graphic field leaves it null.
  EXPECT_TRUE(table->FieldByName("Pic").IsNull());
  EXPECT_TRUE(table->FieldByName("Pic").AsVariant().IsNull());

  // Conversions a class does not offer.
  const std::pair<const char*, std::function<void(TField&)>> refused[] = {
      {"Cannot access field 'Bool' as type Float", [](TField& f) { f.AsFloat(); }},
      {"Cannot access field 'Int' as type Boolean", [](TField& f) { f.AsBoolean(); }},
      {"Cannot access field 'Float' as type DateTime", [](TField& f) { f.SetAsDateTime(1); }},
      {"Cannot access field 'Raw' as type Integer", [](TField& f) { f.AsInteger(); }},
  };
  // The owners array is parallel to refused: entry i is the field that conversion i is tried on.
  const char* owners[] = {"Bool", "Int", "Float", "Raw"};
  // Edit is needed because one of the refused conversions is a write.
  table->Edit();
  for (size_t i = 0; i < std::size(refused); ++i)
    EXPECT_EQ(Error([&] { refused[i].second(table->FieldByName(owners[i])); }), refused[i].first);
}

TEST(Fields, FloatTextUsesTheLocaleDecimalSeparator) {
  TFormatSettingsScope scope(Settings(','));
  TVars v;
  v.OpenWith(1);
  v.table->Edit();
  v.value->SetAsString("1,5");
  EXPECT_EQ(v.value->AsFloat(), 1.5);
  EXPECT_EQ(v.value->AsString(), "1,5");
  // With ',' as the decimal separator, a '.' is rejected.
  EXPECT_EQ(Error([&] { v.value->SetAsString("1.5"); }),
            "'1.5' is not a valid floating point value for field 'Value'");
  EXPECT_TRUE(v.value->IsValidChar(U','));
  EXPECT_FALSE(v.value->IsValidChar(U'.'));
  EXPECT_TRUE(v.value->IsValidChar(U'e') && v.value->IsValidChar(U'-'));
  EXPECT_FALSE(v.value->IsValidChar(U'x'));

  v.value->SetDisplayFormat("0.000");
  EXPECT_EQ(v.value->DisplayText(), "1,500");
  EXPECT_EQ(v.value->Text(), "1,500"); // no EditFormat: the display format
  // The EditFormat "0.#" drops the trailing zeros for Text.
  v.value->SetEditFormat("0.#");
  EXPECT_EQ(v.value->Text(), "1,5");
  v.value->SetDisplayFormat("");
  v.value->SetEditFormat("");
  v.value->SetAsFloat(1234.5678);
  // Precision 5 keeps five significant digits, so 1234.5678 displays as "1234,6".
  v.value->SetPrecision(5);
  EXPECT_EQ(v.value->DisplayText(), "1234,6");
  // Currency display uses the symbol, the '.' thousand separator and two decimals. Text gets the
  // two decimals without the symbol or the grouping.
  v.value->SetCurrency(true);
  EXPECT_EQ(v.value->DisplayText(), "$1.234,57");
  EXPECT_EQ(v.value->Text(), "1234,57");

  // Empty text makes the field null, and a null float reads as 0.
  v.value->SetText("");
  EXPECT_TRUE(v.value->IsNull());
  EXPECT_EQ(v.value->AsFloat(), 0);
  EXPECT_EQ(v.value->Text(), "");

  // String fields convert numbers the same way.
  v.name->SetAsFloat(0.25);
  EXPECT_EQ(v.name->AsString(), "0,25");
  EXPECT_EQ(v.name->AsFloat(), 0.25);

  // The range message prints the bounds with the locale's decimal mark, as "10,5".
  v.value->SetMinValue(-1);
  v.value->SetMaxValue(10.5);
  EXPECT_EQ(Error([&] { v.value->SetAsFloat(11); }),
            "11 is not a valid value for field 'Value'. The allowed range is -1 to 10,5");
  EXPECT_EQ(Error([&] { v.value->SetAsVariant("abc"); }), "Invalid value for field 'Value'");
}

TEST(Fields, StringFieldKeepsSizeCharacters) {
  TVars v;
  v.OpenWith(1);
  v.table->Edit();
  // Size 30 cuts 40 x's down to 30.
  v.name->SetAsString(std::string(40, 'x'));
  EXPECT_EQ(v.name->AsString(), std::string(30, 'x'));
  const std::string cyrillic = "Наименование переменной и ещё немного текста";
  // Thirty characters, the last a blank, which goes as the engine stores text.
  v.name->SetAsString(cyrillic);
  EXPECT_EQ(v.name->AsString(), cyrillic.substr(0, cyrillic.find(" немного")));
  // Posting drops the trailing blank.
  v.table->Post();
  EXPECT_EQ(v.name->AsString(), "Наименование переменной и ещё");
  // Nothing left after the blanks is null.
  v.table->Edit();
  // Blanks alone leave nothing after trimming, so the field becomes null.
  v.name->SetAsString("   ");
  EXPECT_TRUE(v.name->IsNull());
}

// Translate is called with toStored true on write and false on read. B has Transliterate off and
// keeps its case, while the memo passes through the hook too.
TEST(Fields, StringsPassTheTranslationHookUnlessTransliterateIsOff) {
  // Stores text in capitals and reads it back in small letters.
  struct TShouting : TMemoryDataSet {
    using TMemoryDataSet::TMemoryDataSet;
    void Translate(std::string& value, bool toStored, const TField&) const override {
      for (char& c : value)
        c = static_cast<char>(toStored ? std::toupper(c) : std::tolower(c));
    }
  };
  TComponent module(nullptr);
  auto* table = TComponent::Create<TShouting>(module);
  table->AddFieldDef("A", ftString, 10);
  table->AddFieldDef("B", ftString, 10);
  table->AddFieldDef("M", ftMemo);
  table->Open();
  auto& b = static_cast<TStringField&>(table->FieldByName("B"));
  b.SetTransliterate(false);
  table->AppendRecord({"MiXeD", "MiXeD", "MeMo"});
  EXPECT_EQ(table->FieldByName("A").AsString(), "mixed");
  EXPECT_EQ(b.AsString(), "MiXeD");
  EXPECT_EQ(table->FieldByName("M").AsString(), "memo");
}

// The message uses the DisplayLabel and falls back to the field name when the label is empty. A
// read-only required field is skipped, so the post adds a second record.
TEST(Fields, RequiredFieldMessageNamesTheDisplayLabel) {
  TVars v;
  v.OpenWith(1);
  v.table->Append();
  EXPECT_EQ(Error([&] { v.table->Post(); }), "Field 'Наименование' must have a value");
  v.name->SetDisplayLabel("");
  EXPECT_EQ(Error([&] { v.table->Post(); }), "Field 'Name' must have a value");
  // A read-only required field is not checked.
  v.name->SetReadOnly(true);
  v.table->Post();
  EXPECT_EQ(v.table->GetRecordCount(), 2);
}

// OnValidate sees the pending value before it is stored. Throwing keeps the old value 3, and the
// Validating flag is cleared again after the throw.
TEST(Fields, OnValidateSeesThePendingValueAndCanRefuseIt) {
  TVars v;
  v.OpenWith(1);
  std::vector<double> seen;
  v.value->OnValidate = [&](TField& field) {
    seen.push_back(field.AsFloat());
    if (field.AsFloat() < 0) throw EDatabaseError("negative");
  };
  v.table->Edit();
  v.value->SetAsFloat(3);
  EXPECT_THROW(v.value->SetAsFloat(-2), EDatabaseError);
  EXPECT_EQ(seen, (std::vector<double>{3, -2}));
  EXPECT_EQ(v.value->AsFloat(), 3);
  EXPECT_FALSE(v.value->Validating());
}

// OnGetText receives the display-or-edit flag. OnSetText replaces parsing, so "four" stores its
// length, 4.
TEST(Fields, TextEventsReplaceTheConversions) {
  TVars v;
  v.OpenWith(1);
  v.value->OnGetText = [](const TField& field, std::string& text, bool displayText) {
    text = (displayText ? "show " : "edit ") + field.AsString();
  };
  v.value->OnSetText = [](TField& field, const std::string& text) {
    field.SetAsFloat(static_cast<double>(text.size()));
  };
  EXPECT_EQ(v.value->DisplayText(), "show 1");
  EXPECT_EQ(v.value->Text(), "edit 1");
  v.table->Edit();
  v.value->SetText("four");
  EXPECT_EQ(v.value->AsFloat(), 4);
}

// GetFieldList splits on ';', trims the blanks and keeps the order of the list. SetIndex(2) moves
// Name to the last position, and the other fields shift forward.
TEST(Fields, FoundByNameWithoutRegardToCase) {
  TVars v;
  v.OpenWith(1);
  EXPECT_EQ(&v.table->FieldByName("name"), v.name);
  EXPECT_EQ(v.table->FindField("VALUE"), v.value);
  EXPECT_EQ(v.table->FindField("Nope"), nullptr);
  std::vector<TField*> list;
  v.table->GetFieldList(list, " value ; NAME;output");
  EXPECT_EQ(list, (std::vector<TField*>{v.value, v.name, v.output}));
  EXPECT_EQ(v.table->FieldValues("Name;Value"), TVariant::FromArray({"A", 1.0}));
  EXPECT_EQ(v.name->Index(), 0);
  v.name->SetIndex(2);
  EXPECT_EQ(v.table->Fields(), (std::vector<TField*>{v.value, v.output, v.name}));
}

} // namespace
} // namespace vx::test
