#include "pdf/document/PDFPageTree.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace huecheck {

namespace {

double NumberAt(TPDFArray* A, int32_t I) {
  auto* n = PDFCast<TPDFNumeric>(A->GetItemFollow(I));
  return n ? n->AsDouble() : 0.0;
}

// The type a page tree walk gives a dictionary: its Type, or "Pages" for one
// without Type that has Kids.
std::string NodeType(TPDFDictionary* D) {
  std::string type = D->DictType();
  if (type.empty() && D->FindIndexByKeyName("Kids") >= 0) type = "Pages";
  return type;
}

}  // namespace

TPDFPageTree::TPDFPageTree(TPDFDocument* Document, TPDFDictionary* Pages)
    : FDocument(Document), FPool(&Document->Pool()), FPagesDict(Pages) {
  // What is read from here on belongs to the pages (see ReleaseDonePage);
  // what the document read to open stays.
  FDocument->StartLoadLog();
  if (FPagesDict && !HasLeaf())
    if (TPDFDictionary* rebuilt = FDocument->RebuiltPagesDict()) FPagesDict = rebuilt;
  if (FPagesDict) SetPage(1);
}

void TPDFPageTree::Install(TPDFDocument& Document) {
  Document.FOnCreatePageTree = [](TPDFDocument& Doc, TPDFDictionary* Pages) -> std::unique_ptr<TPDFDocumentPart> {
    return std::make_unique<TPDFPageTree>(&Doc, Pages);
  };
  Document.ResetPageTree(nullptr);
}

TPDFPageTree* TPDFPageTree::Of(TPDFDocument& Document) {
  return dynamic_cast<TPDFPageTree*>(Document.PageTreePart());
}

int32_t TPDFPageTree::GetPageCount() {
  if (!FPagesDict) return 0;
  auto* n = PDFCast<TPDFNumeric>(FPagesDict->Get("Count"));
  int32_t count = n ? n->AsInteger() : 0;
  if (count < 0) count = 0;
  if (count == 0) {
    // No Count, or one of zero, while the tree holds pages: the Count is
    // not trusted and the pages are counted.
    if (FLeafCount < 0) FLeafCount = CountLeaves();
    count = int32_t(std::min<int64_t>(FLeafCount, INT32_MAX));
  } else if (count > ClaimedCountTrusted) {
    // A Count far above what the tree holds would have every missing page
    // rendered blank, up to two thousand million of them: beyond a few
    // thousand pages the claim is checked against the tree.
    if (FLeafCount < 0) FLeafCount = CountLeaves();
    if (FLeafCount < count) count = int32_t(FLeafCount);
  }
  return count;
}

int64_t TPDFPageTree::CountLeaves() {
  // The entries GetPage would find: page dictionaries, and kids that cannot
  // be read (each becomes a blank page); nodes seen before are not entered
  // again.
  std::set<TPDFDictionary*> seen{FPagesDict};
  std::vector<TPDFArray*> todo;
  if (TPDFArray* kids = FPagesDict->GetArray("Kids")) todo.push_back(kids);
  int64_t leaves = 0;
  while (!todo.empty()) {
    TPDFArray* kids = todo.back();
    todo.pop_back();
    for (int32_t i = 0; i < kids->GetCount(); ++i) {
      auto* ref = PDFCast<TPDFIndRef>(kids->GetItem(i));
      if (!ref) continue;
      const bool wasLoaded = FDocument->IsLoaded(ref->ObjNum);
      auto* d = PDFCast<TPDFDictionary>(ref->Obj());
      if (!d) {
        ++leaves;
        continue;
      }
      const std::string type = NodeType(d);
      if (type == "Pages") {
        if (!seen.insert(d).second) continue;
        KeepNode(d);
        if (TPDFArray* sub = d->GetArray("Kids")) todo.push_back(sub);
      } else {
        if (type == "Page" || d->FindIndexByKeyName("Contents") >= 0) ++leaves;
        // Read only to be counted: a count of a million pages holds none of them.
        if (!wasLoaded) FDocument->ReleaseObject(ref->ObjNum);
      }
    }
  }
  return leaves;
}

