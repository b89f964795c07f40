// Cross-reference reading and its repairs, on small files written by the
// test and then damaged byte by byte.
#include <gtest/gtest.h>

#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFXRef.h"
#include "tests/support/PdfWriter.h"

namespace huecheck {
namespace {

using namespace test;

int PageCount(TPDFDocument& Doc) {
  TPDFDictionary* pages = Doc.GetPagesDict();
  return pages ? pages->IntValue("Count", -1) : -1;
}

std::string Marker(TPDFDocument& Doc, int Num) {
  auto* d = PDFCast<TPDFDictionary>(Doc.GetObject(Num));
  auto* s = d ? PDFCast<TPDFString>(d->Get("M")) : nullptr;
  return s ? s->AsString() : "<none>";
}

// Appends an incremental update: new bodies for some objects, one table
// subsection per object, a trailer of Entries with Prev pointing at the
// previous section.
std::string Update(const TFile& Base, const std::vector<TObj>& Objects, const std::string& Extra = "",
                   const std::string& Entries = "/Size 50 /Root 1 0 R") {
  std::string out = Base.Bytes;
  std::map<int, int64_t> at;
  for (const TObj& o : Objects) {
    at[o.Num] = int64_t(out.size());
    out += std::to_string(o.Num) + " 0 obj\n" + o.Body + "\nendobj\n";
  }
  const int64_t xref = int64_t(out.size());
  out += "xref\n";
  char line[32];
  for (const auto& [num, pos] : at) {
    std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(pos));
    out += std::to_string(num) + " 1\n" + line;
  }
  out += Extra;
  out += "trailer\n<< " + Entries + " /Prev " + std::to_string(Base.XRefPos) + " >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

TEST(XRefRead, TableRepairsThatKeepTheTable) {
  TFile f = Build(SimpleDoc(2));
  struct Case {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      // A table numbered from 1 whose first entry is the head of the free list.
      {"numbered from 1", Replace(f.Bytes, "xref\n0 5\n", "xref\n1 5\n")},
      // 19-byte entries (no blank before the line end) and 20-byte CR LF ones.
      {"19-byte entries", [&] {
         std::string s = f.Bytes;
         for (size_t p = s.find(" \n", size_t(f.XRefPos)); p != std::string::npos; p = s.find(" \n", p))
           s.erase(p, 1);
         return s;
       }()},
      {"CR LF without blank", [&] {
         std::string s = f.Bytes;
         for (size_t p = s.find(" \n", size_t(f.XRefPos)); p != std::string::npos; p = s.find(" \n", p))
           s.replace(p, 2, "\r\n");
         return s;
       }()},
      // Entries are read by their syntax: comment lines between them and
      // before the subsection header, and fields without their zeros.
      {"comment between entries", [&] {
         std::string s = f.Bytes;
         s.insert(size_t(f.XRefPos) + 9 + 2 * 20, "% written by hand\n");
         return s;
       }()},
      {"comment before the subsection", Replace(f.Bytes, "xref\n0 5\n", "xref\n% one section\n0 5\n")},
      {"short fields", Replace(f.Bytes, "xref\n0 5\n0000000000 65535 f \n", "xref\n0 5\n0 65535 f\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromBytes(c.Bytes, ""), lrLoaded);
    EXPECT_FALSE(doc.FRepaired);
    EXPECT_EQ(doc.FLoadNotes, "");
    EXPECT_EQ(PageCount(doc), 2);
    EXPECT_EQ(doc.GetObjCount(), 4);
  }
}

TEST(XRefRead, TableNumberedOneTooHighIsLoweredByOne) {
  TFile f = Build(SimpleDoc(1));
  // Entries for objects 1..3 under the numbers 2..4, no free entry, Size 4.
  std::string s = f.Bytes;
  size_t t = s.find("xref\n0 4\n");
  size_t first = s.find('\n', s.find("65535 f", t)) + 1;
  s = s.substr(0, t) + "xref\n2 3\n" + s.substr(first);
  TPDFDocument doc;
  ASSERT_EQ(doc.LoadFromBytes(s, ""), lrLoaded);
  EXPECT_FALSE(doc.FRepaired);
  EXPECT_EQ(PageCount(doc), 1);
}

TEST(XRefRead, DamageThatForcesARebuild) {
  TFile f = Build(SimpleDoc(3));
  std::string zeroPositions = f.Bytes;
  for (size_t p = zeroPositions.find(" 00000 n", size_t(f.XRefPos)); p != std::string::npos;
       p = zeroPositions.find(" 00000 n", p + 1))
    zeroPositions.replace(p - 10, 10, "0000000000");
  std::string wrongPositions = f.Bytes;
  for (size_t p = wrongPositions.find(" 00000 n", size_t(f.XRefPos)); p != std::string::npos;
       p = wrongPositions.find(" 00000 n", p + 1))
    wrongPositions.replace(p - 10, 10, "0000000001");
  struct Case {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      // The table reads cleanly but leads to no page tree: scanned instead.
      {"positions that point nowhere", wrongPositions},
      {"blank line after the startxref value",
       Replace(f.Bytes, std::to_string(f.XRefPos) + "\n%%EOF", std::to_string(f.XRefPos) + "\n\n%%EOF")},
      {"no startxref", Replace(f.Bytes, "startxref", "startxrex")},
      {"startxref into nowhere", Replace(f.Bytes, "startxref\n" + std::to_string(f.XRefPos), "startxref\n99999999")},
      {"every position 0", zeroPositions},
      {"table cut short", f.Bytes.substr(0, size_t(f.XRefPos) + 40) + "\ntrailer\n<< /Root 1 0 R >>\n"},
      // A line that is no entry: the table cannot be read by its syntax.
      {"junk between entries", [&] {
         std::string s = f.Bytes;
         s.insert(size_t(f.XRefPos) + 9 + 2 * 20, "not an entry\n");
         return s;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromBytes(c.Bytes, ""), lrLoaded);
    EXPECT_TRUE(doc.FRepaired);
    // The repair is reported, not only done.
    EXPECT_NE(doc.FLoadNotes.find("rebuilt by scanning the file"), std::string::npos) << doc.FLoadNotes;
    EXPECT_EQ(PageCount(doc), 3);
  }
}

TEST(XRefRead, JunkBeforeTheHeader) {
  TFile f = Build(SimpleDoc(2));
  for (size_t junk : {500u, 2000u}) {
    SCOPED_TRACE(junk);
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromBytes(std::string(junk, 'x') + f.Bytes, ""), lrLoaded);
    EXPECT_EQ(PageCount(doc), 2);
    // Far junk hides the header: the second attempt cuts it off, and
    // positions count from the header.
    if (junk > 1024) {
      EXPECT_EQ(doc.FSource.compare(0, 5, "%PDF-"), 0);
    }
  }
  std::string v;
  EXPECT_FALSE(PDFCheckHeader("%PDF-1.4.1\n", v));  // two points
  EXPECT_TRUE(PDFCheckHeader("%!PS-Adobe-3.0 PDF-1.3\n", v));
  EXPECT_EQ(v, "1.3");
}

TEST(XRefRead, NewestDefinitionWinsAndFreeEntriesDoNotBlock) {
  std::vector<TObj> objs = SimpleDoc(1);
  objs.push_back({4, "<< /M (old 4) >>"});
  objs.push_back({5, "<< /M (old 5) >>"});
  TFile base = Build(objs);
  // The update redefines 4 and marks 5 free.
  std::string s = Update(base, {{4, "<< /M (new 4) >>"}}, "5 1\n0000000000 00001 f \n");
  TPDFDocument doc;
  ASSERT_EQ(doc.LoadFromBytes(s, ""), lrLoaded);
  EXPECT_FALSE(doc.FRepaired);
  EXPECT_EQ(Marker(doc, 4), "new 4");
  EXPECT_EQ(Marker(doc, 5), "old 5");
  EXPECT_EQ(doc.XRefPosList.size(), 2u);
}

TEST(XRefRead, PrevCyclesAndLongChainsEnd) {
  std::vector<TObj> objs = SimpleDoc(1);
  objs.push_back({4, "<< /M (v0) >>"});
  TFile f = Build(objs);
  // A chain of 3000 updates, each redefining object 4.
  std::string chain = f.Bytes;
  int64_t prev = f.XRefPos;
  for (int i = 1; i <= 3000; ++i) {
    TFile cur{chain, {}, prev};
    chain = Update(cur, {{4, "<< /M (v" + std::to_string(i) + ") >>"}});
    prev = int64_t(chain.rfind("\nxref\n")) + 1;
  }
  {
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromBytes(chain, ""), lrLoaded);
    EXPECT_FALSE(doc.FRepaired);
    EXPECT_EQ(Marker(doc, 4), "v3000");
    EXPECT_EQ(doc.XRefPosList.size(), 3001u);
  }
  // Two sections that name each other as Prev, and one that names itself.
  std::string two = Update(f, {{4, "<< /M (two) >>"}});
  const int64_t second = int64_t(two.rfind("\nxref\n")) + 1;
  std::string cycle = Replace(two, "/Prev " + std::to_string(f.XRefPos), "/Prev " + std::to_string(second));
  std::string self = Replace(f.Bytes, "/Root 1 0 R >>", "/Root 1 0 R /Prev " + std::to_string(f.XRefPos) + " >>");
  for (const std::string& s : {cycle, self}) {
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromBytes(s, ""), lrLoaded);
    EXPECT_TRUE(doc.FRepaired);  // the read fails, the scan takes over
    EXPECT_EQ(PageCount(doc), 1);
  }
}

// An object stream holding object 5 (number 6) and a cross-reference stream
// (number 7) written by hand; W [1 2 1].
std::string ObjStmAndXRefStream(const std::string& Before, int64_t& ObjStm, int64_t& XStm) {
  std::string out = Before;
  const std::string inner = "5 0 ";
  const std::string body5 = "<< /M (compressed) >>";
  ObjStm = int64_t(out.size());
  out += "6 0 obj\n" + Stream(inner + body5, " /Type /ObjStm /N 1 /First " + std::to_string(inner.size())) + "\nendobj\n";
  std::string entries;
  entries += std::string("\x02\x00\x06\x00", 4);  // 5: in object stream 6, index 0
  entries += std::string("\x01", 1) + char(ObjStm >> 8) + char(ObjStm & 0xFF) + '\0';  // 6
  XStm = int64_t(out.size());
  entries += std::string("\x01", 1) + char(XStm >> 8) + char(XStm & 0xFF) + '\0';  // 7
  out += "7 0 obj\n" + Stream(entries, " /Type /XRef /Size 8 /Index [5 3] /W [1 2 1]") + "\nendobj\n";
  return out;
}

// A hybrid file: a one-page document with object 4 plain, then the object
// stream holding 5 and the cross-reference stream, then a classic table that
// marks 5 free and names the cross-reference stream in XRefStm.
std::string HybridFile() {
  std::vector<TObj> objs = SimpleDoc(1);
  objs.push_back({4, "<< /M (plain) >>"});
  TFile f = Build(objs);
  std::string head = f.Bytes.substr(0, size_t(f.XRefPos));
  int64_t objstm = 0, xstm = 0;
  std::string s = ObjStmAndXRefStream(head, objstm, xstm);
  const int64_t table = int64_t(s.size());
  char line[32];
  s += "xref\n0 6\n0000000000 65535 f \n";
  for (int n = 1; n <= 4; ++n) {
    std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(f.Offsets[n]));
    s += line;
  }
  s += "0000000000 00001 f \n";
  s += "trailer\n<< /Size 8 /Root 1 0 R /XRefStm " + std::to_string(xstm) + " >>\nstartxref\n" +
       std::to_string(table) + "\n%%EOF\n";
  return s;
}

TEST(XRefRead, HybridFileFindsTheCompressedObject) {
  const std::string s = HybridFile();
  TPDFDocument doc;
  ASSERT_EQ(doc.LoadFromBytes(s, ""), lrLoaded);
  EXPECT_FALSE(doc.FRepaired);
  EXPECT_TRUE(doc.FHasXRefStream);
  EXPECT_EQ(Marker(doc, 4), "plain");
  EXPECT_EQ(Marker(doc, 5), "compressed");
  ASSERT_NE(doc.FindObj(5), nullptr);
  EXPECT_TRUE(doc.FindObj(5)->FCompact);
}

// The object stream's header is read as plain numbers, however many objects
// its /N claims: a claim beyond the pairs it holds is cut and reported.
TEST(XRefRead, ObjectStreamHeaderIsReadAsNumbers) {
  const std::string base = HybridFile();
  struct Case {
    const char* Name;
    std::string Bytes;
    const char* Marker;  // what object 5 reads
    const char* Note;    // in the load notes; empty: none
  } cases[] = {
      {"as written", base, "compressed", ""},
      {"N far beyond the header", Replace(base, "/N 1 ", "/N 10000000 "), "compressed",
       "Object stream 6 claims 10000000 objects, its header holds 1"},
      // Same length, so that the offsets stay right.
      {"fraction in the offset", Replace(base, "5 0 <<", "5 0.<<"), "compressed", ""},
      {"no number where the offset belongs", Replace(base, "5 0 <<", "5 x <<"), "<none>",
       "Object stream 6 claims 1 objects, its header holds 0"},
      {"another object's number", Replace(base, "5 0 <<", "4 0 <<"), "<none>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromBytes(c.Bytes, ""), lrLoaded);
    EXPECT_FALSE(doc.FRepaired);
    EXPECT_EQ(Marker(doc, 5), c.Marker);
    EXPECT_EQ(doc.FLoadNotes, c.Note);
  }
}

// Numbers in the cross-reference data far beyond any file (30 digits, more
// than a 64-bit integer holds) are taken without overflow: the file loads,
// by its table or by the scan, and the compressed object is found. Before,
// converting them was undefined (the sanitizer build reported each place).
TEST(XRefRead, NumbersBeyondAnyFileInTheCrossReferenceData) {
  const std::string base = HybridFile();
  const std::string huge = "1" + std::string(30, '0');
  const std::string xstm = base.substr(base.find("/XRefStm ") + 9, base.find(" >>\nstartxref") - base.find("/XRefStm ") - 9);
  const std::string table = base.substr(base.rfind("startxref\n") + 10, base.rfind("\n%%EOF") - base.rfind("startxref\n") - 10);
  struct Case {
    const char* Name;
    std::string Bytes;
    const char* Marker = "compressed";  // what object 5 reads
  } cases[] = {
      // The table is read, the stream it names is not there: object 5 stays
      // the free entry of the table.
      {"XRefStm", Replace(base, "/XRefStm " + xstm, "/XRefStm " + huge), "<none>"},
      {"XRefStm negative", Replace(base, "/XRefStm " + xstm, "/XRefStm -" + huge), "<none>"},
      {"Prev of the table", Replace(base, "/XRefStm", "/Prev " + huge + " /XRefStm")},
      {"Prev of the stream", Replace(base, "/Type /XRef", "/Type /XRef /Prev -" + huge)},
      {"Index", Replace(base, "/Index [5 3]", "/Index [" + huge + " 3 -" + huge + " " + huge + "]")},
      {"W", Replace(base, "/W [1 2 1]", "/W [" + huge + " 2 1]")},
      {"Size without Index", Replace(Replace(base, "/Index [5 3] ", ""), "/Size 8", "/Size " + std::string(400, '9'))},
      {"Length", Replace(base, "/Length 12 /Type /XRef", "/Length " + huge + " /Type /XRef")},
      {"startxref the most negative", Replace(base, "startxref\n" + table, "startxref\n-9223372036854775808")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_NE(c.Bytes, base);
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromBytes(c.Bytes, ""), lrLoaded);
    EXPECT_EQ(PageCount(doc), 1);
    EXPECT_EQ(Marker(doc, 5), c.Marker);
  }
}

// An object stream whose N is beyond 32 bits is still one: N is cut to the
// pairs its header holds, as a smaller N too large is.
TEST(XRefRead, ObjectStreamWithNBeyond32Bits) {
  const std::string s = Replace(HybridFile(), "/N 1 ", "/N " + std::string(30, '9') + " ");
  TPDFDocument doc;
  ASSERT_EQ(doc.LoadFromBytes(s, ""), lrLoaded);
  EXPECT_EQ(Marker(doc, 5), "compressed");
  EXPECT_NE(doc.FLoadNotes.find("Object stream 6 claims 2147483647 objects, its header holds 1"), std::string::npos)
      << doc.FLoadNotes;
}

TEST(XRefRead, XRefStreamWithIndirectLengthGivesNoEntries) {
  std::vector<TObj> objs = SimpleDoc(1);
  TFile f = Build(objs);
  std::string head = f.Bytes.substr(0, size_t(f.XRefPos));
  int64_t objstm = 0, xstm = 0;
  std::string s = ObjStmAndXRefStream(head, objstm, xstm);
  s = Replace(s, "/Length 12 /Type /XRef", "/Length 9 0 R /Type /XRef");
  s += "9 0 obj\n12\nendobj\nstartxref\n" + std::to_string(xstm) + "\n%%EOF\n";
  TPDFXRefReader reader(s.data(), int64_t(s.size()));
  int items = 0;
  reader.FOnXRefItem = [&](int32_t, int32_t, char, int64_t) { ++items; };
  EXPECT_TRUE(reader.ReadXRef(reader.FindXRefPos()));
  EXPECT_EQ(items, 0);
  // Without entries there is no page tree root; the file is then scanned
  // and opens from the object headers.
  TPDFDocument doc;
  ASSERT_EQ(doc.LoadFromBytes(s, ""), lrLoaded);
  EXPECT_TRUE(doc.FRepaired);
  EXPECT_EQ(PageCount(doc), 1);
  EXPECT_EQ(Marker(doc, 5), "compressed");  // found inside the scanned object stream
}

// A cross-reference stream whose W gives the type column no bytes: every
// entry is an object in use at the offset of its second column.
TEST(XRefRead, XRefStreamWithoutATypeColumnListsObjectsInUse) {
  std::vector<TObj> objs = SimpleDoc(1);
  TFile f = Build(objs);
  std::string s = f.Bytes.substr(0, size_t(f.XRefPos));
  std::string entries;
  for (int n = 1; n <= 3; ++n)
    entries += std::string(1, char(f.Offsets[n] >> 8)) + char(f.Offsets[n] & 0xFF) + '\0';
  const int64_t xstm = int64_t(s.size());
  s += "4 0 obj\n" + Stream(entries, " /Type /XRef /Size 5 /Index [1 3] /W [0 2 1] /Root 1 0 R") + "\nendobj\n";
  s += "startxref\n" + std::to_string(xstm) + "\n%%EOF\n";
  TPDFXRefReader reader(s.data(), int64_t(s.size()));
  std::vector<std::pair<char, int64_t>> items;
  reader.FOnXRefItem = [&](int32_t, int32_t, char Kind, int64_t Offset) { items.push_back({Kind, Offset}); };
  ASSERT_TRUE(reader.ReadXRef(reader.FindXRefPos()));
  ASSERT_EQ(items.size(), 3u);
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(items[size_t(n - 1)].first, 'n') << n;
    EXPECT_EQ(items[size_t(n - 1)].second, f.Offsets[n]) << n;
  }
  TPDFDocument doc;
  ASSERT_EQ(doc.LoadFromBytes(s, ""), lrLoaded);
  EXPECT_FALSE(doc.FRepaired);
  EXPECT_EQ(PageCount(doc), 1);
}

TEST(XRefRead, RebuildPrefersTheLastDefinitionAndFindsACatalog) {
  std::vector<TObj> objs = SimpleDoc(1);
  objs.push_back({4, "<< /M (first) >>"});
  objs.push_back({4, "<< /M (second) >>"});
  TFile f = Build(objs);
  // No cross-reference data and no trailer at all.
  std::string s = f.Bytes.substr(0, size_t(f.XRefPos));
  TPDFDocument doc;
  ASSERT_EQ(doc.LoadFromBytes(s, ""), lrLoaded);
  EXPECT_TRUE(doc.FRepaired);
  EXPECT_EQ(Marker(doc, 4), "second");
  EXPECT_EQ(PageCount(doc), 1);
}

TEST(XRefRead, RebuildTakesTheNewestTrailer) {
  // An original body and trailer, then an update with a new catalog (two
  // pages of 300 x 400), a new Info and a trailer naming them; the last
  // startxref points nowhere, so the file is scanned. The trailer of the
  // update is the newest and must win: its Root, its Info and its lack of
  // Encrypt, where the older trailer names a security handler no empty
  // password opens.
  const std::string Handler =
      "<< /Filter /Standard /V 2 /R 3 /Length 128 /P -4 /O <" + std::string(64, 'A') + "> /U <" +
      std::string(64, 'B') + "> >>";
  for (const bool OldEncrypt : {false, true}) {
    SCOPED_TRACE(OldEncrypt ? "older trailer with Encrypt" : "older trailer without Encrypt");
    std::vector<TObj> objs = SimpleDoc(1);
    objs.push_back({4, "<< /Title (Old title) >>"});
    objs.push_back({5, Handler});
    const TFile base = Build(objs, std::string("/Root 1 0 R /Info 4 0 R") + (OldEncrypt ? " /Encrypt 5 0 R" : ""));
    std::string s = Update(base,
                           {{6, "<< /Type /Catalog /Pages 7 0 R >>"},
                            {7, "<< /Type /Pages /Kids [8 0 R 9 0 R] /Count 2 >>"},
                            {8, "<< /Type /Page /Parent 7 0 R /MediaBox [0 0 300 400] >>"},
                            {9, "<< /Type /Page /Parent 7 0 R /MediaBox [0 0 300 400] >>"},
                            {10, "<< /Title (New title) >>"}},
                           "", "/Size 11 /Root 6 0 R /Info 10 0 R");
    const size_t last = s.rfind("startxref\n");
    s = s.substr(0, last) + "startxref\n99999999\n%%EOF\n";
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromBytes(s, ""), lrLoaded);
    EXPECT_TRUE(doc.FRepaired);
    EXPECT_EQ(doc.GetEncrypted(), peDecrypted);
    EXPECT_EQ(PageCount(doc), 2);
    auto* title = doc.GetInfoDict() ? PDFCast<TPDFString>(doc.GetInfoDict()->Get("Title")) : nullptr;
    EXPECT_EQ(title ? title->AsString() : "<none>", "New title");
  }
}

