// The object parser: token rules, tolerant stops, numbers, strings, names,
// and the round trip through Output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "pdf/syntax/PDFObject.h"
#include "pdf/syntax/PDFParser.h"

using namespace huecheck;

namespace {

TPDFArray* ParseArray(TPDFObjectPool& P, std::string_view Text) {
  TPDFObject* O = P.Decode(Text);
  EXPECT_TRUE(O->IsArray()) << Text;
  return PDFCast<TPDFArray>(O);
}

// A compact description of a parsed object for table tests.
std::string Describe(const TPDFObject* O) {
  if (!O) return "none";
  switch (O->Kind()) {
    case stNull: return "null";
    case stBoolean: return static_cast<const TPDFBoolean*>(O)->AsBoolean() ? "true" : "false";
    case stNumeric: {
      char B[64];
      std::snprintf(B, sizeof B, "n:%.10g", static_cast<const TPDFNumeric*>(O)->AsDouble());
      return B;
    }
    case stString: return "s:" + static_cast<const TPDFString*>(O)->AsString();
    case stName: return "/" + static_cast<const TPDFName*>(O)->Value();
    case stIndRef: {
      auto* R = static_cast<const TPDFIndRef*>(O);
      return "ref:" + std::to_string(R->ObjNum) + "," + std::to_string(R->GenNum);
    }
    case stArray: {
      std::string S = "[";
      for (TPDFObject* I : static_cast<const TPDFArray*>(O)->Items()) S += Describe(I) + " ";
      return S + "]";
    }
    case stDictionary: {
      std::string S = "{";
      for (const TPDFEntry& E : static_cast<const TPDFDictionary*>(O)->Entries())
        S += E.Key->Value() + "=" + Describe(E.Value) + " ";
      return S + "}";
    }
    default: return "?";
  }
}

struct TCase {
  const char* Text;
  const char* Expected;
};

}  // namespace