bool TPDFPageTree::HasLeaf() {
  // CountLeaves, stopped at the first leaf: for a sound tree that is the
  // first page, a few objects down.
  std::set<TPDFDictionary*> seen{FPagesDict};
  std::vector<std::pair<TPDFArray*, int32_t>> todo;
  if (TPDFArray* kids = FPagesDict->GetArray("Kids")) todo.push_back({kids, 0});
  while (!todo.empty()) {
    auto& [kids, next] = todo.back();
    if (next >= kids->GetCount()) {
      todo.pop_back();
      continue;
    }
    auto* ref = PDFCast<TPDFIndRef>(kids->GetItem(next++));
    if (!ref) continue;
    auto* d = PDFCast<TPDFDictionary>(ref->Obj());
    if (!d) return true;
    const std::string type = NodeType(d);
    if (type == "Pages") {
      if (!seen.insert(d).second) continue;
      if (TPDFArray* sub = d->GetArray("Kids")) todo.push_back({sub, 0});
    } else if (type == "Page" || d->FindIndexByKeyName("Contents") >= 0) {
      return true;
    }
  }
  return false;
}

void TPDFPageTree::Remember(TPDFIndRef* Ref, TPDFArray* Kids) {
  FPagePointer = Ref;
  FPagePointerArray = Kids;
  PageObjNum = Ref->ObjNum;
  PageGenNum = Ref->GenNum;
}

TPDFDictionary* TPDFPageTree::NewBlankPage() {
  TPDFDictionary* page = FPool->NewDictionary();
  page->Add("Type", FPool->NewCommonName("Page"));
  if (FParentNode && FParentNode->IsIndirect())
    page->Add("Parent", FPool->NewIndirectRef(FParentNode->IndObjNum(), FParentNode->IndGenNum()));
  page->Add("Resources", FPool->NewDictionary());
  page->Add("MediaBox", FPool->NewIntArray({0, 0, 612, 792}));
  page->Add("CropBox", FPool->NewIntArray({0, 0, 612, 792}));
  page->Add("Rotate", FPool->NewNumeric(0));
  return page;
}

TPDFDictionary* TPDFPageTree::GetPage(int32_t PageNumber) {
  const int32_t count = GetPageCount();
  if (PageNumber < 1 || PageNumber > count) return nullptr;
  FParentNode = FPagesDict;
  TPDFDictionary* result = nullptr;
  TPDFArray* kids = FPagesDict->GetArray("Kids");
  bool walk = kids != nullptr;

  if (kids && kids->GetCount() == count) {
    // A flat tree: entry n-1 is the page.
    walk = false;
    TPDFObject* item = kids->GetItem(PageNumber - 1);
    if (auto* ref = PDFCast<TPDFIndRef>(item)) {
      Remember(ref, kids);
      auto* d = PDFCast<TPDFDictionary>(ref->Obj());
      if (d && (d->DictType() == "Page" || d->FindIndexByKeyName("Contents") >= 0))
        result = d;
      else
        walk = true;  // a kid that cannot be read becomes a blank page there, as on the walk
    } else {
      walk = true;  // a direct entry: look for the page the slow way
    }
  }

  if (walk) result = WalkedPage(PageNumber, count);
  return result;
}

void TPDFPageTree::ResetWalk(int32_t Count) {
  FWalked.clear();
  FWalkedKids.clear();
  FWalk.clear();
  FEntered.clear();
  FWalkCount = Count;
  FEntered.insert(FPagesDict);
  KeepNode(FPagesDict);
  if (TPDFArray* kids = FPagesDict->GetArray("Kids")) {
    FWalkedKids.push_back({kids, FPagesDict});
    FWalk.push_back({0, 0, Count});
  }
}