TEST(XRefRead, ObjectHeaderSearchAroundTheRecordedPosition) {
  std::vector<TObj> objs = SimpleDoc(1);
  objs.push_back({12, "<< /M (twelve) >>"});
  TFile f = Build(objs);
  auto shifted = [&](int64_t delta) {
    char old[11], now[11];
    std::snprintf(old, sizeof old, "%010lld", static_cast<long long>(f.Offsets[12]));
    std::snprintf(now, sizeof now, "%010lld", static_cast<long long>(f.Offsets[12] + delta));
    return Replace(f.Bytes, std::string(old) + " 00000 n", std::string(now) + " 00000 n");
  };
  struct Case {
    int64_t Delta;
    bool Found;
  } cases[] = {{-1, true}, {-6, true}, {3, true}, {7, true}, {8, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Delta);
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromBytes(shifted(c.Delta), ""), lrLoaded);
    EXPECT_EQ(Marker(doc, 12), c.Found ? "twelve" : "<none>");
    EXPECT_EQ(doc.GetObjectDecodeError(12), !c.Found);
  }
}

TEST(ObjectDecode, HeaderForms) {
  struct Case {
    const char* Body;
    bool Read;
  } cases[] = {
      {"12 0 obj<< /M (x) >>", true},
      {"12 0 obj(x)", true},
      {"12 0 obj[1 2]", true},
      {"12 0 obj/Name", true},
      {"12 0 obj<78>", false},
      {"12 0 objtrue", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Body);
    std::vector<TObj> objs = SimpleDoc(1);
    objs.push_back({12, "null"});
    TFile f = Build(objs);
    std::string s = Replace(f.Bytes, "12 0 obj\nnull", std::string(c.Body) + std::string(13 - std::string(c.Body).size() % 13, ' '));
    // Keep the table valid: the object's start did not move.
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromBytes(s, ""), lrLoaded);
    EXPECT_EQ(doc.GetObjectDecodeError(12), !c.Read);
  }
}