TEST(Parser, TokenTable) {
  const TCase Cases[] = {
      // references and the tolerant stops around them
      {"[1 0 R 2 0 R]", "[ref:1,0 ref:2,0 ]"},
      {"[1 0 obj]", "[n:1 n:0 ]"},
      {"1 0.5 R", "ref:1,0"},
      {"[1.0 0 R]", "[n:1 n:0 ]"},
      {"12 0 R", "ref:12,0"},
      {"12 % note\n 3 %x\r R", "ref:12,3"},
      {"[5 6]", "[n:5 n:6 ]"},
      // numbers
      {"-.5", "n:-0.5"},
      {"5.", "n:5"},
      {"1E-3", "n:0.001"},
      {"2.5E2", "n:250"},
      {"[1e-3]", "[n:1 ]"},
      {"+5", "null"},
      {"[1 +5 2]", "[n:1 ]"},
      {"123456789", "n:123456789"},
      {"-12345678", "n:-12345678"},
      {"-", "n:0"},
      {"1.2.3", "n:1.2"},
      {"0.000001", "n:1e-06"},
      // keywords
      {"true", "true"},
      {"truex", "null"},
      {"[true]", "[true ]"},
      {"[true false null]", "[true false null ]"},
      {"[false/A]", "[false /A ]"},
      {"nullx", "null"},
      // names
      {"/A#42C", "/ABC"},
      {"/A#4", "/A#4"},
      {"/a#zz", "/a#zz"},
      {"/a}b", "/a}b"},
      {"[/ ]", "[/ ]"},
      {"[/A/B]", "[/A /B ]"},
      // strings
      {"(a\\053b)", "s:a+b"},
      {"(a\\\nb)", "s:ab"},
      {"(x\\qy)", "s:xqy"},
      {"(a\r\nb)", "s:a\nb"},
      {"(a\rb)", "s:a\nb"},
      {"(\\8)", "s:8"},
      {"(\\18)", "s:\x01" "8"},
      {"(a(b)c)", "s:a(b)c"},
      {"(a\\)b)", "s:a)b"},
      {"(\\\\)", "s:\\"},
      {"(a\\\r\nb)", "s:ab"},
      {"(\\btab\\t)", "s:\btab\t"},
      {"(\\0053)", "s:\x05" "3"},
      {"(\\777)", "s:\xFF"},
      {"(open", "null"},
      {"[1 (open]", "[n:1 ]"},
      {"<48 65 6c6C6F>", "s:Hello"},
      {"<414>", "s:A@"},
      {"<>", "s:"},
      {"<4x1>", "s:A"},
      {"<4142", "s:AB"},
      // dictionaries
      {"<</A 1 /A 2>>", "{A=n:2 }"},
      {"<</A 1 2 3>>", "{A=n:1 }"},
      // keys that are not names: skipped with their value, unless a name
      // follows them
      {"<</A 1 5 /B 2>>", "{A=n:1 B=n:2 }"},
      {"<</A 1 (k) (v) /B 2>>", "{A=n:1 B=n:2 }"},
      {"<</A 1 3 0 R /B 2>>", "{A=n:1 B=n:2 }"},
      {"<<[1] /B 2>>", "{B=n:2 }"},
      {"<<>>", "{}"},
      {"<< >>", "{}"},
      {"<</A [1 2] /B <</C (x)>> /D 3 0 R>>", "{A=[n:1 n:2 ] B={C=s:x } D=ref:3,0 }"},
      {"<</A foo /B 1>>", "{}"},
      {"<</A", "{}"},
      {"<</A 1 /B", "{A=n:1 }"},
      {"<<", "s:"},
      {"<</Type/Page/Parent 1 0 R>>", "{Type=/Page Parent=ref:1,0 }"},
      // arrays that stop early, nesting
      {"[1 2 obj 3]", "[n:1 n:2 ]"},
      {"[1 ) 2]", "[n:1 ]"},
      {"[[1] [2 [3]]]", "[[n:1 ] [n:2 [n:3 ] ] ]"},
      {"[1 2", "[n:1 n:2 ]"},
      {"% only a comment", "null"},
      {"", "null"},
      {"endobj", "null"},
  };
  for (const TCase& C : Cases) {
    TPDFObjectPool P;
    TPDFObject* O = P.Decode(C.Text);
    EXPECT_EQ(Describe(O), C.Expected) << "text: " << C.Text;
    EXPECT_FALSE(O->GetHasChanged()) << C.Text;
  }
}

TEST(Parser, ConsumedLengthAndStartPosition) {
  TPDFObjectPool P;
  int64_t L = -1;
  // Leading white space belongs to the consumed part.
  TPDFObject* O = P.DecodeWithLength("  12 0 R endobj", L, 1);
  EXPECT_TRUE(O->IsIndRef());
  EXPECT_EQ(L, 8);

  const std::string Src = "1 0 obj\n<< /Length 5 >>\nstream";
  O = P.DecodeWithLength(Src, L, 8);  // the byte after "obj"
  ASSERT_TRUE(O->IsDictionary());
  EXPECT_EQ(L, int64_t(Src.find(">>") + 2 - 7));  // up to and including ">>"

  // A key that is not a name is skipped with its value: the dictionary
  // goes on to its ">>". One that stops at a token that reads as nothing
  // does not consume its ">>".
  O = P.DecodeWithLength("<</A 1 2 3 >>", L, 1);
  EXPECT_EQ(L, 13);
  O = P.DecodeWithLength("<</A 1 ) >>", L, 1);
  EXPECT_EQ(L, 7);

  // A reference consumes its R but nothing after it.
  O = P.DecodeWithLength("1 0 RG", L, 1);
  EXPECT_TRUE(O->IsIndRef());
  EXPECT_EQ(L, 5);

  // Empty text and positions outside the text.
  O = P.DecodeWithLength("", L, 1);
  EXPECT_TRUE(O->IsNull());
  EXPECT_EQ(L, 0);
  O = P.DecodeWithLength("abc", L, 99);
  EXPECT_TRUE(O->IsNull());
  EXPECT_EQ(L, 0);
  O = P.DecodeWithLength("abc", L, 0);
  EXPECT_TRUE(O->IsNull());
}