TPDFDictionary* TPDFPageTree::WalkedPage(int32_t PageNumber, int32_t Count) {
  // The walk goes down the tree entry by entry, depth first, handing out
  // page numbers in order. A Pages node claims as many numbers as its Count
  // says (within what its parent claims): its pages take them in order,
  // numbers left over have no page, pages beyond are not reached. A node met
  // a second time (a tree that loops, or lists a node twice) is passed over,
  // and so are entries that are not references and dictionaries of other
  // types. A kid that cannot be read becomes a blank Letter page in place.
  // The walk stops as soon as page n has its place and goes on from there
  // for the next lookup.
  if (FWalkCount != Count) ResetWalk(Count);
  while (int64_t(FWalked.size()) < PageNumber && !FWalk.empty()) {
    TWalkFrame& f = FWalk.back();
    const TWalkedKids k = FWalkedKids[size_t(f.KidsId)];
    if (f.Next >= k.Kids->GetCount() || int64_t(FWalked.size()) >= f.End) {
      // The node's numbers that its pages did not take have no page.
      const int64_t end = std::min<int64_t>(f.End, Count);
      FWalk.pop_back();
      if (int64_t(FWalked.size()) < end) FWalked.resize(size_t(end));
      continue;
    }
    const int32_t i = f.Next++;
    const int32_t id = f.KidsId;
    ++FKidsWalked;
    auto* ref = PDFCast<TPDFIndRef>(k.Kids->GetItem(i));
    if (!ref) continue;
    auto* d = PDFCast<TPDFDictionary>(ref->Obj());
    if (!d) {
      FParentNode = k.Node;
      TPDFDictionary* page = NewBlankPage();
      k.Kids->ReplaceNoKill(i, FDocument->NewIndirect(page));
      FWalked.push_back({id, i});
      continue;
    }
    const std::string type = NodeType(d);
    if (type == "Pages") {
      if (!FEntered.insert(d).second) continue;
      KeepNode(d);
      auto* c = PDFCast<TPDFNumeric>(d->Get("Count"));
      const int64_t claim = c ? std::max<int64_t>(0, c->AsInteger()) : 0;
      if (TPDFArray* sub = d->GetArray("Kids")) {
        const int64_t end = std::min(int64_t(FWalked.size()) + claim, f.End);
        FWalkedKids.push_back({sub, d});
        FWalk.push_back({int32_t(FWalkedKids.size() - 1), 0, end});
      }
    } else if (type == "Page") {
      FWalked.push_back({id, i});
    }
  }
  if (int64_t(FWalked.size()) < PageNumber) return nullptr;
  const TPageSlot slot = FWalked[size_t(PageNumber - 1)];
  if (slot.KidsId < 0) return nullptr;
  const TWalkedKids k = FWalkedKids[size_t(slot.KidsId)];
  auto* ref = PDFCast<TPDFIndRef>(k.Kids->GetItem(slot.Index));
  auto* page = ref ? PDFCast<TPDFDictionary>(ref->Obj()) : nullptr;
  if (!page) return nullptr;
  FParentNode = k.Node;
  Remember(ref, k.Kids);
  return page;
}

TPDFStream* TPDFPageTree::NewLayer() {
  TPDFStream* s;
  if (!FSpareLayers.empty()) {
    s = FSpareLayers.back();
    FSpareLayers.pop_back();
    s->SetStream(std::string());
    if (!IsLayer(s)) s->GetDict()->Add("LC", FPool->NewName("Vtag"));
  } else {
    s = FPool->NewStream("", false);
    s->GetDict()->Add("LC", FPool->NewName("Vtag"));
    s->GetDict()->Add("Length", FPool->NewNumeric(0));
    FDocument->AddIndirectObject(s);
  }
  FEdits.Layers.push_back(s);
  return s;
}

TPDFArray* TPDFPageTree::NewContentsArray() {
  TPDFArray* a;
  if (!FSpareArrays.empty()) {
    a = FSpareArrays.back();
    FSpareArrays.pop_back();
  } else {
    a = FPool->NewArray();
  }
  FEdits.Arrays.push_back(a);
  return a;
}

TPDFIndRef* TPDFPageTree::NewRef(int32_t ObjNum, int32_t GenNum) {
  TPDFIndRef* r;
  if (!FSpareRefs.empty()) {
    r = FSpareRefs.back();
    FSpareRefs.pop_back();
    r->ObjNum = ObjNum;
    r->GenNum = GenNum;
  } else {
    r = FPool->NewIndirectRef(ObjNum, GenNum);
  }
  FEdits.Refs.push_back(r);
  return r;
}

TPDFIndRef* TPDFPageTree::NewRefTo(const TPDFObject* Obj) { return NewRef(Obj->IndObjNum(), Obj->IndGenNum()); }

void TPDFPageTree::NoteTouched(TPDFObject* Obj) {
  auto& T = FEdits.Touched;
  if (std::none_of(T.begin(), T.end(), [&](const auto& E) { return E.first == Obj; }))
    T.emplace_back(Obj, Obj->Changed());
}

void TPDFPageTree::SetContents(TPDFArray* Contents) {
  if (!FEdits.ContentsSaved) {
    FEdits.ContentsSaved = true;
    FEdits.Contents = FPageDict->FindValueByKeyName("Contents", false);
    NoteTouched(FPageDict);
  }
  FPageDict->Add("Contents", Contents);
}

