/*
 * Draws a page once to collect the colour samples of its thumbnail and, only if there are some, a
 * second time with an observer that notes which operation last changed each sample's raster pixel.
 * The samples are then counted by painter, and everything lands in a TExplanation. The text and
 * JSON functions read that record alone and need no engine. A document has to go through
 * OpenForExplaining before the ExplainPage that takes an engine; the one that takes just a file
 * name does both steps.
 */
#include "cli/Explain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>

#include "cli/BatchFormat.h"
#include "pdf/engine/PDFEngine.h"

namespace huecheck {

// The order given is kept, duplicates included, because callers fetch results by that index. Every
// pixel starts outside the raster, so Painted passes over it until BeginPage has run.
TPixelWatch::TPixelWatch(std::vector<TPixel> Pixels) {
  FPixels.reserve(Pixels.size());
  for (const TPixel& P : Pixels) FPixels.push_back({P.X, P.Y, false, TRGB{}, -1});
}

// Painter holds indexes into FOperations, so the list and the indexes are reset together. The
// colours read here are the baseline: only a later change counts as painting.
void TPixelWatch::BeginPage(const TBitmap24& Raster, const TAffineMatrix& PageMatrix) {
  FPageMatrix = PageMatrix;
  FOperations.clear();
  for (TWatched& W : FPixels) {
    W.Inside = W.X >= 0 && W.Y >= 0 && W.X < Raster.Width() && W.Y < Raster.Height();
    W.Colour = W.Inside ? Raster.GetPixel(W.X, W.Y) : TRGB{};
    W.Painter = -1;
  }
}

// Describe runs at most once per call, so all pixels changed by one operation share one entry. An
// operation that repaints a pixel in the colour it already has goes unnoticed, and the earlier
// painter stays.
void TPixelWatch::Painted(const TBitmap24& Raster, const std::function<TPaintOperation()>& Describe) {
  int Index = -1;  // the operation's place in FOperations, once described
  for (TWatched& W : FPixels) {
    if (!W.Inside) continue;
    const TRGB Now = Raster.GetPixel(W.X, W.Y);
    if (Now == W.Colour) continue;
    if (Index < 0) {
      // This may move the stored operations, so a pointer from Painter() holds only until the next
      // change is recorded or the next page begins.
      FOperations.push_back(Describe());
      Index = int(FOperations.size()) - 1;
    }
    // The next operation is compared with this colour. A pixel turned from white to blue by
    // operation 0 and then to red by operation 1 ends with painter 1.
    W.Colour = Now;
    W.Painter = Index;
  }
}

// Empty parts leave no stray blanks or brackets: the colour space and values are joined by a blank
// only when both exist, and the brackets go when both are empty.
std::string PainterGroupText(const TPainterGroup& G) {
  if (!G.Painter) return "not traced";
  const TPaintOperation& P = *G.Painter;
  std::string T = P.Operation;
  if (!P.Context.empty()) T += " in " + P.Context;
  const std::string Colour = P.ColourSpace + (P.ColourSpace.empty() || P.ColourValues.empty() ? "" : " ") + P.ColourValues;
  if (!Colour.empty()) T += " (" + Colour + ")";
  return T;
}

namespace {

// Default user space of the point that Matrix maps to device (X, Y).
bool Unmap(const TAffineMatrix& M, double X, double Y, double& UX, double& UY) {
  const double Det = M.eM11 * M.eM22 - M.eM12 * M.eM21;
  // Written as a negation so that a NaN determinant is refused too. On failure UX and UY keep
  // their old values.
  if (!(std::fabs(Det) > 1e-12)) return false;
  const double DX = X - M.eDx, DY = Y - M.eDy;
  // Solves X = UX*eM11 + UY*eM21 + eDx and Y = UX*eM12 + UY*eM22 + eDy. With scales 0.5 and -0.5
  // and offsets 0 and 421, device (10.5, 20.5) gives (21, 801).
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
  // Both drawings in ExplainPage come through here, so they have the same resolution and their
  // pixels can be compared by position.
  std::vector<uint8_t> Stream;
  Engine.RenderSelectedPageToStream(0, Stream, 36.0);
  TBitmap24 Raster;
  Raster.LoadFromBMP(Stream);
  return Raster;
}

// A share as a percentage: one decimal, more for a share below 0.1 %.
std::string Percent(double Share) {
  char Buf[32];
  const double P = 100.0 * Share;
  // Below 0.05 one decimal would round to 0.0, so two significant digits are used: 1 sample of
  // 16384 prints as 0.0061. An exact zero still prints as 0.0.
  std::snprintf(Buf, sizeof Buf, P > 0 && P < 0.05 ? "%.2g" : "%.1f", P);
  return Buf;
}

}  // namespace

void OpenForExplaining(TPDFEngine& Engine, const std::string& File) {
  if (Engine.LoadFromFile(File, "") != 1)
    throw EExplainError("cannot load " + File + ": " + Engine.LastLoadFailureText());
  // Decryption is tried before the security query, so the query describes the document after the
  // attempt; the answer 3 ends in the password error.
  if (Engine.EncryptionStatus() > 0) Engine.Decrypt();
  if (Engine.SecurityInfo(1) == 3) throw EExplainError(File + " needs a user password");
}

// Loads the file for this one call. The result holds its own copies of the raster and the
// operations, so it outlives the engine.
TExplanation ExplainPage(const std::string& File, int Page, int T, int N) {
  TPDFEngine Engine;
  OpenForExplaining(Engine, File);
  return ExplainPage(Engine, File, Page, T, N);
}

TExplanation ExplainPage(TPDFEngine& Engine, const std::string& File, int Page, int T, int N) {
  TExplanation E;
  E.File = File;
  E.Page = Page;
  E.Tolerance = T;
  E.N = N;
  E.PageCount = Engine.PageCount();
  if (Page < 1 || Page > E.PageCount)
    throw EExplainError("page " + std::to_string(Page) + " is not in 1.." + std::to_string(E.PageCount));

  // The checker's steps for the page.
  Engine.SelectPage(Page);
  Engine.CombineContentStreams();
  E.Raster = RenderLikeTheChecker(Engine);
  // Read before the second drawing, so the text belongs to the raster kept in E.
  E.RenderError = Engine.LastRenderError();
  E.Samples = ThumbnailColours(E.Raster, N, T);
  // Taken over all samples, not just those above T, so a gray page has a figure too: spreads of 4
  // and 8 at tolerance 10 give no colour sample but a MaxSpread of 8.
  E.MaxSpread = ThumbnailFigures(E.Raster, N, T).MaxSpread;
  E.Colour = !E.Samples.empty();
  if (!E.Colour) return E;

  // The page again, watching the raster pixel of every colour sample (a
  // sample is the raster pixel that the thumbnail's nearest-neighbour
  // stretch takes; several samples may share one).
  const int Width = E.Raster.Width();
  // Maps each raster pixel, row by row, to its index in Pixels, or -1 while unwatched. On a raster
  // 64 wide with N = 128, thumbnail columns 0 and 1 both come from raster column 0 and share one
  // watch.
  std::vector<int> WatchOf(size_t(Width) * size_t(E.Raster.Height()), -1);
  std::vector<TPixelWatch::TPixel> Pixels;
  std::vector<int> SampleWatch(E.Samples.size());
  for (size_t i = 0; i < E.Samples.size(); ++i) {
    const TColourHit& H = E.Samples[i];
    int& W = WatchOf[size_t(H.PageY) * size_t(Width) + size_t(H.PageX)];
    if (W < 0) {
      W = int(Pixels.size());
      Pixels.push_back({H.PageX, H.PageY});
    }
    SampleWatch[i] = W;
  }
  TPixelWatch Watch(std::move(Pixels));
  Engine.SetPaintObserver(&Watch);
  const TBitmap24 Again = RenderLikeTheChecker(Engine);
  // Watch is a local object while the engine belongs to the caller, so the engine must not keep
  // its address after this call.
  Engine.SetPaintObserver(nullptr);
  const TColourHit& First = E.Samples.front();
  // Adding 0.5 aims at the pixel's centre. If the page matrix can't be inverted, the point stays
  // (0, 0).
  Unmap(Watch.PageMatrix(), First.PageX + 0.5, First.PageY + 0.5, E.PointX, E.PointY);

  // Drawing is deterministic; should a pixel come out otherwise, the painter
  // found is not the one of the checker's raster, and the sample is not traced.
  auto PainterOf = [&](size_t Sample) -> const TPaintOperation* {
    const size_t W = size_t(SampleWatch[Sample]);
    return Watch.Colour(W) == E.Samples[Sample].Colour ? Watch.Painter(W) : nullptr;
  };
  if (const TPaintOperation* P = PainterOf(0)) E.Painter = *P;
  using TKey = std::tuple<std::string, std::string, std::string, std::string>;
  // Operations whose four texts are all equal count as one painter, however often they occur on
  // the page.
  std::map<TKey, int64_t> Counts;
  int64_t Untraced = 0;
  for (size_t i = 0; i < E.Samples.size(); ++i) {
    const TPaintOperation* P = PainterOf(i);
    if (P)
      ++Counts[TKey(P->Operation, P->Context, P->ColourSpace, P->ColourValues)];
    else
      ++Untraced;
  }
  for (const auto& [Key, Count] : Counts) {
    TPainterGroup G;
    // The context is second in the key but last in TPaintOperation, hence the order 0, 2, 3, 1.
    G.Painter = TPaintOperation{std::get<0>(Key), std::get<2>(Key), std::get<3>(Key), std::get<1>(Key)};
    G.Samples = Count;
    E.Painters.push_back(std::move(G));
  }
  // Keeps the sum of all groups equal to the number of samples.
  if (Untraced > 0) E.Painters.push_back({std::nullopt, Untraced});
  // Being stable, the sort leaves groups of equal size in key order, with the untraced group
  // behind them, so the output is repeatable.
  std::stable_sort(E.Painters.begin(), E.Painters.end(),
                   [](const TPainterGroup& A, const TPainterGroup& B) { return A.Samples > B.Samples; });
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
  // Everything below relies on a first sample, which a gray page doesn't have.
  if (!E.Colour) return T + "no colour sample: the picture has no marks\n";
  const TColourHit& F = E.Samples.front();
  const int Spread = std::max({F.Colour.R, F.Colour.G, F.Colour.B}) - std::min({F.Colour.R, F.Colour.G, F.Colour.B});
  const int64_t All = int64_t(E.N) * E.N;
  T += "colour samples: " + std::to_string(E.Samples.size()) + " of " + std::to_string(All) + " (" +
       Percent(double(E.Samples.size()) / double(All)) + " %)\n";
  T += "first colour sample: column " + std::to_string(F.ThumbX) + ", row " + std::to_string(F.ThumbY) +
       " of the samples; raster pixel (" + std::to_string(F.PageX) + ", " + std::to_string(F.PageY) +
       "); on the page at x " + Fixed(E.PointX) + " pt, y " + Fixed(E.PointY) + " pt\n";
  T += "RGB " + std::to_string(F.Colour.R) + " " + std::to_string(F.Colour.G) + " " + std::to_string(F.Colour.B) +
       ", spread " + std::to_string(Spread) + "\n";
  if (!E.Painter) {
    T += "painted by: not found\n";
  } else {
    T += "painted by: " + E.Painter->Operation + "\n";
    if (!E.Painter->Context.empty()) T += "drawn in: " + E.Painter->Context + "\n";
    T += "colour space: " + E.Painter->ColourSpace + "\n";
    T += "colour values: " + E.Painter->ColourValues + "\n";
  }
  T += "all colour samples, by what painted them:\n";
  // At most MaxGroups lines; the rest of the groups share the last.
  constexpr size_t MaxGroups = 20;
  auto Count = [](int64_t K) { return std::to_string(K) + (K == 1 ? " sample: " : " samples: "); };
  int64_t Rest = 0;
  for (size_t i = 0; i < E.Painters.size(); ++i) {
    const TPainterGroup& G = E.Painters[i];
    // Exactly 20 groups get a line each. With 25, the first 19 are printed and the other 6 are
    // summed in Rest, which matches 25 - 20 + 1 in the closing line.
    if (i + 1 < MaxGroups || E.Painters.size() == MaxGroups)
      T += "  " + Count(G.Samples) + PainterGroupText(G) + "\n";
    else
      Rest += G.Samples;
  }
  if (E.Painters.size() > MaxGroups)
    T += "  " + Count(Rest) + std::to_string(E.Painters.size() - MaxGroups + 1) + " other painters\n";
  return T;
}

}  // namespace huecheck