TEST(Parser, KeywordAtEndOfTextAndBeforeDelimiter) {
  TPDFObjectPool P;
  int64_t L = 0;
  // "true" as the last four characters of a longer text.
  TPDFObject* O = P.DecodeWithLength("x true", L, 2);
  EXPECT_TRUE(PDFCast<TPDFBoolean>(O) && PDFCast<TPDFBoolean>(O)->AsBoolean());
  EXPECT_TRUE(P.Decode("true(")->IsBoolean());
  EXPECT_TRUE(P.Decode("false]")->IsBoolean());
  EXPECT_TRUE(P.Decode("null%")->IsNull());
  // "}" is not a delimiter.
  EXPECT_EQ(Describe(P.Decode("[true}]")), "[]");
}

TEST(Parser, NumberRules) {
  EXPECT_EQ(PDFStrToNumber("123"), 123);
  EXPECT_EQ(PDFStrToNumber("-17"), -17);
  EXPECT_EQ(PDFStrToNumber("-"), 0);
  EXPECT_EQ(PDFStrToNumber("12345678901"), 12345678901.0);  // decimal rule
  EXPECT_DOUBLE_EQ(PDFStrToNumber("3.14159"), 3.14159);
  EXPECT_DOUBLE_EQ(PDFStrToNumber(".25"), 0.25);
  EXPECT_DOUBLE_EQ(PDFStrToNumber("1.5E3"), 1500);
  EXPECT_DOUBLE_EQ(PDFStrToNumber("1E"), 1);
  EXPECT_DOUBLE_EQ(PDFStrToNumber("1E5-3"), 1);  // unreadable exponent: mantissa alone
  EXPECT_DOUBLE_EQ(PDFDecimalRule("  --2.5"), -2.5);
  // Very long texts stay finite or become infinite, never NaN.
  std::string LongFrac = "0." + std::string(5000, '9');
  EXPECT_NEAR(PDFStrToNumber(LongFrac), 1.0, 1e-12);
  EXPECT_TRUE(std::isinf(PDFStrToNumber("1E99999999999")));
  EXPECT_EQ(PDFStrToNumber("0E99999999999"), 0);
  EXPECT_EQ(PDFStrToNumber("1E-99999999999"), 0);
  // Decimal fractions are read without the platform's locale.
  EXPECT_DOUBLE_EQ(PDFStrToNumber("0.1"), 0.1);
}

// Whatever the length of each part, a decimal is the digits summed in
// extended precision, then rounded to a double: every bit as here.
TEST(Parser, DecimalRuleRoundsAsExtendedPrecisionSums) {
  auto Reference = [](const std::string& W, const std::string& F, bool Neg) {
    long double V = 0, G = 0;
    for (char C : W) V = V * 10 + (C - '0');
    int K = 0;
    for (char C : F)
      if (K < 36) G = G * 10 + (C - '0'), ++K;
    if (K > 0) V += G / std::pow(10.0L, K);
    return double(Neg ? -V : V);
  };
  std::mt19937 Random(7);
  for (int Case = 0; Case < 20000; ++Case) {
    std::string W, F;
    const int WL = int(Random() % 24), FL = int(Random() % 24);
    for (int I = 0; I < WL; ++I) W += char('0' + Random() % 10);
    for (int I = 0; I < FL; ++I) F += char('0' + (Case % 3 == 0 ? 9 : Random() % 10));
    const bool Neg = Random() % 2;
    const std::string Text = (Neg ? "-" : "") + W + (FL || Random() % 2 ? "." : "") + F;
    const double Got = PDFDecimalRule(Text), Want = Reference(W, F, Neg);
    ASSERT_EQ(std::memcmp(&Got, &Want, sizeof Got), 0) << Text << " gave " << Got << ", not " << Want;
  }
}