void TPDFPageTree::AppendTo(TPDFArray* Contents, TPDFObject* Item) {
  const bool Ours = std::find(FEdits.Arrays.begin(), FEdits.Arrays.end(), Contents) != FEdits.Arrays.end();
  const bool Recorded = std::any_of(FEdits.Grown.begin(), FEdits.Grown.end(),
                                    [&](const auto& G) { return G.first == Contents; });
  if (!Ours && !Recorded) {
    FEdits.Grown.emplace_back(Contents, Contents->GetCount());
    NoteTouched(Contents);
  }
  Contents->Add(Item);
}

void TPDFPageTree::ReplaceIn(TPDFArray* Contents, int32_t Index, TPDFObject* Item) {
  if (std::find(FEdits.Arrays.begin(), FEdits.Arrays.end(), Contents) == FEdits.Arrays.end()) {
    FEdits.Replaced.emplace_back(Contents, Index, Contents->GetItem(Index));
    NoteTouched(Contents);
  }
  Contents->ReplaceNoKill(Index, Item);
}

void TPDFPageTree::ReleasePageEdits() {
  TPageEdits& E = FEdits;
  if (E.Page && E.ContentsSaved) {
    if (E.Contents)
      E.Page->Add("Contents", E.Contents);
    else
      E.Page->DeleteEntryByKeyName("Contents");
  }
  for (auto It = E.Replaced.rbegin(); It != E.Replaced.rend(); ++It)
    std::get<0>(*It)->ReplaceNoKill(std::get<1>(*It), std::get<2>(*It));
  for (auto It = E.Grown.rbegin(); It != E.Grown.rend(); ++It) It->first->TruncateNoKill(It->second);
  for (TPDFStream* S : E.Layers) {
    FMerged.erase(S);
    S->SetStream(std::string());
    FSpareLayers.push_back(S);
  }
  for (TPDFArray* A : E.Arrays) {
    A->TruncateNoKill(0);
    FSpareArrays.push_back(A);
  }
  FSpareRefs.insert(FSpareRefs.end(), E.Refs.begin(), E.Refs.end());
  // Undone, the file's objects are as they were read.
  for (const auto& [Obj, Was] : E.Touched) Obj->SetChanged(Was);
  E = TPageEdits{};
}

void TPDFPageTree::KeepNode(TPDFDictionary* Node) {
  // The walk holds nodes and their Kids arrays for the document's life.
  Node->Keep();
  if (TPDFArray* kids = Node->GetArray("Kids")) kids->Keep();
}

void TPDFPageTree::ReleaseDonePage(int32_t Next) {
  // Everything read while the page was selected (the page, its content,
  // resources, images, annotations) is given back, except the next page,
  // read to select it; what outlives a page is kept by its holder (fonts,
  // the walk's nodes) and stays, and so does anything changed.
  std::vector<int32_t> loaded = FDocument->TakeLoadLog();
  std::sort(loaded.begin(), loaded.end());
  loaded.erase(std::unique(loaded.begin(), loaded.end()), loaded.end());
  for (int32_t n : loaded)
    if (n != Next) FDocument->ReleaseObject(n);
  if (Next > 0) FDocument->NoteLoaded(Next);
}


bool TPDFPageTree::IsLayer(const TPDFStream* Stream) {
  if (!Stream) return false;
  auto* n = PDFCast<TPDFName>(Stream->GetDict()->FindValueByKeyName("LC", false));
  return n && n->Value() == "Vtag";
}

