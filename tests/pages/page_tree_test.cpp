// The page tree: lookup in flat, nested, damaged and looping trees, page
// geometry with inheritance, selection and the content merge.
#include <gtest/gtest.h>

#include "pdf/core/PDFDocument.h"
#include "pdf/pages/PDFPageTree.h"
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

TEST(PageTree, CountIsTakenFromTheRoot) {
  for (const char* count : {"-3", "/Three", "0"}) {
    SCOPED_TRACE(count);
    std::vector<TObj> objs = SimpleDoc(2);
    objs[1].Body = Replace(objs[1].Body, "/Count 2", std::string("/Count ") + count);
    TLoaded d(Build(objs).Bytes);
    EXPECT_EQ(d.Tree->GetPageCount(), 0);
    EXPECT_EQ(d.Tree->GetPageWidth(), 0);
  }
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
  // Node 3 lists the root again, node 4 lists itself; counts claim more
  // pages than exist.
  std::vector<TObj> objs{{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                         {2, "<< /Type /Pages /Kids [3 0 R] /Count 5 >>"},
                         {3, "<< /Type /Pages /Kids [2 0 R 4 0 R 5 0 R] /Count 5 >>"},
                         {4, "<< /Type /Pages /Kids [4 0 R] /Count 9 >>"},
                         {5, "<< /Type /Page /MediaBox [0 0 100 100] >>"}};
  TLoaded d(Build(objs).Bytes);
  for (int n = 1; n <= 5; ++n) d.Tree->GetPage(n);
  d.Tree->SetPage(3);
  SUCCEED();
}

TEST(PageTree, MissingKidBecomesABlankLetterPage) {
  std::vector<TObj> objs = SimpleDoc(1, "[0 0 200 300]");
  objs[1].Body = "<< /Type /Pages /Kids [3 0 R 99 0 R] /Count 3 >>";
  TLoaded d(Build(objs).Bytes);
  EXPECT_EQ(PageObj(*d.Tree, 1), 3);
  TPDFDictionary* blank = d.Tree->GetPage(2);
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank->DictType(), "Page");
  auto* kids = d.Doc.GetPagesDict()->GetArray("Kids");
  EXPECT_NE(PDFCast<TPDFIndRef>(kids->GetItem(1))->ObjNum, 99);  // the entry was replaced
  d.Tree->SetPage(2);
  EXPECT_EQ(d.Tree->Page(), 2);
  EXPECT_EQ(d.Tree->GetPageWidth(), 612);
  EXPECT_EQ(d.Tree->GetPageHeight(), 792);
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

}  // namespace
}  // namespace huecheck