TEST(Parser, ReferenceNumbersOutOfRange) {
  TPDFObjectPool P;
  auto* R = PDFCast<TPDFIndRef>(P.Decode("99999999999 0 R"));
  ASSERT_NE(R, nullptr);
  EXPECT_EQ(R->ObjNum, 0);
  R = PDFCast<TPDFIndRef>(P.Decode("7 99999999999 R"));
  ASSERT_NE(R, nullptr);
  EXPECT_EQ(R->ObjNum, 7);
  EXPECT_EQ(R->GenNum, 0);
  R = PDFCast<TPDFIndRef>(P.Decode("-3 0 R"));
  ASSERT_NE(R, nullptr);
  EXPECT_EQ(R->ObjNum, -3);
}

TEST(Parser, DeepNestingEndsTheContainer) {
  TPDFObjectPool P;
  // Far more levels than the limit: parsing must neither overflow the stack
  // nor fail; the innermost levels are simply cut off.
  std::string Deep(100000, '[');
  TPDFObject* O = P.Decode(Deep);
  ASSERT_TRUE(O->IsArray());
  int Levels = 0;
  for (TPDFObject* Cur = O; Cur && Cur->IsArray(); Cur = PDFCast<TPDFArray>(Cur)->GetItem(0)) ++Levels;
  EXPECT_EQ(Levels, PDFMaxNestingDepth);

  std::string DeepDict;
  for (int i = 0; i < 50000; ++i) DeepDict += "<</A ";
  O = P.Decode(DeepDict);
  EXPECT_TRUE(O->IsDictionary());
  // Writing a deep structure is bounded as well.
  EXPECT_FALSE(O->Output().empty());
}

TEST(Parser, LargeDictionaryWithRepeatedKeys) {
  // Many distinct keys and a repeated one: the repeat replaces in place and
  // parsing stays fast (no quadratic key search).
  std::string Text = "<<";
  for (int i = 0; i < 50000; ++i) Text += "/K" + std::to_string(i) + " " + std::to_string(i) + " ";
  Text += "/K5 (again) >>";
  TPDFObjectPool P;
  auto* D = PDFCast<TPDFDictionary>(P.Decode(Text));
  ASSERT_NE(D, nullptr);
  EXPECT_EQ(D->GetCount(), 50000);
  EXPECT_EQ(D->GetEntry(5).Key->Value(), "K5");
  EXPECT_EQ(Describe(D->GetEntry(5).Value), "s:again");
}

TEST(Parser, ArrayOfReferencesReservesRoom) {
  TPDFObjectPool P;
  // The room is reserved once for every reference up to "]", so the items
  // fit exactly (growing one by one would leave room over at 5 and 1000).
  auto* A = ParseArray(P, "[1 0 R 2 0 R 3 0 R 4 0 R 5 0 R]");
  ASSERT_NE(A, nullptr);
  EXPECT_EQ(Describe(A), "[ref:1,0 ref:2,0 ref:3,0 ref:4,0 ref:5,0 ]");
  EXPECT_EQ(A->Reserved(), 0);
  std::string Kids = "[";
  for (int i = 1; i <= 1000; ++i) Kids += std::to_string(i) + " 0 R ";
  A = ParseArray(P, Kids + "]");
  ASSERT_NE(A, nullptr);
  EXPECT_EQ(A->GetCount(), 1000);
  EXPECT_EQ(A->Reserved(), 0);
}

