/*
 * Tests ParseFormDescription, which turns a textual object description into a TDescObject tree.
 * The tree holds each object's name, class and inherited flag, its properties in order, its
 * children and their source positions. The first test feeds one description with every value form
 * and checks the parsed kinds and values. The second checks that each syntax error gives its line
 * and column, after the name passed as the second argument. The third checks that very deep
 * nesting ends in an EReadError.
 */
#include "framework/FormDescription.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vx {
namespace {

using TKind = TDescValue::TKind;

TEST(FormDescription, ParsesEveryValueForm) {
  const TDescObject root = ParseFormDescription("\xEF\xBB\xBF"
                                                "object fmMain: TForm // the window\n"
                                                "  Caption = 'Varnix Kormiz '\n"
                                                "  Hint = 'it''s'#13#10'two'\n"
                                                "    + ' lines'\n"
                                                "  Label = 'Формулы'\n"
                                                "  Height = -11\n"
                                                "  Color = $FF00\n"
                                                "  Ratio = 2.5E-3\n"
                                                "  Font.Style = [fsBold, fsItalic]\n"
                                                "  Empty = []\n"
                                                "  Lines = ( 'a' 'b' )\n"
                                                "  Source = dmMain.dsFormulas\n"
                                                "  Columns = <\n"
                                                "    item\n"
                                                "      Width = 97\n"
                                                "    end\n"
                                                "    item\n"
                                                "    end>\n"
                                                "  OBJECT pcMain: TPageControl\n"
                                                "    inherited tsFormulas: TTabSheet\n"
                                                "    END\n"
                                                "  end\n"
                                                "end\n",
                                                "TfmMain");
  EXPECT_FALSE(root.Inherited);
  EXPECT_EQ(root.Name, "fmMain");
  EXPECT_EQ(root.ClassName, "TForm");
  const auto& p = root.Properties;
  // Eleven properties: the nested object block and the trailing "// the window" comment are not
  // counted among them.
  ASSERT_EQ(p.size(), 11u);
  EXPECT_EQ(p[0].Value.Text, "Varnix Kormiz ");
  // A doubled quote gives one quote, #13#10 adds a CR LF pair, and "+" on the next line joins the
  // following string.
  EXPECT_EQ(p[1].Value.Text, "it's\r\ntwo lines");
  EXPECT_EQ(p[2].Value.Text, "Формулы");
  EXPECT_EQ(p[3].Value.Kind, TKind::Integer);
  EXPECT_EQ(p[3].Value.Integer, -11);
  // "$" marks a hexadecimal integer.
  EXPECT_EQ(p[4].Value.Integer, 0xFF00);
  EXPECT_EQ(p[5].Value.Kind, TKind::Float);
  EXPECT_DOUBLE_EQ(static_cast<double>(p[5].Value.Float), 2.5E-3);
  EXPECT_EQ(p[6].Path, "Font.Style");
  EXPECT_EQ(p[6].Value.Kind, TKind::Set);
  EXPECT_EQ(p[6].Value.Items, (std::vector<std::string>{"fsBold", "fsItalic"}));
  EXPECT_EQ(p[7].Value.Kind, TKind::Set);
  EXPECT_TRUE(p[7].Value.Items.empty());
  EXPECT_EQ(p[8].Value.Kind, TKind::StringList);
  EXPECT_EQ(p[8].Value.Items, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(p[9].Value.Kind, TKind::Ident);
  // A dotted identifier stays a single Ident value.
  EXPECT_EQ(p[9].Value.Text, "dmMain.dsFormulas");
  ASSERT_EQ(p[10].Value.Kind, TKind::Collection);
  ASSERT_EQ(p[10].Value.CollectionItems.size(), 2u);
  EXPECT_EQ(p[10].Value.CollectionItems[0].Properties[0].Value.Integer, 97);
  // An item with no properties still counts as an item.
  EXPECT_TRUE(p[10].Value.CollectionItems[1].Properties.empty());
  ASSERT_EQ(root.Children.size(), 1u);
  EXPECT_EQ(root.Children[0].Position.Line, 19);
  EXPECT_EQ(root.Children[0].Position.Column, 3);
  ASSERT_EQ(root.Children[0].Children.size(), 1u);
  // "inherited" in place of "object" marks the child as Inherited.
  EXPECT_TRUE(root.Children[0].Children[0].Inherited);
}

TEST(FormDescription, BadSyntaxNamesLineAndColumn) {
  struct TCase {
    const char* text;
    const char* message;
  };
  // Columns point at the offending token: in "object a TForm end", "object" takes columns 1-6 and
  // "a" column 8, so TForm starts at column 10; for an unterminated string, the column is its
  // opening quote.
  const TCase cases[] = {
      {"", "Expected 'object' but found the end of the text"},
      {"object a TForm end", "line 1, column 10: Expected ':' but found 'TForm'"},
      {"object a: TForm\n  Caption = 'abc\nend", "line 2, column 13: Unterminated string"},
      {"object a: TForm\n  Caption = 'Вход' ?\nend", "line 2, column 20: Unexpected character '?'"},
      {"object a: TForm\n  Caption =\nend", "line 3, column 1: Expected a value but found 'end'"},
      {"object a: TForm\n  Caption 'x'\nend", "line 2, column 11: Expected '=' but found a string"},
      {"object a: TForm\n  Tags = [a b]\nend", "line 2, column 13: Expected ']' but found 'b'"},
      {"object a: TForm\n  Lines = ( 'a' 1 )\nend",
       "line 2, column 17: Expected a string or ')' but found '1'"},
      {"object a: TForm\n  Columns = < Width = 1 >\nend",
       "line 2, column 15: Expected 'item' or '>' but found 'Width'"},
      {"object a: TForm\n  Size = 99999999999999999999\nend",
       "line 2, column 10: Integer out of range"},
      {"object a: TForm\n  object b: TButton\n  end\n  Caption = 'x'\nend",
       "line 4, column 3: Property Caption must come before the nested blocks"},
      {"object a: TForm\nend\nend",
       "line 3, column 1: Expected the end of the text but found 'end'"},
      {"object a: TForm\n  object b: TButton\n",
       "line 3, column 1: Expected 'end' but found the end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseFormDescription(c.text, "TForm1");
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      // Only a substring is checked here; the prefix is checked on the next line.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      // Every message starts with the name passed to the parser, here "TForm1".
      EXPECT_TRUE(std::string(e.what()).starts_with("TForm1, line ")) << e.what();
    }
  }
}

TEST(FormDescription, HostileNestingFailsCleanly) {
  std::string text;
  // 100000 object headers with no "end": the parse must stop with an EReadError.
  for (int i = 0; i < 100000; ++i)
    text += "object a: T\n";
  EXPECT_THROW(ParseFormDescription(text, ""), EReadError);
}

} // namespace
} // namespace vx
