#include "pdf/engine/PageRaster.h"

#include <cmath>

#include "pdf/syntax/PDFObject.h"

namespace huecheck {

namespace {

// Renders Page; false when options other than 0 ask for no raster.
bool RenderPage(TPDFRenderer& Renderer, TPDFDictionary* Page, int Options, const TFloatRect& ClipArea,
                const std::vector<TOptionalContentState>& OCGStates, int CropType, std::string& ErrorDesc, double Dpi,
                const TRenderHooks& Hooks) {
  Renderer.FFonts = Hooks.Fonts;
  Renderer.FAcroForm = Hooks.AcroForm;
  Renderer.Budget().SetCancel(Hooks.Cancel);
  Renderer.FPaintObserver = Hooks.Observer;
  Renderer.FDPI = Dpi;
  Renderer.FCropType = CropType;
  Renderer.FOCGStateList = OCGStates;
  Renderer.ClearInitialClip();
  if (ClipArea.w > 0 && ClipArea.h > 0) Renderer.AddInitialClip(ClipArea.x, ClipArea.y, ClipArea.w, ClipArea.h);
  if (Options != 0) return false;  // other output formats are not produced here
  Renderer.FPageDict = Page;
  Renderer.Render();
  ErrorDesc = Renderer.ErrorDesc();
  if (Hooks.Work) *Hooks.Work = Renderer.Budget().Spent();
  return true;
}

}  // namespace

void RenderPageToBMP(TPDFDictionary* Page, int Options, const TFloatRect& ClipArea,
                     const std::vector<TOptionalContentState>& OCGStates, int CropType, std::string& ErrorDesc,
                     std::vector<uint8_t>& Target, const TRenderSettings& Settings, double Dpi,
                     const TRenderHooks& Hooks) {
  TPDFRenderer Renderer(Settings);
  if (!RenderPage(Renderer, Page, Options, ClipArea, OCGStates, CropType, ErrorDesc, Dpi, Hooks)) return;
  Target.clear();
  const double PerMetre = std::trunc(Dpi * 1000.0 / 25.4);
  const int32_t Resolution = std::isfinite(PerMetre) && std::fabs(PerMetre) < 2e9 ? int32_t(PerMetre) : 0;
  Renderer.Bitmap().SaveToBMP(Target, Resolution);
}

void RenderPageToBitmap(TPDFDictionary* Page, int Options, const TFloatRect& ClipArea,
                        const std::vector<TOptionalContentState>& OCGStates, int CropType, std::string& ErrorDesc,
                        TBitmap24& Target, const TRenderSettings& Settings, double Dpi,
                        const TRenderHooks& Hooks) {
  TPDFRenderer Renderer(Settings);
  if (!RenderPage(Renderer, Page, Options, ClipArea, OCGStates, CropType, ErrorDesc, Dpi, Hooks)) return;
  // The painter is gone once Render returns: the raster can change hands.
  // Its unused top byte is cleared, as a BMP would lose it.
  Target = std::move(Renderer.Bitmap());
  uint32_t* P = Target.Data();
  for (size_t I = 0, N = size_t(Target.Width()) * size_t(Target.Height()); I < N; ++I) P[I] &= 0xFFFFFFu;
}

namespace {

std::string RefText(const TPDFObject* O) {
  const auto* R = PDFCast<TPDFIndRef>(O);
  return R ? std::to_string(R->ObjNum) + " " + std::to_string(R->GenNum) + " R" : std::string();
}

bool ListsRef(TPDFArray* A, const std::string& Ref) {
  if (!A || Ref.empty()) return false;
  for (int i = 0; i < A->GetCount(); ++i)
    if (RefText(A->GetItem(i)) == Ref) return true;
  return false;
}

}  // namespace

std::vector<TOptionalContentState> BuildOCGStateList(TPDFDictionary* Catalog) {
  std::vector<TOptionalContentState> List;
  TPDFDictionary* OCP = Catalog ? Catalog->GetDict("OCProperties") : nullptr;
  TPDFArray* Groups = OCP ? OCP->GetArray("OCGs") : nullptr;
  if (!Groups) return List;
  TPDFDictionary* D = OCP->GetDict("D");
  const int Count = std::min(Groups->GetCount(), 65536);
  for (int i = 0; i < Count; ++i) {
    TPDFObject* Item = Groups->GetItem(i);
    TOptionalContentState E;
    if (auto* Ref = PDFCast<TPDFIndRef>(Item)) {
      E.HasRef = true;
      E.OCGObjNum = Ref->ObjNum;
      E.OCGGenNum = Ref->GenNum;
    }
    const std::string Ref = RefText(Item);
    if (D) {
      if (D->GetName("BaseState") == "OFF")
        E.Show = ListsRef(D->GetArray("ON"), Ref);
      else
        E.Show = !ListsRef(D->GetArray("OFF"), Ref);
      // A View usage application that names this group shows it.
      auto* Group = PDFCast<TPDFDictionary>(Ref.empty() ? Item : PDFCast<TPDFIndRef>(Item)->Obj());
      const std::string Name = Group ? Group->StringValue("Name") : std::string();
      if (TPDFArray* AS = D->GetArray("AS"); AS && Group) {
        for (int a = 0; a < AS->GetCount() && a < 1024 && !E.Show; ++a) {
          auto* App = PDFCast<TPDFDictionary>(AS->GetItemFollow(a));
          if (!App || App->GetName("Event") != "View") continue;
          TPDFObject* OCGs = App->Get("OCGs");
          auto* Arr = PDFCast<TPDFArray>(OCGs);
          const int N = Arr ? Arr->GetCount() : 1;
          for (int k = 0; k < N && k < 4096; ++k) {
            auto* G = PDFCast<TPDFDictionary>(Arr ? Arr->GetItemFollow(k) : OCGs);
            if (G && G->StringValue("Name") == Name) E.Show = true;
          }
        }
      }
    }
    List.push_back(E);
  }
  return List;
}

}  // namespace huecheck