TEST(Parser, ContentStringAndHexHelpers) {
  // Content-stream strings keep a bare CR, unlike the object parser.
  EXPECT_EQ(TPDFObjectPool::DecodeString("(a\rb)"), "a\rb");
  EXPECT_EQ(TPDFObjectPool::DecodeString("(a\\\r\nb)"), "ab");
  EXPECT_EQ(TPDFObjectPool::DecodeString("(\\101\\)\\q)"), "A)q");
  EXPECT_EQ(TPDFObjectPool::DecodeString("(x\\"), "x");
  EXPECT_EQ(TPDFObjectPool::DecodeString("("), "");
  EXPECT_EQ(TPDFObjectPool::DecodeHex("<48 65 6c6C6F>"), "Hello");
  EXPECT_EQ(TPDFObjectPool::DecodeHex("<4>"), "@");
  EXPECT_EQ(TPDFObjectPool::DecodeHex("<G141>"), std::string("\0A", 2));  // "G1" is no hex pair
  EXPECT_EQ(TPDFObjectPool::DecodeHex("4142"), "");
  EXPECT_EQ(TPDFObjectPool::DecodeHex("<"), "");
}

// Parse, write, parse again: the second parse must describe the same objects,
// and writing it once more must give the same text.
TEST(Parser, RoundTripThroughOutput) {
  const char* Texts[] = {
      "<</Type /Page /MediaBox [0 0 612 792] /Contents 4 0 R /Resources <</Font <</F1 5 0 R>>>>>>",
      "[1 -2.5 0.0001 123456789 (str) <00FF10> /N#20ame true false null 7 3 R]",
      "(esc \\( \\) \\\\ \\n \\r \\t \\b \\f \\001 \xE9)",
      "/A#23#25#28#29#2F#3C#3E#5B#5D#7B#7D#00#FF",
      "[[[]] <<>> << /K [] >>]",
      "<</Long [0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35]>>",
      "<</A (x)>>",
      "(a\r\nb)",
      "<>",
  };
  for (const char* T : Texts) {
    TPDFObjectPool P;
    TPDFObject* A = P.Decode(T);
    std::string Out1 = A->Output();
    TPDFObject* B = P.Decode(Out1);
    EXPECT_EQ(Describe(A), Describe(B)) << T << "\nwritten as\n" << Out1;
    EXPECT_EQ(Out1, B->Output()) << T;
  }
}

TEST(Parser, WriterForms) {
  TPDFObjectPool P;
  EXPECT_EQ(P.NewNumeric(612)->Output(), "612");
  EXPECT_EQ(P.NewNumeric(0.5)->Output(), "0.5");
  EXPECT_EQ(P.NewNumeric(-0.25)->Output(), "-0.25");
  EXPECT_EQ(P.NewNumeric(0.00001)->Output(), "0");
  // Exact binary ties at the fourth decimal round to even.
  EXPECT_EQ(P.NewNumeric(1.03125)->Output(), "1.0312");
  EXPECT_EQ(P.NewNumeric(1.09375)->Output(), "1.0938");
  EXPECT_EQ(P.NewNumeric(-1234.56789)->Output(), "-1234.5679");
  EXPECT_EQ(P.NewNumeric(1e20)->Output(), "100000000000000000000");
  EXPECT_EQ(P.NewNumeric(INFINITY)->Output(), "0");
  EXPECT_EQ(P.NewNumeric(NAN)->Output(), "0");
  P.PDFPrecNum = 0;
  EXPECT_EQ(P.NewNumeric(2.5)->Output(), "2");
  EXPECT_EQ(P.NewNumeric(3.5)->Output(), "4");
  P.PDFPrecNum = 4;

  EXPECT_EQ(P.NewName("A B/#")->Output(), "/A#20B#2F#23");
  EXPECT_EQ(P.NewString("a(b)\\\n", smLiteral)->Output(), "(a\\(b\\)\\\\\\n)");
  EXPECT_EQ(P.NewString("\x01\xAB", smHex)->Output(), "<01AB>");
  EXPECT_EQ(P.NewIndirectRef(12, 3)->Output(), "12 3 R");
  EXPECT_EQ(P.Decode("[1 2]")->Output(), "[ 1 2 ]");

  // Dictionary layouts: OldFormat (the default after Clear) puts every entry
  // on its own line; without it only dictionaries of two or more entries do.
  EXPECT_EQ(P.Decode("<</A 1>>")->Output(), "<<\n/A 1\n>>\n");
  EXPECT_EQ(P.Decode("<</A 1 /B 2>>")->Output(), "<<\n/A 1\n/B 2\n>>\n");
  P.OldFormat = false;
  EXPECT_EQ(P.Decode("<</A 1>>")->Output(), "<< /A 1 >>\n");
  EXPECT_EQ(P.Decode("<<>>")->Output(), "<< >>\n");
  EXPECT_EQ(P.Decode("<</A 1 /B 2>>")->Output(), "<<\n/A 1\n/B 2\n>>\n");
  EXPECT_EQ(P.Decode("[<</A 1>> 2]")->Output(), "[ << /A 1 >>\n2 ]");

  // A long array breaks its line after more than 80 characters.
  std::string Long = "[";
  for (int i = 0; i < 40; ++i) Long += "1000 ";
  Long += "]";
  std::string Out = P.Decode(Long)->Output();
  size_t Break = Out.find('\n');
  ASSERT_NE(Break, std::string::npos);
  EXPECT_GT(Break, 80u);
  EXPECT_LT(Break, 90u);
}