void TPDFPageTree::SetPage(int32_t PageNumber) {
  GotPageWidth = GotPageHeight = false;
  FPageWidth = FPageHeight = 0;
  FCanDraw = false;
  const int32_t count = GetPageCount();
  const int32_t number = (PageNumber >= 1 && PageNumber <= count) ? PageNumber : FPage;
  TPDFDictionary* page = GetPage(number);
  FPageDict = page;
  if (!page) return;
  if (FEdits.Page != page) {
    TPDFDictionary* done = FEdits.Page;
    ReleasePageEdits();
    FAnnots = nullptr;
    FPageContent.clear();
    if (done && ReleasePagesDone) ReleaseDonePage(page->IsIndirect() ? page->IndObjNum() : 0);
    FEdits.Page = page;
  }
  FPage = number;
  FAnnots = page->GetArray("Annots");

  TPDFArray* contents = nullptr;
  TPDFObject* value = page->FindValueByKeyName("Contents", false);
  if (!value) {
    if (number == 1 && !FPageOneSelected) {
      FNoContentOriginal = page->Output();
      FNoContent = true;
    }
    contents = NewContentsArray();
    contents->Add(NewRefTo(NewLayer()));
    SetContents(contents);
  } else if (auto* r = PDFCast<TPDFIndRef>(value)) {
    contents = PDFCast<TPDFArray>(r->Obj());
    if (!contents) {
      contents = NewContentsArray();
      contents->Add(NewRef(r->ObjNum, r->GenNum));
      SetContents(contents);
    }
  } else if (!(contents = PDFCast<TPDFArray>(value))) {
    contents = NewContentsArray();
    SetContents(contents);
  }
  if (number == 1) FPageOneSelected = true;

  // Keep a trailing layer of our own for later editing, or add one.
  TPDFObject* last = contents->GetCount() > 0 ? contents->GetItemFollow(contents->GetCount() - 1) : nullptr;
  auto* lastStream = PDFCast<TPDFStream>(last);
  const bool reusable = lastStream && (IsLayer(lastStream) || FUseUnsafeLayers) &&
                        (lastStream->RawData().size() <= MaxReusedLayerSize || LayersCombined);
  if (!reusable) AppendTo(contents, NewRefTo(NewLayer()));

  FPageContent.clear();
  for (int32_t i = 0; i < contents->GetCount(); ++i) {
    auto* s = PDFCast<TPDFStream>(contents->GetItemFollow(i));
    if (!s) {
      s = NewLayer();
      s->GetDict()->DeleteEntryByKeyName("LC");
      ReplaceIn(contents, i, NewRefTo(s));
    }
    FPageContent.push_back(s);
  }
  FLayer = int32_t(FPageContent.size());
  FCanDraw = true;
}

TPDFObject* TPDFPageTree::InheritedAttribute(TPDFDictionary* Page, std::string_view Key) {
  std::set<TPDFDictionary*> seen;
  for (int depth = 0; Page && depth < MaxInheritDepth && seen.insert(Page).second; ++depth) {
    if (TPDFObject* v = Page->Get(Key)) return v;
    Page = Page->GetDict("Parent");
  }
  return nullptr;
}

bool TPDFPageTree::PageBox(TPDFDictionary* Page, std::string_view Name, TPDFPageBox& Box) {
  auto* a = PDFCast<TPDFArray>(InheritedAttribute(Page, Name));
  if (!a || a->GetCount() != 4) return false;
  for (int32_t i = 0; i < 4; ++i)
    if (!PDFCast<TPDFNumeric>(a->GetItemFollow(i))) return false;
  const double x1 = NumberAt(a, 0), y1 = NumberAt(a, 1), x2 = NumberAt(a, 2), y2 = NumberAt(a, 3);
  Box = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  return true;
}

int TPDFPageTree::PageRotate(TPDFDictionary* Page) {
  auto* n = PDFCast<TPDFNumeric>(InheritedAttribute(Page, "Rotate"));
  if (!n) return 0;
  int r = int(n->AsInteger() % 360);
  if (r < 0) r += 360;
  return (r / 90) * 90;
}

TPDFDictionary* TPDFPageTree::PageResources(TPDFDictionary* Page) {
  return PDFCast<TPDFDictionary>(InheritedAttribute(Page, "Resources"));
}

double TPDFPageTree::GetPageWidth() {
  if (!GotPageWidth) GetPageHeight();
  return FPageWidth;
}

double TPDFPageTree::GetPageHeight() {
  if (GotPageHeight || !FPageDict) return FPageHeight;
  TPDFArray* box = nullptr;
  std::set<TPDFDictionary*> seen;
  TPDFDictionary* node = FPageDict;
  for (int depth = 0; node && depth < MaxInheritDepth && seen.insert(node).second; ++depth) {
    if ((box = PDFCast<TPDFArray>(node->Get("MediaBox")))) break;
    node = node->GetDict("Parent");
  }
  if (box) {
    FPageWidth = std::fabs(NumberAt(box, 2) - NumberAt(box, 0));
    FPageHeight = std::fabs(NumberAt(box, 3) - NumberAt(box, 1));
  }
  if (!box || FPageWidth == 0 || FPageHeight == 0) {
    // No MediaBox, or an empty one: the page gets the default size.
    DefaultPageWidth = 612;
    DefaultPageHeight = 792;
    if (auto* root = FPagesDict ? FPagesDict->GetArray("MediaBox") : nullptr) {
      DefaultPageWidth = std::fabs(NumberAt(root, 2) - NumberAt(root, 0));
      DefaultPageHeight = std::fabs(NumberAt(root, 3) - NumberAt(root, 1));
    }
    FPageDict->DeleteEntryByKeyName("MediaBox");
    FPageDict->Add("MediaBox", FPool->NewDoubleArray({0, 0, DefaultPageWidth, DefaultPageHeight}));
    FPageWidth = DefaultPageWidth;
    FPageHeight = DefaultPageHeight;
  }
  GotPageWidth = GotPageHeight = true;
  return FPageHeight;
}