namespace huecheck {

namespace {

// Six significant digits; a tiny value may come out in exponent form, such as 1e-05, which JSON
// accepts.
std::string Number(double V) {
  char Buf[32];
  std::snprintf(Buf, sizeof Buf, "%.6g", V);
  return Buf;
}

// Returns the members without braces, so a caller can put others, such as the sample count, in the
// same object.
std::string OperationJson(const TPaintOperation& P) {
  return "\"operation\":" + JsonString(P.Operation) + ",\"context\":" + JsonString(P.Context) +
         ",\"colour_space\":" + JsonString(P.ColourSpace) + ",\"colour_values\":" + JsonString(P.ColourValues);
}

}  // namespace

// Values that don't apply are written as null instead of being left out, so the top-level keys are
// the same for every page. Unlike the text, the painters list isn't cut at 20 groups.
std::string ExplanationJson(const TExplanation& E) {
  const int64_t All = int64_t(E.N) * E.N;
  std::string J = "{\"file\":" + JsonString(E.File) + ",\"page\":" + std::to_string(E.Page) +
                  ",\"pages\":" + std::to_string(E.PageCount) + ",\"tolerance\":" + std::to_string(E.Tolerance) +
                  ",\"n\":" + std::to_string(E.N) + ",\"raster_width\":" + std::to_string(E.Raster.Width()) +
                  ",\"raster_height\":" + std::to_string(E.Raster.Height()) + ",\"verdict\":\"" +
                  (E.Colour ? "color" : "bw/gray") + "\",\"content_error\":" + JsonString(E.RenderError) +
                  ",\"largest_spread\":" + std::to_string(E.MaxSpread) + ",\"gray_from_tolerance\":" +
                  (E.MaxSpread <= 99 ? std::to_string(E.MaxSpread) : "null") +
                  ",\"colour_samples\":" + std::to_string(E.Samples.size()) + ",\"samples\":" + std::to_string(All) +
                  ",\"colour_percent\":" + Number(All > 0 ? 100.0 * double(E.Samples.size()) / double(All) : 0);
  if (E.Colour) {
    const TColourHit& F = E.Samples.front();
    const int Spread = std::max({F.Colour.R, F.Colour.G, F.Colour.B}) - std::min({F.Colour.R, F.Colour.G, F.Colour.B});
    J += ",\"first_sample\":{\"column\":" + std::to_string(F.ThumbX) + ",\"row\":" + std::to_string(F.ThumbY) +
         ",\"pixel_x\":" + std::to_string(F.PageX) + ",\"pixel_y\":" + std::to_string(F.PageY) +
         ",\"x_pt\":" + Fixed(E.PointX) + ",\"y_pt\":" + Fixed(E.PointY) + ",\"rgb\":[" + std::to_string(F.Colour.R) +
         "," + std::to_string(F.Colour.G) + "," + std::to_string(F.Colour.B) + "],\"spread\":" +
         std::to_string(Spread) + "}";
    // Null here means the first sample wasn't traced; on a gray page first_sample is null as well,
    // which tells the two cases apart.
    J += ",\"painted_by\":" + (E.Painter ? "{" + OperationJson(*E.Painter) + "}" : std::string("null"));
  } else {
    J += ",\"first_sample\":null,\"painted_by\":null";
  }
  J += ",\"painters\":[";
  for (size_t i = 0; i < E.Painters.size(); ++i) {
    const TPainterGroup& G = E.Painters[i];
    // An untraced group carries a not_traced flag in place of the four operation members.
    J += std::string(i ? "," : "") + "{\"samples\":" + std::to_string(G.Samples) + "," +
         (G.Painter ? OperationJson(*G.Painter) : std::string("\"not_traced\":true")) + "}";
  }
  return J + "]}\n";
}

}  // namespace huecheck