TEST(Lexer, TokensOfAContentStream) {
  const std::string C =
      "q 1 0 0 1 72.5 -.5 cm /F1 12 Tf (Hi \\) there) Tj <414> Tj [(A) -120 (B)] TJ "
      "BT /Name#20X % comment\n<< /K 1 >> ET Q } { ) >";
  TPDFLexer L(C);
  TPDFToken T;
  std::string Kinds;
  std::vector<double> Numbers;
  std::vector<std::string> Texts;
  while (L.Next(T)) {
    Kinds += char('0' + T.Kind);
    if (T.Kind == tkNumber) Numbers.push_back(T.Number);
    Texts.emplace_back(T.Text);
  }
  EXPECT_EQ(T.Kind, tkEnd);
  ASSERT_EQ(Numbers.size(), 9u);
  EXPECT_DOUBLE_EQ(Numbers[4], 72.5);
  EXPECT_DOUBLE_EQ(Numbers[5], -0.5);
  EXPECT_DOUBLE_EQ(Numbers[6], 12);
  EXPECT_DOUBLE_EQ(Numbers[7], -120);
  EXPECT_EQ(Texts[0], "q");
  EXPECT_EQ(Texts[7], "cm");
  EXPECT_EQ(Texts[8], "F1");
  EXPECT_EQ(Texts[11], "(Hi \\) there)");
  EXPECT_EQ(Texts[13], "<414>");
  EXPECT_EQ(DecodeNameEscapes("Name#20X"), "Name X");
  std::string Expected = {
      '0' + tkKeyword, '0' + tkNumber, '0' + tkNumber, '0' + tkNumber, '0' + tkNumber, '0' + tkNumber,
      '0' + tkNumber,  '0' + tkKeyword, '0' + tkName,  '0' + tkNumber, '0' + tkKeyword, '0' + tkString,
      '0' + tkKeyword, '0' + tkHexString, '0' + tkKeyword, '0' + tkArrayOpen, '0' + tkString, '0' + tkNumber,
      '0' + tkString, '0' + tkArrayClose, '0' + tkKeyword, '0' + tkKeyword, '0' + tkName, '0' + tkDictOpen,
      '0' + tkName, '0' + tkNumber, '0' + tkDictClose, '0' + tkKeyword, '0' + tkKeyword, '0' + tkKeyword,
      '0' + tkKeyword, '0' + tkKeyword, '0' + tkKeyword};
  EXPECT_EQ(Kinds, Expected);
}

TEST(Lexer, AlwaysMakesProgress) {
  // Every byte value alone and in pairs ends in finitely many tokens.
  for (int A = 0; A < 256; ++A)
    for (int B = 0; B < 256; B += 17) {
      std::string S = {char(A), char(B), '(', char(A)};
      TPDFLexer L(S);
      TPDFToken T;
      int Count = 0;
      while (L.Next(T)) ASSERT_LT(++Count, 10);
    }
}