double TPDFPageTree::GetUserUnit() {
  auto* n = FPageDict ? PDFCast<TPDFNumeric>(FPageDict->Get("UserUnit")) : nullptr;
  return n ? n->AsDouble() : 1.0;
}

TPDFDictionary* TPDFPageTree::GetResources() {
  if (!FPageDict) return nullptr;
  TPDFObject* v = FPageDict->Get("Resources");
  if (!v && FParentNode) v = FParentNode->Get("Resources");
  if (auto* d = PDFCast<TPDFDictionary>(v)) return d;
  TPDFDictionary* fresh = FPool->NewDictionary();
  FPageDict->Add("Resources", fresh);
  return fresh;
}

TPDFIndRef* TPDFPageTree::GetPageRef(int32_t PageNumber) {
  TPDFDictionary* page = GetPage(PageNumber);
  if (!page || !page->IsIndirect()) return nullptr;
  return FPool->NewIndirectRef(page->IndObjNum(), page->IndGenNum());
}

int32_t TPDFPageTree::FindPage(int32_t ObjNum, int32_t GenNum) {
  const int32_t count = GetPageCount();
  for (int32_t n = 1; n <= count; ++n) {
    TPDFDictionary* page = GetPage(n);
    if (page && page->IsIndirect() && page->IndObjNum() == ObjNum && page->IndGenNum() == GenNum) return n;
  }
  return 0;
}

std::string TPDFPageTree::ExtractContent() {
  if (FLayer < 1 || FLayer > GetLayerCount()) return {};
  return FPageContent[size_t(FLayer - 1)]->GetDecodedStream();
}

std::string TPDFPageTree::ContentData() {
  std::string out;
  for (size_t i = 0; i < FPageContent.size(); ++i) {
    if (i > 0) out += '\n';
    out += FPageContent[i]->GetDecodedStream();
  }
  return out;
}


bool TPDFPageTree::CombineLayers(size_t Limit) {
  LayersCombined = true;
  if (!FPageDict) return false;
  auto* contents = PDFCast<TPDFArray>(FPageDict->Get("Contents"));
  if (!contents) return false;
  // A page merged before (one page object listed many times in the tree)
  // is merged already: wrapping its content once more for every listing
  // would grow it, and the work, with each of them.
  if (FPageContent.size() == 1 && FMerged.count(FPageContent[0])) return true;
  // The merged text is built in place and held to what the renderer reads
  // of a page: a Contents array that names one large stream many times (or
  // many streams that each inflate to the limit) stops there.
  // A stream named again is copied from where it stands in the text
  // already, not decoded once more.
  std::string text = "q\n";
  std::unordered_map<const TPDFStream*, std::pair<size_t, size_t>> placed;  // stream -> offset, length
  for (TPDFStream* s : FPageContent) {
    if (text.size() >= Limit) break;
    text += ' ';
    const size_t room = Limit - std::min(Limit, text.size());
    if (auto it = placed.find(s); it != placed.end()) {
      text.append(text, it->second.first, std::min(it->second.second, room));
      continue;
    }
    if (placed.empty()) {
      // The first layer's decoded bytes become the text: decoded with room
      // for the wrapper, which moves in front of them, so that a large layer
      // is never held twice.
      std::string first = s->GetDecodedStream(16);
      if (first.size() > room) first.resize(room);
      placed[s] = {text.size(), first.size()};
      first.insert(0, text);
      text = std::move(first);
      continue;
    }
    std::string store;
    const std::string_view data = s->DecodedView(store).substr(0, room);
    placed[s] = {text.size(), data.size()};
    text.append(data);
  }
  text += "\nQ\n";
  // The merged content goes into a stream and a Contents array of its own:
  // the page's streams (and an indirect Contents array) may be shared with
  // other pages, which must keep their content.
  TPDFStream* merged = NewLayer();
  merged->SetStream(std::move(text));
  FMerged.insert(merged);
  TPDFArray* single = NewContentsArray();
  single->Add(NewRefTo(merged));
  SetContents(single);
  FPageContent.assign(1, merged);
  FLayer = 1;
  return true;
}

}  // namespace huecheck