TEST(ObjectDecode, StreamLengthRecovery) {
  const std::string data = "0123456789abcdefghij";
  struct Case {
    const char* Name;
    std::string Dict;
    std::string Expected;
  } cases[] = {
      {"right length", "<< /Length 20 >>", data},
      {"10 too small", "<< /Length 10 >>", data},
      {"too large", "<< /Length 500 >>", data},
      {"no length", "<< >>", data + "\n"},
      {"length refers to itself", "<< /Length 5 0 R >>", data + "\n"},
      {"length refers to a number", "<< /Length 6 0 R >>", data},
      {"length is a name", "<< /Length /Twenty >>", "<dict>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<TObj> objs = SimpleDoc(1);
    objs.push_back({5, c.Dict + "\nstream\n" + data + "\nendstream"});
    objs.push_back({6, "20"});
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromBytes(Build(objs).Bytes, ""), lrLoaded);
    TPDFObject* o = doc.GetObject(5);
    auto* s = PDFCast<TPDFStream>(o);
    EXPECT_EQ(s ? s->RawData() : std::string("<dict>"), c.Expected);
    if (s) {
      EXPECT_EQ(s->GetDict()->IntValue("Length", -1), int(s->RawData().size()));
    }
  }
}

TEST(ObjectDecode, UnterminatedStringEndsWithItsObject) {
  // The string opened in the page never closes; the data of the next
  // object start with a ")". Read on through the rest of the file, the
  // string closed there and the page took what follows as its MediaBox.
  std::vector<TObj> objs = SimpleDoc(1);
  objs[2].Body = "<< /Type /Page /Parent 2 0 R /T (abc";
  objs.push_back({4, Stream(") /MediaBox [0 0 50 50]")});
  TPDFDocument doc;
  ASSERT_EQ(doc.LoadFromBytes(Build(objs).Bytes, ""), lrLoaded);
  auto* page = PDFCast<TPDFDictionary>(doc.GetObject(3));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->DictType(), "Page");
  EXPECT_EQ(page->FindValueByKeyName("MediaBox"), nullptr);
  EXPECT_EQ(page->FindValueByKeyName("T"), nullptr);
  auto* stream = PDFCast<TPDFStream>(doc.GetObject(4));
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->RawData(), ") /MediaBox [0 0 50 50]");
}

