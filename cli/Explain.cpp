#include "cli/Explain.h"

#include <cmath>
#include <cstdio>

#include "pdf/engine/PDFEngine.h"

namespace huecheck {

void TPixelWatch::BeginPage(const TBitmap24& Raster, const TAffineMatrix& PageMatrix) {
  FPageMatrix = PageMatrix;
  FInside = FX >= 0 && FY >= 0 && FX < Raster.Width() && FY < Raster.Height();
  FColour = FInside ? Raster.GetPixel(FX, FY) : TRGB{};
  FPainter.reset();
}

void TPixelWatch::Painted(const TBitmap24& Raster, const std::function<TPaintOperation()>& Describe) {
  if (!FInside) return;
  const TRGB Now = Raster.GetPixel(FX, FY);
  if (Now == FColour) return;
  FColour = Now;
  FPainter = Describe();
}

namespace {

// Default user space of the point that Matrix maps to device (X, Y).
bool Unmap(const TAffineMatrix& M, double X, double Y, double& UX, double& UY) {
  const double Det = M.eM11 * M.eM22 - M.eM12 * M.eM21;
  if (!(std::fabs(Det) > 1e-12)) return false;
  const double DX = X - M.eDx, DY = Y - M.eDy;
  UX = (DX * M.eM22 - DY * M.eM21) / Det;
  UY = (DY * M.eM11 - DX * M.eM12) / Det;
  return true;
}

std::string Fixed(double V) {
  char Buf[32];
  std::snprintf(Buf, sizeof Buf, "%.1f", V);
  return Buf;
}

// Renders the selected page of the engine's selected document as the
// checker does.
TBitmap24 RenderLikeTheChecker(TPDFEngine& Engine) {
  std::vector<uint8_t> Stream;
  Engine.RenderSelectedPageToStream(0, Stream, 36.0);
  TBitmap24 Raster;
  Raster.LoadFromBMP(Stream);
  return Raster;
}

}  // namespace

TExplanation ExplainPage(const std::string& File, int Page, int T, int N) {
  TExplanation E;
  E.File = File;
  E.Page = Page;
  E.Tolerance = T;
  E.N = N;
  TPDFEngine Engine;
  if (Engine.LoadFromFile(File, "") != 1)
    throw EExplainError("cannot load " + File + ": " + Engine.LastLoadFailureText());
  if (Engine.EncryptionStatus() > 0) Engine.Decrypt();
  if (Engine.SecurityInfo(1) == 3) throw EExplainError(File + " needs a user password");
  E.PageCount = Engine.PageCount();
  if (Page < 1 || Page > E.PageCount)
    throw EExplainError("page " + std::to_string(Page) + " is not in 1.." + std::to_string(E.PageCount));

  // The checker's steps for the page.
  Engine.SelectPage(Page);
  Engine.CombineContentStreams();
  E.Raster = RenderLikeTheChecker(Engine);
  E.RenderError = Engine.LastRenderError();
  E.Samples = ThumbnailColours(E.Raster, N, T);
  E.MaxSpread = ThumbnailFigures(E.Raster, N, T).MaxSpread;
  E.Colour = !E.Samples.empty();
  if (!E.Colour) return E;

  // The page again, watching the first sample's pixel.
  const TColourHit& First = E.Samples.front();
  TPixelWatch Watch(First.PageX, First.PageY);
  Engine.SetPaintObserver(&Watch);
  const TBitmap24 Again = RenderLikeTheChecker(Engine);
  Engine.SetPaintObserver(nullptr);
  Unmap(Watch.PageMatrix(), First.PageX + 0.5, First.PageY + 0.5, E.PointX, E.PointY);
  // Drawing is deterministic; should the pixel come out otherwise, the
  // painter found is not the one of the checker's raster.
  if (Watch.Colour() == First.Colour) E.Painter = Watch.Painter();
  return E;
}

std::string ExplanationText(const TExplanation& E) {
  std::string T = "page " + std::to_string(E.Page) + " of " + std::to_string(E.PageCount) + ": " +
                  (E.Colour ? "color" : "bw/gray") + " (tolerance " + std::to_string(E.Tolerance) + ", " +
                  std::to_string(E.N) + " x " + std::to_string(E.N) + " samples of the " +
                  std::to_string(E.Raster.Width()) + " x " + std::to_string(E.Raster.Height()) + " raster)\n";
  if (!E.RenderError.empty()) T += "content error: " + E.RenderError + "\n";
  // The tolerance at which the page turns gray; above 99 none does (the
  // checker reads a larger tolerance as 0).
  if (E.MaxSpread <= 99)
    T += "largest spread " + std::to_string(E.MaxSpread) + ": bw/gray at tolerance >= " +
         std::to_string(E.MaxSpread) + "\n";
  else
    T += "largest spread " + std::to_string(E.MaxSpread) + ": color at every tolerance (0..99)\n";
  if (!E.Colour) return T + "no colour sample: the picture has no marks\n";
  const TColourHit& F = E.Samples.front();
  const int Spread = std::max({F.Colour.R, F.Colour.G, F.Colour.B}) - std::min({F.Colour.R, F.Colour.G, F.Colour.B});
  T += "colour samples: " + std::to_string(E.Samples.size()) + " of " + std::to_string(int64_t(E.N) * E.N) + "\n";
  T += "first colour sample: column " + std::to_string(F.ThumbX) + ", row " + std::to_string(F.ThumbY) +
       " of the samples; raster pixel (" + std::to_string(F.PageX) + ", " + std::to_string(F.PageY) +
       "); on the page at x " + Fixed(E.PointX) + " pt, y " + Fixed(E.PointY) + " pt\n";
  T += "RGB " + std::to_string(F.Colour.R) + " " + std::to_string(F.Colour.G) + " " + std::to_string(F.Colour.B) +
       ", spread " + std::to_string(Spread) + "\n";
  if (!E.Painter) return T + "painted by: not found\n";
  T += "painted by: " + E.Painter->Operation + "\n";
  if (!E.Painter->Context.empty()) T += "drawn in: " + E.Painter->Context + "\n";
  T += "colour space: " + E.Painter->ColourSpace + "\n";
  T += "colour values: " + E.Painter->ColourValues + "\n";
  return T;
}

}  // namespace huecheck
