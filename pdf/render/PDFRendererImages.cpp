// The renderer's image hand-offs: image XObjects (with the per-render cache
// of decoded images) and inline images, drawn through the current matrix.
#include <algorithm>
#include <cmath>

#include "pdf/images/PDFInlineImage.h"
#include "pdf/render/PDFRenderer.h"
#include "pdf/syntax/PDFObject.h"

namespace huecheck {

namespace {

// Device pixels the unit square covers along its x and y sides.
void DrawSize(const TAffineMatrix& M, double& Columns, double& Rows) {
  // The sides are measured between transformed corners, so a turned or mirrored image still gives
  // positive lengths: {0, 200, -100, 0, 0, 0} gives 200 columns and 100 rows.
  double ULX, ULY, URX, URY, LLX, LLY;
  M.Apply(0, 1, ULX, ULY);
  M.Apply(1, 1, URX, URY);
  M.Apply(0, 0, LLX, LLY);
  Columns = std::hypot(URX - ULX, URY - ULY);
  Rows = std::hypot(LLX - ULX, LLY - ULY);
}

}  // namespace

// The decoder starts from the ICC state the previous one left, which KeepICCProfile takes back
// after loading. CanvasMat must already be the image's matrix, since the draw size is taken from
// it here.
std::unique_ptr<TPDFImageDecoder> TPDFRenderer::NewImageDecoder(uint32_t FillColor) {
  auto D = std::make_unique<TPDFImageDecoder>();
  D->SetColorManager(FColorManager.get());
  D->OldFillColor = FillColor;
  D->WorkBudget = &FBudget;
  D->IgnoreICCProfiles = FSettings.IgnoreICCProfiles;
  D->LastFICCProfile = FLastICCProfile;
  D->LastFICCProfileIndObj = FLastICCProfileIndObj;
  D->LastICCTransform = FLastICCTransform;
  double Columns, Rows;
  DrawSize(CanvasMat, Columns, Rows);
  D->SetDrawSize(Columns, Rows);
  return D;
}

void TPDFRenderer::KeepICCProfile(const TPDFImageDecoder& Decoder) {
  // The profile text is not compared: an unchanged object number and transform count as no change,
  // which saves copying the string.
  if (Decoder.LastFICCProfileIndObj == FLastICCProfileIndObj && Decoder.LastICCTransform == FLastICCTransform) return;
  FLastICCProfile = Decoder.LastFICCProfile;
  FLastICCProfileIndObj = Decoder.LastFICCProfileIndObj;
  FLastICCTransform = Decoder.LastICCTransform;
}

void TPDFRenderer::ClearImageCache() {
  FImageCache.clear();
  FImageCacheBytes = 0;
}

void TPDFRenderer::DrawImageXObject(TPainter& Canvas, TPDFStream* Image, TPDFIndRef* Ref, uint32_t FillColor) {
  if (!Image) return;
  double Columns, Rows;
  DrawSize(CanvasMat, Columns, Rows);
  const std::pair<int32_t, int32_t> Key = Ref ? std::make_pair(Ref->ObjNum, Ref->GenNum) : std::make_pair(0, 0);

  TPDFImageDecoder* Decoder = nullptr;
  if (Ref) {
    auto It = FImageCache.find(Key);
    if (It != FImageCache.end()) {
      // A copy decoded smaller than this drawing needs is decoded again.
      if (!It->second->NeedsFinerDecode(Columns, Rows)) {
        It->second->Draw(Canvas, CanvasMat, FillColor);
        return;
      }
      // The minimum keeps the unsigned total from wrapping below zero.
      FImageCacheBytes -= std::min(FImageCacheBytes, It->second->GetImageDataSize());
      FImageCache.erase(It);
    }
  }

  std::unique_ptr<TPDFImageDecoder> New = NewImageDecoder(FillColor);
  New->LoadFromPDFStream(Image);
  FBudget.SpendSamples(Image->RawData().size() + New->GetImageDataSize());
  KeepICCProfile(*New);
  if (New->FLoadException) {
    FErrorDesc = "Error rendering image";
    return;
  }
  if (Ref) {
    // Clearing comes before New joins, so the decoder about to draw is not destroyed with the
    // rest. The test is strict: with 100 images stored one more still joins.
    if (FImageCacheBytes > MaxCachedImageBytes || FImageCache.size() > MaxCachedImages) ClearImageCache();
    FImageCacheBytes += New->GetImageDataSize();
    // The pointer is taken before the move empties New; afterwards the map owns the decoder and
    // keeps it alive for the draw.
    Decoder = New.get();
    FImageCache[Key] = std::move(New);
  } else {
    Decoder = New.get();
  }
  Decoder->Draw(Canvas, CanvasMat, FillColor);
}

void TPDFRenderer::DrawInlineImage(TPainter& Canvas, const TPDFInlineImage& Image, uint32_t FillColor) {
  // An inline image has no object number to be cached by, so it is decoded for each draw.
  std::unique_ptr<TPDFImageDecoder> D = NewImageDecoder(FillColor);
  D->LoadFromInlineImage(Image);
  FBudget.SpendSamples(D->GetImageDataSize());
  KeepICCProfile(*D);
  if (!D->FLoadException) D->Draw(Canvas, CanvasMat, FillColor);
}

}  // namespace huecheck