TEST(ObjectDecode, ReferenceCyclesAndLongChainsResolve) {
  std::vector<TObj> objs = SimpleDoc(1);
  // 20000 streams, each with its Length in the next one: resolving the first
  // nests parsing, which stops at a bound instead of exhausting the stack.
  // (A Length that is a stream is no number, so the outer ones stay
  // dictionaries; the last one has a plain number.)
  const int first = 10, count = 20000;
  for (int i = 0; i < count; ++i)
    objs.push_back({first + i, "<< /Length " + std::to_string(first + i + 1) + " 0 R >>\nstream\nabc\nendstream"});
  objs.push_back({first + count, "3"});
  objs.push_back({5, "6 0 R"});
  objs.push_back({6, "5 0 R"});
  objs.push_back({7, "<< /Self 7 0 R /Length 7 0 R >>\nstream\nxyz\nendstream"});
  TPDFDocument doc;
  ASSERT_EQ(doc.LoadFromBytes(Build(objs).Bytes, ""), lrLoaded);
  EXPECT_NE(doc.GetObject(first), nullptr);
  auto* s = PDFCast<TPDFStream>(doc.GetObject(first + count - 1));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->RawData(), "abc");
  auto* r = PDFCast<TPDFIndRef>(doc.GetObject(5));
  ASSERT_NE(r, nullptr);
  EXPECT_NE(r->Obj(), nullptr);
  auto* self = PDFCast<TPDFStream>(doc.GetObject(7));
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->RawData(), "xyz\n");  // found by searching, with the line end
  EXPECT_EQ(self->GetDict()->Get("Self"), self);
}

TEST(DocumentOpen, RootAndPagesProblems) {
  TFile noPages = Build({{1, "<< /Type /Catalog >>"}, {2, "<< /Type /Pages /Kids [] /Count 0 >>"}});
  TPDFDocument a;
  EXPECT_EQ(a.LoadFromBytes(noPages.Bytes, ""), lrNotLoadable);

  std::vector<TObj> objs = SimpleDoc(2);
  objs[1].Body = Replace(objs[1].Body, "/Type /Pages", "/Type /Pagez");
  objs.push_back({9, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"});
  TPDFDocument b;
  ASSERT_EQ(b.LoadFromBytes(Build(objs).Bytes, ""), lrLoaded);
  EXPECT_EQ(PageCount(b), 1);  // the last dictionary of type Pages
  EXPECT_EQ(b.GetPagesDict()->IndObjNum(), 9);

  TPDFDocument c;
  EXPECT_EQ(c.LoadFromBytes("", ""), lrNotLoadable);
  EXPECT_EQ(c.LoadFromBytes("%PDF-1.4\n", ""), lrNotLoadable);
  EXPECT_EQ(c.LoadFromBytes("not a pdf at all", ""), lrNotLoadable);
}

}  // namespace
}  // namespace huecheck
