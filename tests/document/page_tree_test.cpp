// The page tree: lookup in flat, nested, damaged and looping trees, page
// geometry with inheritance, selection and the content merge.
#include <gtest/gtest.h>

#include <set>

#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/render/PDFRenderer.h"
#include "pdf/syntax/FlateFilter.h"
#include "tests/support/PdfWriter.h"
#include "tests/support/TestFiles.h"

namespace huecheck {
namespace {

using namespace test;

struct TLoaded {
  TPDFDocument Doc;
  TPDFPageTree* Tree = nullptr;
  explicit TLoaded(const std::string& Bytes) {
    TPDFPageTree::Install(Doc);
    EXPECT_EQ(Doc.LoadFromBytes(Bytes, ""), lrLoaded);
    Tree = TPDFPageTree::Of(Doc);
  }
};

int PageObj(TPDFPageTree& T, int N) {
  TPDFDictionary* p = T.GetPage(N);
  return p ? p->IndObjNum() : 0;
}

TEST(PageTree, FlatAndNestedLookup) {
  TLoaded flat(Build(SimpleDoc(4)).Bytes);
  EXPECT_EQ(flat.Tree->GetPageCount(), 4);
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(PageObj(*flat.Tree, n), 2 + n);
  EXPECT_EQ(flat.Tree->GetPage(0), nullptr);
  EXPECT_EQ(flat.Tree->GetPage(5), nullptr);

  // Root -> [node A (5 pages), node B (5 pages)]; pages are objects 10..19.
  std::vector<TObj> objs{{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                         {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 10 >>"},
                         {3, "<< /Type /Pages /Parent 2 0 R /Kids [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R] /Count 5 >>"},
                         // Node B has no Type: Kids make it a Pages node.
                         {4, "<< /Parent 2 0 R /Kids [15 0 R 16 0 R 17 0 R 18 0 R 19 0 R] /Count 5 >>"}};
  for (int i = 10; i < 20; ++i)
    objs.push_back({i, "<< /Type /Page /Parent " + std::string(i < 15 ? "3" : "4") + " 0 R >>"});
  TLoaded nested(Build(objs).Bytes);
  EXPECT_EQ(PageObj(*nested.Tree, 7), 16);
  EXPECT_EQ(PageObj(*nested.Tree, 1), 10);
  EXPECT_EQ(PageObj(*nested.Tree, 10), 19);
  EXPECT_EQ(nested.Tree->FindPage(16, 0), 7);
}

TEST(PageTree, CountWithoutPagesIsNotTrusted) {
  // A root Count that is negative, not a number, zero or missing while the
  // tree holds pages: the pages the tree holds are counted.
  for (const char* count : {"/Count -3", "/Count /Three", "/Count 0", ""}) {
    SCOPED_TRACE(count);
    std::vector<TObj> objs = SimpleDoc(2, "[0 0 200 300]");
    objs[1].Body = Replace(objs[1].Body, "/Count 2", count);
    TLoaded d(Build(objs).Bytes);
    EXPECT_EQ(d.Tree->GetPageCount(), 2);
    EXPECT_EQ(PageObj(*d.Tree, 2), 4);
    EXPECT_EQ(d.Tree->GetPageWidth(), 200);
  }
  // A tree that holds nothing has no page, whatever its Count says.
  TLoaded empty(Build({{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [] >>"}}).Bytes);
  EXPECT_EQ(empty.Tree->GetPageCount(), 0);
  EXPECT_EQ(empty.Tree->GetPageWidth(), 0);
}

TEST(PageTree, HugeCountIsCheckedAgainstTheTree) {
  // A claim of two thousand million pages over a tree of two (one of them a
  // kid that cannot be read): the checker would otherwise render them all.
  std::vector<TObj> objs{{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                         {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 9 0 R] /Count 2000000000 >>"},
                         {3, "<< /Type /Page /MediaBox [0 0 100 100] >>"},
                         {4, "<< /Type /Pages /Kids [2 0 R 4 0 R] /Count 7 >>"}};
  TLoaded d(Build(objs).Bytes);
  EXPECT_EQ(d.Tree->GetPageCount(), 2);
  // Claims a few thousand pages are taken as they stand.
  objs[1].Body = "<< /Type /Pages /Kids [3 0 R] /Count 4000 >>";
  TLoaded small(Build(objs).Bytes);
  EXPECT_EQ(small.Tree->GetPageCount(), 4000);
}

TEST(PageTree, RepairWhenTheHighestObjectNumberIsTaken) {
  // The blank page that replaces the missing kid needs a new object number,
  // above the file's 2147483647. No table: the file is opened by scanning.
  const std::string bytes =
      "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
      "2 0 obj\n<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 3 >>\nendobj\n"
      "3 0 obj\n<< /Type /Page /MediaBox [0 0 100 100] >>\nendobj\n"
      "2147483647 0 obj\n<< /Whatever 1 >>\nendobj\n"
      "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
  TLoaded d(bytes);
  TPDFDictionary* blank = d.Tree->GetPage(2);
  ASSERT_NE(blank, nullptr);
  EXPECT_GT(blank->IndObjNum(), 0);
  EXPECT_EQ(d.Doc.GetObject(blank->IndObjNum()), blank);
  EXPECT_NE(d.Doc.GetObject(2147483647), nullptr);
}

TEST(PageTree, LoopingTreesTerminate) {
  // Node 3 lists the root again, node 4 lists itself; nodes met again are
  // passed over. Node 4's Count takes page numbers from what node 3 claims:
  // claiming 9, it takes all five and leaves none for page 5, which the walk
  // then never reaches; claiming none, page 5 becomes page 1 and the other
  // numbers the root claims have no page.
  struct {
    const char* Count4;
    std::vector<int> Pages;  // the object of pages 1..5; 0 where none
  } Cases[] = {{"9", {0, 0, 0, 0, 0}}, {"0", {5, 0, 0, 0, 0}}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string("node 4 claims ") + C.Count4);
    std::vector<TObj> objs{{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                           {2, "<< /Type /Pages /Kids [3 0 R] /Count 5 >>"},
                           {3, "<< /Type /Pages /Kids [2 0 R 4 0 R 5 0 R] /Count 5 >>"},
                           {4, "<< /Type /Pages /Kids [4 0 R] /Count " + std::string(C.Count4) + " >>"},
                           {5, "<< /Type /Page /MediaBox [0 0 100 100] >>"}};
    TLoaded d(Build(objs).Bytes);
    ASSERT_EQ(d.Tree->GetPageCount(), 5);
    std::vector<int> found;
    for (int n = 1; n <= 5; ++n) found.push_back(PageObj(*d.Tree, n));
    EXPECT_EQ(found, C.Pages);
    EXPECT_EQ(PageObj(*d.Tree, 6), 0);
    // Each of the five Kids entries was looked at once.
    EXPECT_LE(d.Tree->KidsWalked(), 5);
    // Selecting each number selects what the walk found.
    for (int n = 1; n <= 5; ++n) {
      d.Tree->SetPage(n);
      EXPECT_EQ(d.Tree->PageDict() ? d.Tree->PageDict()->IndObjNum() : 0, C.Pages[size_t(n - 1)]) << n;
    }
    if (C.Pages[0]) {
      d.Tree->SetPage(1);
      EXPECT_EQ(d.Tree->GetPageWidth(), 100);
    }
  }
}

TEST(PageTree, MissingKidBecomesABlankLetterPage) {
  // Count 3 has the tree walked; Count 2 makes it flat (entry n-1 is page n).
  for (const char* Count : {"3", "2"}) {
    SCOPED_TRACE(std::string("Count ") + Count);
    std::vector<TObj> objs = SimpleDoc(1, "[0 0 200 300]");
    objs[1].Body = std::string("<< /Type /Pages /Kids [3 0 R 99 0 R] /Count ") + Count + " >>";
    TLoaded d(Build(objs).Bytes);
    EXPECT_EQ(PageObj(*d.Tree, 1), 3);
    TPDFDictionary* blank = d.Tree->GetPage(2);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->DictType(), "Page");
    auto* kids = d.Doc.GetPagesDict()->GetArray("Kids");
    // The entry was replaced by an object numbered above every number the
    // file names, so that no reference to a missing object finds it.
    EXPECT_GT(PDFCast<TPDFIndRef>(kids->GetItem(1))->ObjNum, 99);
    d.Tree->SetPage(2);
    EXPECT_EQ(d.Tree->Page(), 2);
    EXPECT_EQ(d.Tree->GetPageWidth(), 612);
    EXPECT_EQ(d.Tree->GetPageHeight(), 792);
    // Selected first, without page 1 before it, all the same.
    TLoaded first(Build(objs).Bytes);
    first.Tree->SetPage(2);
    EXPECT_EQ(first.Tree->Page(), 2);
    EXPECT_EQ(first.Tree->GetPageHeight(), 792);
  }
}

// Kids of N references; Count as given (N + 1 keeps the tree from counting
// as flat, so that every page is found by walking it).
std::string KidsFile(int N, const std::string& Ref, int Count) {
  std::string kids;
  kids.reserve(size_t(N) * (Ref.size() + 1));
  for (int i = 0; i < N; ++i) kids += Ref + ' ';
  return Build({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                {2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(Count) + " >>"},
                {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>"}})
      .Bytes;
}

TEST(PageTree, APassOverEveryPageWalksEachKidOnce) {
  // A hundred thousand kids that point nowhere, each a blank Letter page,
  // and an entry that is no page, so that the tree is not flat: found by
  // walking the tree again for every page, the pass took hours.
  constexpr int kKids = 100000;
  {
    TLoaded d([&] {
      std::string kids;
      for (int i = 0; i < kKids; ++i) kids += std::to_string(100 + i) + " 0 R ";
      return Build({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                    {2, "<< /Type /Pages /Kids [" + kids + "null] /Count " + std::to_string(kKids + 1) + " >>"}})
          .Bytes;
    }());
    // The claim beyond a few thousand pages is checked against the tree.
    ASSERT_EQ(d.Tree->GetPageCount(), kKids);
    std::set<TPDFDictionary*> pages;
    for (int n = 1; n <= kKids; ++n) {
      TPDFDictionary* p = d.Tree->GetPage(n);
      ASSERT_NE(p, nullptr) << n;
      ASSERT_EQ(p->DictType(), "Page");
      pages.insert(p);
    }
    EXPECT_EQ(int(pages.size()), kKids);  // one blank page each
    EXPECT_LE(d.Tree->KidsWalked(), kKids);
    EXPECT_EQ(d.Tree->GetPage(kKids), d.Tree->GetPage(kKids));  // found again, not made again
    d.Tree->SetPage(kKids / 2);
    EXPECT_EQ(d.Tree->GetPageWidth(), 612);
    EXPECT_EQ(d.Tree->GetPageHeight(), 792);
  }
  {
    // One page listed a hundred thousand times: every page is that page.
    TLoaded d(KidsFile(kKids, "3 0 R", kKids - 1));
    ASSERT_EQ(d.Tree->GetPageCount(), kKids - 1);
    for (int n = 1; n < kKids; ++n) ASSERT_EQ(PageObj(*d.Tree, n), 3) << n;
    EXPECT_LE(d.Tree->KidsWalked(), kKids);
    d.Tree->SetPage(kKids - 1);
    EXPECT_EQ(d.Tree->GetPageWidth(), 200);
  }
  {
    // Flat trees (Count equal to the Kids) find page n as entry n - 1; a kid
    // that points nowhere becomes a blank page there, as on the walk (not
    // "no page", which would leave the page selected before on show).
    TLoaded d(KidsFile(1000, "9 0 R", 1000));
    ASSERT_EQ(d.Tree->GetPageCount(), 1000);
    TPDFDictionary* blank = d.Tree->GetPage(500);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->DictType(), "Page");
    EXPECT_EQ(d.Tree->GetPage(500), blank);  // found again, not made again
    EXPECT_LE(d.Tree->KidsWalked(), 1000);
  }
}

TEST(PageTree, NodeCountsPlacePagesAsBefore) {
  // Node A claims three pages but holds one; node B claims one but holds
  // two. A's missing pages have no page, B's second page is never reached,
  // and a node listed twice counts once.
  std::vector<TObj> objs{{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                         {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R 7 0 R] /Count 6 >>"},
                         {3, "<< /Type /Pages /Kids [5 0 R] /Count 3 >>"},
                         {4, "<< /Type /Pages /Kids [6 0 R 7 0 R] /Count 1 >>"},
                         {5, "<< /Type /Page >>"},
                         {6, "<< /Type /Page >>"},
                         {7, "<< /Type /Page >>"}};
  TLoaded d(Build(objs).Bytes);
  ASSERT_EQ(d.Tree->GetPageCount(), 6);
  const int expected[] = {5, 0, 0, 6, 7, 0};
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(PageObj(*d.Tree, n), expected[n - 1]) << n;
  // Random order gives the same pages.
  TLoaded again(Build(objs).Bytes);
  for (int n : {5, 1, 4, 2}) EXPECT_EQ(PageObj(*again.Tree, n), expected[n - 1]) << n;
}

TEST(PageTree, MergedContentStopsAtTheLimit) {
  // One stream that inflates to 64 KiB, named ten thousand times: merged in
  // full that was 640 MiB, and copied once more.
  const std::string data(size_t(64) << 10, 'n');
  const std::string packed = FlateEncode(data);
  std::string contents;
  for (int i = 0; i < 10000; ++i) contents += "5 0 R ";
  std::vector<TObj> objs = SimpleDoc(1);
  objs[2].Body = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents [" + contents + "] >>";
  objs.push_back({5, Stream(packed, " /Filter /FlateDecode")});
  TLoaded d(Build(objs).Bytes);
  d.Tree->SetPage(1);
  EXPECT_EQ(d.Tree->GetLayerCount(), 10001);
  constexpr size_t kLimit = size_t(1) << 20;
  ASSERT_TRUE(d.Tree->CombineLayers(kLimit));
  d.Tree->SetPage(1);
  ASSERT_EQ(d.Tree->GetLayerCount(), 1);
  // The layers in order, each after a blank, up to the limit; then the end
  // of the wrapper.
  std::string expected = "q\n";
  while (expected.size() < kLimit) expected += ' ' + data;
  expected.resize(kLimit);
  expected += "\nQ\n";
  EXPECT_TRUE(d.Tree->PageContent()[0]->RawData() == expected);
  // The default is what the renderer reads of a page.
  EXPECT_EQ(TPDFPageTree::MaxMergedContent, TPDFRenderer::MaxContentBytes);
}

TEST(PageTree, PageListedManyTimesIsMergedOnce) {
  // Selecting and merging every listing of one page object: each merge
  // wrapped the last one again, so content and work grew with every page.
  std::vector<TObj> objs{{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {5, Stream("0 g")}};
  std::string kids;
  for (int i = 0; i < 2000; ++i) kids += "3 0 R ";
  objs.push_back({2, "<< /Type /Pages /Kids [" + kids + "] /Count 1999 >>"});
  objs.push_back({3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 5 0 R >>"});
  TLoaded d(Build(objs).Bytes);
  for (int n = 1; n <= d.Tree->GetPageCount(); ++n) {
    d.Tree->SetPage(n);
    ASSERT_TRUE(d.Tree->CombineLayers());
    d.Tree->SetPage(n);
  }
  EXPECT_EQ(d.Tree->ContentData(), "q\n 0 g \nQ\n");
}

TEST(PageTree, TreeThatLeadsToNoPageGivesWayToThePagesOfTheFile) {
  // The root's Kids loop back to it, or are no array: the pages of the file
  // by their type, in file order (object 4 stands before object 3).
  for (const char* root : {"<< /Type /Pages /Kids [2 0 R] /Count 2 >>", "<< /Type /Pages /Kids 3 0 R ] /Count 2 >>",
                           "<< /Type /Pages /Kids [] /Count 5 >>"}) {
    SCOPED_TRACE(root);
    TLoaded d(Build({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                     {2, root},
                     {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] >>"},
                     {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 200] >>"},
                     {5, "<< /Type /Pages /Kids [] >>"}})
                  .Bytes);
    ASSERT_EQ(d.Tree->GetPageCount(), 2);
    EXPECT_EQ(PageObj(*d.Tree, 1), 4);
    EXPECT_EQ(PageObj(*d.Tree, 2), 3);
    d.Tree->SetPage(1);
    EXPECT_EQ(d.Tree->GetPageWidth(), 400);
  }
}

TEST(PageTree, Geometry) {
  // Pages of the fixture: 1 inherits 595 x 842 from its node, 2 has
  // [10 20 300 400], 3 has [0 0 300 400] and Rotate 90.
  TLoaded d(Fixture("base.pdf"));
  struct Case {
    int Page;
    double W, H;
    int Rotate;
  } cases[] = {{1, 595, 842, 0}, {2, 290, 380, 0}, {3, 300, 400, 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Page);
    d.Tree->SetPage(c.Page);
    EXPECT_EQ(d.Tree->GetPageWidth(), c.W);
    EXPECT_EQ(d.Tree->GetPageHeight(), c.H);
    EXPECT_EQ(TPDFPageTree::PageRotate(d.Tree->PageDict()), c.Rotate);
    TPDFPageBox box;
    ASSERT_TRUE(TPDFPageTree::PageBox(d.Tree->PageDict(), "MediaBox", box));
    EXPECT_EQ(box.Width(), c.W);
    ASSERT_NE(TPDFPageTree::PageResources(d.Tree->PageDict()), nullptr);  // from the root
  }
  d.Tree->SetPage(9);  // out of range: the selection stays
  EXPECT_EQ(d.Tree->Page(), 3);
}

TEST(PageTree, MissingOrEmptyMediaBoxGivesTheDefault) {
  struct Case {
    const char* Name;
    std::string Page, Root;
    double W, H;
  } cases[] = {
      {"none anywhere", "<< /Type /Page /Parent 2 0 R >>", "", 612, 792},
      {"empty box", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 0 0] >>", "", 612, 792},
      {"root box without parent link", "<< /Type /Page >>", "/MediaBox [0 0 100 200]", 100, 200},
      {"flipped box", "<< /Type /Page /MediaBox [300 400 0 0] >>", "", 300, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TLoaded d(Build({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                     {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 " + c.Root + " >>"},
                     {3, c.Page}})
                  .Bytes);
    EXPECT_EQ(d.Tree->GetPageWidth(), c.W);
    EXPECT_EQ(d.Tree->GetPageHeight(), c.H);
    TPDFPageBox box;
    EXPECT_TRUE(TPDFPageTree::PageBox(d.Tree->PageDict(), "MediaBox", box));
  }
}

TEST(PageTree, SelectionKeepsOneTrailingLayer) {
  TLoaded d(Fixture("base.pdf"));
  d.Tree->SetPage(2);
  const int layers = d.Tree->GetLayerCount();
  EXPECT_EQ(layers, 3);  // two streams and the empty layer added for editing
  d.Tree->SetPage(1);
  d.Tree->SetPage(2);
  EXPECT_EQ(d.Tree->GetLayerCount(), layers);
  EXPECT_TRUE(TPDFPageTree::IsLayer(d.Tree->PageContent().back()));

  TLoaded empty(Build(SimpleDoc(1)).Bytes);  // a page without Contents
  EXPECT_TRUE(empty.Tree->FNoContent);
  EXPECT_EQ(empty.Tree->GetLayerCount(), 1);
  EXPECT_EQ(empty.Tree->ContentData(), "");
}

TEST(PageTree, MergeWrapsTheLayersInOneStream) {
  std::vector<TObj> objs = SimpleDoc(2);
  objs[2].Body = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents [5 0 R 6 0 R] >>";
  objs[3].Body = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents [5 0 R 7 0 R] >>";
  objs.push_back({5, Stream("A")});
  objs.push_back({6, Stream("B")});
  objs.push_back({7, Stream("C")});
  TLoaded d(Build(objs).Bytes);
  d.Tree->SetPage(1);
  ASSERT_TRUE(d.Tree->CombineLayers());
  d.Tree->SetPage(1);
  EXPECT_EQ(d.Tree->GetLayerCount(), 1);
  EXPECT_EQ(d.Tree->ContentData(), "q\n A B \nQ\n");
  EXPECT_EQ(d.Tree->PageContent()[0]->GetDict()->FindValueByKeyName("Filter"), nullptr);
  // Stream 5 is shared with page 2, whose content stays whole.
  d.Tree->SetPage(2);
  EXPECT_EQ(d.Tree->ContentData(), "A\nC\n");
  ASSERT_TRUE(d.Tree->CombineLayers());
  d.Tree->SetPage(2);
  EXPECT_EQ(d.Tree->ContentData(), "q\n A C \nQ\n");
}

// Selecting and merging pages one after another: each page is given back as
// the file has it when the next one is selected, the objects made for it
// serve the next page, and a page selected again merges as the first time.
TEST(PageTree, PagesDoneAreGivenBackAndTheirObjectsServeTheNext) {
  std::vector<TObj> objs = SimpleDoc(4);
  objs[2].Body = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 8 0 R >>";        // a stream
  objs[3].Body = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents [8 0 R 9 0 R] >>";  // an array
  objs[4].Body = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 10 0 R >>";       // a shared array
  objs[5].Body = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>";                        // none
  objs.push_back({8, Stream("A")});
  objs.push_back({9, Stream("B")});
  objs.push_back({10, "[9 0 R 8 0 R]"});
  TLoaded d(Build(objs).Bytes);
  const char* Merged[] = {"q\n A \nQ\n", "q\n A B \nQ\n", "q\n B A \nQ\n", "q\n \nQ\n"};
  std::vector<std::string> Before;
  for (int p = 1; p <= 4; ++p) Before.push_back(d.Tree->GetPage(p)->Output());
  const std::string SharedBefore = d.Doc.GetObject(10)->Output();
  int32_t ObjectsAfterFirstPass = 0;
  for (int pass = 0; pass < 3; ++pass) {
    for (int p = 1; p <= 4; ++p) {
      SCOPED_TRACE("pass " + std::to_string(pass) + ", page " + std::to_string(p));
      d.Tree->SetPage(p);
      ASSERT_TRUE(d.Tree->CombineLayers());
      d.Tree->SetPage(p);
      EXPECT_EQ(d.Tree->ContentData(), Merged[p - 1]);
    }
    d.Tree->SetPage(1);
    for (int p = 2; p <= 4; ++p) EXPECT_EQ(d.Tree->GetPage(p)->Output(), Before[size_t(p - 1)]);
    EXPECT_EQ(d.Doc.GetObject(10)->Output(), SharedBefore);
    if (pass == 0) ObjectsAfterFirstPass = d.Doc.Pool().GetObjectCount();
    EXPECT_EQ(d.Doc.Pool().GetObjectCount(), ObjectsAfterFirstPass);  // nothing grows with the pages done
  }
}

TEST(PageTree, APassOverManyPagesHoldsAboutOnePageAtATime) {
  // 6 000 distinct pages under nodes of 100, each with a content stream of
  // its own and a direct font dictionary; Count above what is trusted, so
  // that every page is read once to be counted. What was read for a page is
  // given back when the next is selected; a font dictionary a cache keeps,
  // and a page the caller changed, stay.
  const int Pages = 6000, PerNode = 100, Nodes = Pages / PerNode;
  std::vector<TObj> objs{{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
  std::string rootKids;
  for (int k = 0; k < Nodes; ++k) rootKids += std::to_string(3 + k) + " 0 R ";
  objs.push_back({2, "<< /Type /Pages /Kids [" + rootKids + "] /Count " + std::to_string(Pages) + " >>"});
  const int FirstPage = 3 + Nodes;
  for (int k = 0; k < Nodes; ++k) {
    std::string kids;
    for (int i = 0; i < PerNode; ++i) kids += std::to_string(FirstPage + 2 * (k * PerNode + i)) + " 0 R ";
    objs.push_back({3 + k, "<< /Type /Pages /Parent 2 0 R /Kids [" + kids + "] /Count " + std::to_string(PerNode) + " >>"});
  }
  for (int p = 0; p < Pages; ++p) {
    const int Num = FirstPage + 2 * p;
    objs.push_back({Num, "<< /Type /Page /Parent " + std::to_string(3 + p / PerNode) +
                             " 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 << /Type /Font "
                             "/Subtype /Type1 /BaseFont /Helvetica >> >> >> /Contents " +
                             std::to_string(Num + 1) + " 0 R >>"});
    objs.push_back({Num + 1, Stream("page " + std::to_string(p + 1))});
  }
  TLoaded d(Build(objs).Bytes);
  ASSERT_EQ(d.Tree->GetPageCount(), Pages);
  const int32_t AtStart = d.Doc.Pool().GetObjectCount();
  // A font dictionary kept by a cache, and a page changed by its caller.
  const int Kept = 17, Changed = 42;
  d.Tree->SetPage(Kept);
  d.Tree->GetPage(Kept)->GetDict("Resources")->GetDict("Font")->GetDict("F1")->Keep();
  d.Tree->SetPage(Changed);
  d.Tree->GetPage(Changed)->Add("Rotate", d.Doc.Pool().NewNumeric(90));
  for (int pass = 0; pass < 2; ++pass)
    for (int p = 1; p <= Pages; ++p) {
      d.Tree->SetPage(p);
      ASSERT_EQ(d.Tree->ContentData(), "page " + std::to_string(p) + "\n") << "page " << p;
    }
  // Pages done hold nothing; the pool holds about what it held at the start.
  EXPECT_LT(d.Doc.Pool().GetObjectCount(), AtStart + 200);
  EXPECT_FALSE(d.Doc.IsLoaded(FirstPage + 2 * (100 - 1)));
  EXPECT_TRUE(d.Doc.IsLoaded(FirstPage + 2 * (Kept - 1)));
  EXPECT_TRUE(d.Doc.IsLoaded(FirstPage + 2 * (Changed - 1)));
  EXPECT_EQ(d.Tree->GetPage(Changed)->IntValue("Rotate", 0), 90);
  // A page read again is the page it was.
  EXPECT_EQ(d.Tree->GetPage(100)->Output(), d.Doc.Pool().Decode(objs[size_t(2 + Nodes + 2 * 99)].Body)->Output());
}

}  // namespace
}  // namespace huecheck
