/*
 * Turns a PDF image, from a stream object or an inline image, into an RGB raster, an 8-bit mask
 * plane or both, and draws the result on a painter. Loading describes the colour space, decodes
 * masks with a second decoder, runs the filter chain until raw samples or a codec's data remain,
 * and passes these to one decoding method per codec; PostProcess then finishes the colours. The
 * reduction factor comes from the draw size, so SetDrawSize must be called before loading to have
 * an effect. Draw relies only on FValidImage, FMaskType and the two planes. Errors while loading
 * or drawing end up in flags, except a spent work budget, which reaches the caller.
 */
#include "pdf/images/PDFImageDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "pdf/images/Jpeg2000Bitmap.h"
#include "pdf/images/PDFICCTransform.h"
#include "pdf/images/PDFImageError.h"
#include "pdf/images/PDFInlineImage.h"
#include "pdf/images/PDFJPEGImage.h"
#include "pdf/images/RowStretcher.h"
#include "pdf/syntax/FilterLimits.h"
#include "pdf/syntax/FlateFilter.h"
#include "pdf/syntax/LZWFilter.h"
#include "pdf/syntax/PDFObject.h"
#include "pdf/syntax/SimpleFilters.h"
#include "pdf/syntax/WorkBudget.h"

namespace huecheck {

namespace {

// Filters beyond this many in one chain are ignored.
constexpr size_t MaxFilters = 32;

// Decode and colour-key mask arrays: two numbers a component at most.
constexpr size_t MaxDecodeNumbers = 2 * TPDFColorSpace::MaxComponents;

// Anything that is not a number gives 0, which the later checks take as absent: a width or height
// of 0 leaves the image undrawn.
int32_t IntOf(TPDFObject* O) {
  auto* N = PDFCast<TPDFNumeric>(FollowRef(O));
  return N ? N->AsInteger() : 0;
}

std::string NameOf(TPDFObject* O) {
  auto* N = PDFCast<TPDFName>(FollowRef(O));
  return N ? N->Value() : std::string();
}

bool ParmBool(const TPDFDictionary* D, std::string_view Key, bool Default) {
  auto* B = D ? PDFCast<TPDFBoolean>(FollowRef(D->Get(Key))) : nullptr;
  return B ? B->AsBoolean() : Default;
}

// D is null for a filter that has no parameter dictionary of its own.
TCCITTParams CCITTParamsOf(const TPDFDictionary* D) {
  TCCITTParams P;
  P.K = IntParam(D, "K", 0);
  P.Columns = IntParam(D, "Columns", 1728);
  P.Rows = IntParam(D, "Rows", 0);
  P.EncodedByteAlign = ParmBool(D, "EncodedByteAlign", false);
  P.EndOfLine = ParmBool(D, "EndOfLine", false);
  P.EndOfBlock = ParmBool(D, "EndOfBlock", true);
  P.BlackIs1 = ParmBool(D, "BlackIs1", false);
  P.DamagedRowsBeforeError = IntParam(D, "DamagedRowsBeforeError", 0);
  return P;
}

// Filter names with the abbreviations inline images use.
std::string_view FilterName(std::string_view N) {
  // The result is a literal or N itself, so it must not outlive the string behind N.
  if (N == "AHx") return "ASCIIHexDecode";
  if (N == "A85") return "ASCII85Decode";
  if (N == "LZW") return "LZWDecode";
  if (N == "Fl") return "FlateDecode";
  if (N == "RL") return "RunLengthDecode";
  if (N == "CCF") return "CCITTFaxDecode";
  if (N == "DCT" || N == "JPEGDecode") return "DCTDecode";
  return N;
}

// Colour-space names with the inline abbreviations.
std::string_view SpaceName(std::string_view N) {
  if (N == "G") return "DeviceGray";
  if (N == "RGB") return "DeviceRGB";
  if (N == "CMYK") return "DeviceCMYK";
  if (N == "I") return "Indexed";
  return N;
}

// The family of a device-like name ("" and others: unknown).
TPDFColorFamily DeviceFamily(std::string_view N) {
  // Calibrated spaces are handled as their device counterparts; their calibration data is not used
  // here.
  if (N == "DeviceGray" || N == "CalGray") return cfGray;
  if (N == "DeviceRGB" || N == "CalRGB") return cfRGB;
  if (N == "DeviceCMYK" || N == "CalCMYK") return cfCMYK;
  return cfUnknown;
}

// Spells out the abbreviations of an inline image's colour space in place.
void ExpandAbbreviations(TPDFObject* Space) {
  if (auto* N = PDFCast<TPDFName>(Space)) {
    N->SetTo(std::string(SpaceName(N->Value())));
  } else if (auto* A = PDFCast<TPDFArray>(Space)) {
    // The first two items are the kind and the base: [/I /RGB ...] becomes [/Indexed /DeviceRGB
    // ...]. The names are changed inside the objects, which is harmless for the freshly parsed
    // ones LoadFromInlineImage passes.
    for (int32_t I = 0; I < 2 && I < A->GetCount(); ++I)
      if (auto* N = PDFCast<TPDFName>(A->GetItem(I))) N->SetTo(std::string(SpaceName(N->Value())));
  }
}

// Rounds up, so a partial block still gets a pixel: 10 by 4 is 3. B must not be 0.
uint64_t CeilDiv(uint64_t A, uint64_t B) { return (A + B - 1) / B; }

// The reduction factor for a W x H image drawn over Columns x Rows device
// pixels, and at least what keeps the raster below the pixel limit.
int ReductionFor(int64_t W, int64_t H, double Columns, double Rows) {
  int64_t F = 1;
  if (Columns > 0 && Rows > 0) {
    // The smaller ratio of the two axes decides, so neither side gets fewer samples than wanted.
    // For 2000 x 1000 samples and a target of 500 x 400 with the oversampling counted in, M is
    // min(4, 2.5) and F becomes 2.
    const double M = std::min(double(W) / (Columns * TPDFImageDecoder::OversampleFactor),
                              double(H) / (Rows * TPDFImageDecoder::OversampleFactor));
    // A ratio below 2 keeps the full resolution. The cap keeps the cast to an integer defined when
    // the drawn size is tiny.
    if (M >= 2) F = int64_t(std::min(M, 1e9));
  }
  const auto Pixels = [&](int64_t R) { return CeilDiv(uint64_t(W), uint64_t(R)) * CeilDiv(uint64_t(H), uint64_t(R)); };
  if (Pixels(F) > TPDFImageDecoder::MaxRasterPixels) {
    // The square root is only an estimate: both sides round up, so the raster can still be
    // slightly too large, and the loop raises F until it fits.
    F = std::max<int64_t>(F, int64_t(std::sqrt(double(W) * double(H) / double(TPDFImageDecoder::MaxRasterPixels))));
    while (Pixels(F) > TPDFImageDecoder::MaxRasterPixels) ++F;
  }
  return int(std::min<int64_t>(F, INT32_MAX));
}

// Packs a pixel as 0x00RRGGBB, the word layout TPDFICCTransform::Apply also works on.
inline uint32_t Word(uint8_t R, uint8_t G, uint8_t B) { return uint32_t(R) << 16 | uint32_t(G) << 8 | B; }

// Raw sample values of one raster row: for each of the Count output columns
// the n samples of source column min(x * F + F / 2, Last), read from a row
// of packed samples (zero past the end of the data).
template <int Bits>
void ExtractRow(const uint8_t* Row, size_t Avail, int Count, int64_t F, int64_t Last, int N, uint16_t* Out) {
  for (int64_t X = 0; X < Count; ++X) {
    // Takes the middle of each block of F columns, clamped for a partial last block: a width of 10
    // with F = 4 reads columns 2, 6 and 9.
    const int64_t SX = std::min(X * F + F / 2, Last);
    for (int C = 0; C < N; ++C, ++Out) {
      const uint64_t Index = uint64_t(SX) * uint64_t(N) + uint64_t(C);
      if constexpr (Bits == 8) {
        *Out = Index < Avail ? Row[Index] : 0;
      } else if constexpr (Bits == 16) {
        // Samples of 16 bits are stored high byte first; a missing low byte counts as 0.
        const uint64_t B = Index * 2;
        *Out = uint16_t((B < Avail ? Row[B] << 8 : 0) | (B + 1 < Avail ? Row[B + 1] : 0));
      } else {
        // Samples fill a byte from its high end. With 2 bits, sample 5 starts at bit 10, which is
        // byte 1 shifted right by 8 - 2 - 2 = 4. These depths divide 8, so no sample crosses a
        // byte.
        const uint64_t Bit = Index * Bits;
        const uint64_t B = Bit / 8;
        *Out = B < Avail ? uint16_t((Row[B] >> (8 - Bits - int(Bit % 8))) & ((1 << Bits) - 1)) : 0;
      }
    }
  }
}

// A raw sample as a byte: 1 bit 0/255, 2 bits v*85, 4 bits v*17, 16 bits the high byte.
inline uint8_t SampleByte(uint16_t V, int Bits) {
  switch (Bits) {
    case 1: return V ? 255 : 0;
    case 2: return uint8_t(V * 85);
    case 4: return uint8_t(V * 17);
    case 16: return uint8_t(V >> 8);
    default: return uint8_t(V);
  }
}

}  // namespace

TPDFImageDecoder::TPDFImageDecoder()
    : FPrivateColorManager(std::make_unique<TPDFSimpleColorManager>()),
      FColorManager(FPrivateColorManager.get()) {}

TPDFImageDecoder::~TPDFImageDecoder() = default;

// Null is ignored, so FColorManager never becomes null. The manager passed in is not owned and has
// to outlive its use here; the private one is released once nothing points to it.
void TPDFImageDecoder::SetColorManager(TPDFColorManager* Manager) {
  if (!Manager) return;
  FColorManager = Manager;
  FPrivateColorManager.reset();
}

// Zero stands for an unknown size and leads to full resolution, apart from the pixel limit.
// Negative, infinite and NaN sizes become zero so that ReductionFor never divides by them.
void TPDFImageDecoder::SetDrawSize(double Columns, double Rows) {
  if (!ReducedDecoding) Columns = Rows = 0;
  FDrawColumns = std::isfinite(Columns) && Columns > 0 ? Columns : 0;
  FDrawRows = std::isfinite(Rows) && Rows > 0 ? Rows : 0;
}

bool TPDFImageDecoder::NeedsFinerDecode(double Columns, double Rows) const {
  // A picture decoded at factor 1 has nothing finer to offer.
  if (!FValidImage || FReduction <= 1) return false;
  if (!ReducedDecoding) Columns = Rows = 0;
  if (!(std::isfinite(Columns) && Columns > 0 && std::isfinite(Rows) && Rows > 0)) Columns = Rows = 0;
  // Works out the factor the new size would give: an image held at 4 needs decoding again when the
  // new size asks for 2, and not when it asks for 4 or more.
  return ReductionFor(FWidth, FHeight, Columns, Rows) < FReduction;
}

size_t TPDFImageDecoder::GetImageDataSize() const {
  return size_t(FBitmap.Width()) * size_t(FBitmap.Height()) * 4 +
         size_t(FMaskPlane.Stride()) * size_t(FMaskPlane.Height());
}

// Only the first pair is looked at, and only an exact 1 0 counts; a range such as 0.8 0.2 is not
// taken as an inversion.
bool TPDFImageDecoder::DecodeInverts() const { return FDecode.size() >= 2 && FDecode[0] == 1 && FDecode[1] == 0; }

// An image mask has one component whatever its colour space. 0 means unknown, and SampleBytes and
// DecodeSamples then give up.
int TPDFImageDecoder::ComponentCount() const {
  if (FImageMask) return 1;
  switch (FFamily) {
    case cfGray: case cfSeparation: case cfIndexed: return 1;
    case cfRGB: case cfLab: return 3;
    case cfCMYK: return 4;
    case cfDeviceN: return FSpace ? FSpace->ComponentCount() : 0;
    default: return 0;
  }
}

// --- loading -------------------------------------------------------------------

void TPDFImageDecoder::ReadDictionary(TPDFDictionary* Dict) {
  FWidth = IntOf(Dict->Get("Width"));
  FHeight = IntOf(Dict->Get("Height"));
  FBitsPerComponent = IntOf(Dict->Get("BitsPerComponent"));
  // The array is cut at MaxDecodeNumbers, so a huge one costs no more than the largest useful one.
  FDecode = NumbersOf(Dict->Get("Decode"), MaxDecodeNumbers);
  if (auto* B = PDFCast<TPDFBoolean>(Dict->Get("ImageMask"))) FImageMask = B->AsBoolean();
  if (auto* B = PDFCast<TPDFBoolean>(Dict->Get("Interpolate"))) FInterpolate = B->AsBoolean();
}

void TPDFImageDecoder::LoadFromPDFStream(TPDFStream* Source) {
  FIsInlineImage = false;
  try {
    TPDFDictionary* Dict = Source ? Source->GetDict() : nullptr;
    if (!Dict) return;
    ReadDictionary(Dict);
    if (FImageMask) {
      if (FBitsPerComponent == 0) FBitsPerComponent = 1;
      // A mask decoded for another image is not marked as a stencil: its samples have to land in
      // FBitmap, where DecodeChildMask picks them up.
      if (!FChildMask) FMaskType = mtStencil;
    } else {
      DescribeColorSpace(Dict->Get("ColorSpace"), 0);
    }
    FImageData = Source->RawData();
    // A child mask skips this, so masks of masks are not followed and the recursion ends after one
    // level.
    if (!FChildMask && !FImageMask) LoadMasks(Dict);
    TPDFObject* Parms = Dict->FindIndexByKeyName("DecodeParms") >= 0 ? Dict->Get("DecodeParms") : Dict->Get("DP");
    RunFilters(Dict->Get("Filter"), Parms);
    Decode();
  } catch (const EPDFWorkBudget&) {
    // Caught ahead of the general handler so that it does not become a flag on this one image.
    throw;
  } catch (const std::exception&) {
    FLoadException = true;
    FValidImage = false;
  }
  // The encoded data and the colour space serve only while decoding; the raster and the mask plane
  // are what stays. FRowsPicked describes FImageData, so it is cleared along with it.
  FImageData = std::string();
  FRowsPicked = false;
  FSpace.reset();
}

void TPDFImageDecoder::LoadFromInlineImage(const TPDFInlineImage& Image) {
  FIsInlineImage = true;
  try {
    // Objects parsed from the inline image's texts live in this pool until loading is over.
    FLocalPool = std::make_unique<TPDFObjectPool>();
    auto Parse = [&](const std::string& Text) { return Text.empty() ? nullptr : FLocalPool->Decode(Text); };
    FWidth = Image.Width;
    FHeight = Image.Height;
    FBitsPerComponent = Image.BitsPerComponent;
    FImageMask = Image.ImageMask;
    FDecode = NumbersOf(Parse(Image.Decode), MaxDecodeNumbers);
    if (FImageMask) {
      if (FBitsPerComponent == 0) FBitsPerComponent = 1;
      // The stencil is the one kind of mask set up here; LoadMasks is not called for inline
      // images.
      FMaskType = mtStencil;
    } else if (Image.ColorSpaceObj) {
      DescribeColorSpace(Image.ColorSpaceObj, 0);
    } else if (TPDFObject* Space = Parse(Image.ColorSpace)) {
      ExpandAbbreviations(Space);
      DescribeColorSpace(Space, 0);
    }
    FImageData = Image.ImageData;
    RunFilters(Parse(Image.Filter), Parse(Image.DecodeParms));
    Decode();
  } catch (const EPDFWorkBudget&) {
    throw;
  } catch (const std::exception&) {
    FLoadException = true;
    FValidImage = false;
  }
  FImageData = std::string();
  FRowsPicked = false;
  // The space may have been built from objects of the local pool, so it goes first.
  FSpace.reset();
  FLocalPool.reset();
}

void TPDFImageDecoder::LoadMasks(TPDFDictionary* Dict) {
  // A soft mask wins over Mask, but one that cannot be decoded lets the Mask entry have its turn.
  if (auto* Soft = PDFCast<TPDFStream>(Dict->Get("SMask")); Soft && DecodeChildMask(Soft)) {
    FMaskType = mtSoft;
    return;
  }
  TPDFObject* Mask = Dict->Get("Mask");
  if (auto* Explicit = PDFCast<TPDFStream>(Mask)) {
    if (DecodeChildMask(Explicit)) FMaskType = mtExplicit;
  } else if (PDFCast<TPDFArray>(Mask)) {
    FMaskColor = NumbersOf(Mask, MaxDecodeNumbers);
    // Puts each range in ascending order, as the test in DecodeSamples needs: 200 100 becomes 100
    // 200. A number left without a partner stays where it is.
    for (size_t I = 0; I + 1 < FMaskColor.size(); I += 2)
      if (FMaskColor[I] > FMaskColor[I + 1]) std::swap(FMaskColor[I], FMaskColor[I + 1]);
    FMaskType = mtColorKey;
  }
}

bool TPDFImageDecoder::DecodeChildMask(TPDFStream* Mask) {
  // A decoder of its own keeps the mask's size, reduction and filters apart from the image's, so
  // the mask plane can differ in size from the raster.
  TPDFImageDecoder Child;
  Child.SetColorManager(FColorManager);
  Child.FChildMask = true;
  Child.IgnoreICCProfiles = true;
  Child.WorkBudget = WorkBudget;
  Child.SetDrawSize(FDrawColumns, FDrawRows);
  Child.LoadFromPDFStream(Mask);
  if (!Child.FValidImage || Child.FBitmap.Empty()) return false;
  const TBitmap24& M = Child.FBitmap;
  // Decoding of raw samples has already applied the Decode array and says so in FInversionApplied;
  // inverting again would cancel it. The inversion is made up for here when the child's decoding
  // left it undone.
  const bool Invert = Child.DecodeInverts() && !Child.FInversionApplied;
  FMaskPlane.SetSize(M.Width(), M.Height());
  for (int Y = 0; Y < M.Height(); ++Y) {
    const uint32_t* Src = M.Data() + size_t(Y) * size_t(M.Width());
    uint8_t* Dst = FMaskPlane.Row(Y);
    for (int X = 0; X < M.Width(); ++X) {
      // The child's raster serves as a gray picture, so its red byte is taken as the mask level.
      const uint8_t V = uint8_t(Src[X] >> 16);
      Dst[X] = Invert ? uint8_t(255 - V) : V;
    }
  }
  return true;
}

// Sets FFamily and, where a conversion object is needed, FSpace. Depth is 0 for the image's own
// space and 1 for the base of an Indexed one. A space that is not recognised leaves the family as
// it was.
void TPDFImageDecoder::DescribeColorSpace(TPDFObject* Space, int Depth) {
  Space = FollowRef(Space);
  if (auto* N = PDFCast<TPDFName>(Space)) {
    FFamily = DeviceFamily(N->Value());
    return;
  }
  auto* A = PDFCast<TPDFArray>(Space);
  if (!A || A->GetCount() < 1) return;
  const std::string Kind = NameOf(A->GetItem(0));
  if (TPDFColorFamily F = DeviceFamily(Kind); F != cfUnknown) {
    FFamily = F;
  } else if (Kind == "ICCBased") {
    auto* Profile = PDFCast<TPDFStream>(A->GetItemFollow(1));
    // The profile itself is read only for RGB; for the other families the alternate alone decides
    // how the samples are converted.
    FFamily = DeviceFamily(ICCBasedAlternate(Profile));
    if (FFamily == cfRGB && Profile && !IgnoreICCProfiles) ReadICCProfile(Profile);
  } else if (Kind == "Indexed" && Depth == 0) {
    // Loaded before the family changes, so a palette that cannot be used leaves FFamily untouched.
    std::unique_ptr<TPDFColorSpace> Palette = TPDFColorSpace::Load(A, *FColorManager);
    if (!Palette) return;
    // The base matters for JPEG 2000 colour and for an ICC profile.
    DescribeColorSpace(A->GetItem(1), Depth + 1);
    // The nested call has just stored the base's family in FFamily and may have read its profile;
    // the family is saved here before Indexed overwrites it. The depth check keeps an Indexed base
    // from nesting further.
    FIndexedBase = FFamily;
    FFamily = cfIndexed;
    FSpace = std::move(Palette);
  } else if (Kind == "Lab" || Kind == "Separation" || Kind == "DeviceN") {
    // As a base only the family is of interest, since the palette object does the conversion to
    // colour.
    if (Depth > 0) {
      FFamily = Kind == "Lab" ? cfLab : Kind == "Separation" ? cfSeparation : cfDeviceN;
      return;
    }
    FSpace = TPDFColorSpace::Load(A, *FColorManager);
    if (FSpace) FFamily = FSpace->Family();
  }
}

void TPDFImageDecoder::ReadICCProfile(TPDFStream* Profile) {
  // Only indirect profiles can be recognised again; a direct one gets -1 and is decoded each time.
  // The object number is the whole key, so the remembered profile holds only within one document.
  const int32_t Num = Profile->IsIndirect() ? Profile->IndObjNum() : -1;
  if (Num >= 0 && Num == LastFICCProfileIndObj) {
    FICCProfile = LastFICCProfile;
  } else {
    FICCProfile = Profile->GetDecodedStream();
    LastFICCProfile = FICCProfile;
    LastFICCProfileIndObj = Num;
    // The kept transform belongs to the former profile; left in place, PostProcess would apply it
    // to this image.
    LastICCTransform.reset();
  }
  FICCIsRGB = true;
}

// Size of the unpacked samples, or 0 when it cannot be told or is above the limit. Rows end on a
// byte boundary: 10 one-bit samples take (10 + 7) / 8 = 2 bytes. ExtraPerRow makes room for the
// filter byte PNG predictors put before each row.
size_t TPDFImageDecoder::SampleBytes(int ExtraPerRow) const {
  const int64_t Components = ComponentCount();
  if (FWidth <= 0 || FHeight <= 0 || Components <= 0 || FBitsPerComponent <= 0 || FBitsPerComponent > 32) return 0;
  const int64_t Row = (int64_t(FWidth) * Components * FBitsPerComponent + 7) / 8 + ExtraPerRow;
  // Dividing the limit instead of multiplying the row keeps the product on the next line from
  // overflowing.
  if (Row > int64_t(MaxDecodedSize()) / FHeight) return 0;
  return size_t(Row * FHeight);
}

void TPDFImageDecoder::RunFilters(TPDFObject* Filter, TPDFObject* Parms) {
  std::vector<std::string> Names;
  Filter = FollowRef(Filter);
  if (PDFCast<TPDFName>(Filter)) {
    Names.push_back(NameOf(Filter));
  } else if (auto* A = PDFCast<TPDFArray>(Filter)) {
    for (int32_t I = 0; I < A->GetCount() && Names.size() < MaxFilters; ++I) Names.push_back(NameOf(A->GetItem(I)));
  }
  // Runs parallel to Names; a filter without a dictionary keeps nullptr.
  std::vector<const TPDFDictionary*> Dicts(Names.size(), nullptr);
  Parms = FollowRef(Parms);
  if (auto* D = PDFCast<TPDFDictionary>(Parms)) {
    // A single dictionary belongs to the first filter, even when several are named.
    if (!Dicts.empty()) Dicts[0] = D;
  } else if (auto* A = PDFCast<TPDFArray>(Parms)) {
    for (size_t I = 0; I < Dicts.size() && I < size_t(A->GetCount()); ++I)
      Dicts[I] = PDFCast<TPDFDictionary>(A->GetItemFollow(int32_t(I)));
  }

  // General filters decode in place; a codec only records itself.
  for (size_t I = 0; I < Names.size(); ++I) {
    const std::string_view Name = FilterName(Names[I]);
    const TPDFDictionary* D = Dicts[I];
    if (Name == "FlateDecode") {
      // The last filter of an image without a codec inflates to the rows of
      // samples (a PNG predictor adds a byte a row): one output of that size.
      const bool Last = I + 1 == Names.size() && FCodec == icNone;
      if (D && D->GetCount() > 0) {
        TPredictorParms P;
        P.Predictor = IntParam(D, "Predictor", 1);
        P.Colors = IntParam(D, "Colors", 1);
        P.BitsPerComponent = IntParam(D, "BitsPerComponent", 8);
        P.Columns = IntParam(D, "Columns", 1);
        // When InflatePickedRows returns true it has already replaced FImageData, so a second
        // inflate must not follow.
        if (!(Last && InflatePickedRows(FImageData, P)))
          FImageData = FlateDecodePredictor(FImageData, P, Last ? SampleBytes(P.Predictor >= 10 ? 1 : 0) : 0);
      } else if (!(Last && InflatePickedRows(FImageData, TPredictorParms()))) {
        FImageData = FlateDecode(FImageData, Last ? SampleBytes(0) : 0);
      }
    } else if (Name == "LZWDecode") {
      TPredictorParms P;
      const int32_t Predictor = IntParam(D, "Predictor", 1);
      // Without a usable predictor number the other predictor entries are not read and the
      // defaults of P stand.
      if (Predictor >= 1) {
        P.Predictor = Predictor;
        P.Colors = IntParam(D, "Colors", 1);
        P.BitsPerComponent = IntParam(D, "BitsPerComponent", 8);
        P.Columns = IntParam(D, "Columns", 1);
      }
      FImageData = LZWDecode(FImageData, P, IntParam(D, "EarlyChange", 1) == 1);
    } else if (Name == "RunLengthDecode") {
      FImageData = RunLengthDecode(FImageData);
    } else if (Name == "ASCIIHexDecode") {
      FImageData = ASCIIHexDecode(FImageData);
    } else if (Name == "ASCII85Decode") {
      FImageData = ASCII85Decode(FImageData);
    } else if (Name == "DCTDecode") {
      // The data stays encoded in FImageData until Decode calls the codec. If a chain names
      // several codecs, the last one is kept.
      FCodec = icJPEG;
    } else if (Name == "CCITTFaxDecode") {
      FCodec = icCCITT;
      FCCITTParams = CCITTParamsOf(D);
    } else if (Name == "JBIG2Decode") {
      FCodec = icJBIG2;
      auto* G = D ? PDFCast<TPDFStream>(FollowRef(D->Get("JBIG2Globals"))) : nullptr;
      FJBIG2Globals = G ? G->GetDecodedStream() : std::string();
    } else if (Name == "JPXDecode") {
      FCodec = icJPX;
    }
  }
}

// --- decoding ------------------------------------------------------------------

void TPDFImageDecoder::Decode() {
  // Leaves FValidImage unset, so the image is not drawn, yet no failure is reported.
  if (FWidth <= 0 || FHeight <= 0) return;
  switch (FCodec) {
    case icNone: DecodeSamples(); break;
    case icJPEG: DecodeJPEG(); break;
    case icJPX: DecodeJPX(); break;
    case icCCITT: DecodeCCITT(); break;
    case icJBIG2: DecodeJBIG2(); break;
  }
}

// Also fixes the raster size, rounded up: 1000 x 700 at factor 3 gives 334 x 234.
// InflatePickedRows and DecodeSamples both call it and must arrive at the same factor, which holds
// because size and draw size do not change in between.
void TPDFImageDecoder::ChooseReduction() {
  FReduction = ReductionFor(FWidth, FHeight, FDrawColumns, FDrawRows);
  FRasterWidth = int(CeilDiv(uint64_t(FWidth), uint64_t(FReduction)));
  FRasterHeight = int(CeilDiv(uint64_t(FHeight), uint64_t(FReduction)));
}

// The vertical counterpart of the column choice in ExtractRow: a height of 10 at factor 4 reads
// rows 2, 6 and 9.
uint64_t TPDFImageDecoder::SourceRow(int Y) const {
  return std::min<uint64_t>(uint64_t(Y) * uint64_t(FReduction) + uint64_t(FReduction / 2), uint64_t(FHeight - 1));
}

// Keeps only the rows the reduced raster will read, which saves holding the whole image. On false
// FImageData is unchanged and the caller inflates everything.
bool TPDFImageDecoder::InflatePickedRows(std::string_view Data, const TPredictorParms& Parms) {
  const size_t Whole = SampleBytes(0);
  if (Whole == 0) return false;
  ChooseReduction();
  // Every other row or fewer: a reduction of 2 or more never reads a row
  // twice.
  if (FReduction < 2) return false;
  std::vector<uint64_t> Rows(static_cast<size_t>(FRasterHeight));
  for (int Y = 0; Y < FRasterHeight; ++Y) Rows[size_t(Y)] = SourceRow(Y);
  // SampleBytes returned row size times height, so the division gives the exact row size. Data is
  // a view of FImageData and must not be used after this assignment.
  FImageData = FlateDecodeRows(Data, Parms, Whole / size_t(FHeight), Rows);
  // Tells DecodeSamples that row Y of the raster now lies at Y times the stride and no longer at
  // SourceRow(Y).
  FRowsPicked = true;
  return true;
}

void TPDFImageDecoder::DecodeSamples() {
  const int N = ComponentCount();
  const int Bits = FBitsPerComponent;
  if (N <= 0 || N > TPDFColorSpace::MaxComponents) return;
  // Other depths leave the image undrawn without an error.
  if (Bits != 1 && Bits != 2 && Bits != 4 && Bits != 8 && Bits != 16) return;
  ChooseReduction();
  const int RW = FRasterWidth, RH = FRasterHeight, F = FReduction;

  const bool Stencil = FImageMask && !FChildMask;
  const bool Gray = FImageMask || FFamily == cfGray || FFamily == cfSeparation;
  // Gray samples are inverted by a Decode array starting 1 0; an image mask
  // paints its 0 samples unless its Decode says so (the stencil keeps 255
  // where paint goes); a mask decoded for another image is read as gray
  // with Decode [1 0] unless its own Decode already starts 1 0.
  bool Invert = Gray && DecodeInverts();
  // A one-bit stencil without a Decode array turns sample 0 into 255, so it paints, and sample 1
  // into 0.
  if (Stencil) Invert = !Invert;
  if (FImageMask && FChildMask) Invert = !DecodeInverts();
  // DecodeChildMask reads this to avoid inverting a second time.
  FInversionApplied = Gray;

  const size_t KeyPairs = FFamily == cfIndexed ? 1 : size_t(N);
  // With fewer ranges than components the key is ignored and the image stays opaque.
  const bool ColorKey = FMaskType == mtColorKey && !FImageMask && FMaskColor.size() >= 2 * KeyPairs;
  if (Stencil) {
    FMaskPlane.SetSize(RW, RH, 0);
  } else {
    FBitmap.SetSize(RW, RH);
    // Starts opaque; only pixels that match the key are cleared below.
    if (ColorKey) FMaskPlane.SetSize(RW, RH, 255);
  }

  const uint64_t Stride = CeilDiv(uint64_t(N) * uint64_t(FWidth) * uint64_t(Bits), 8);
  std::vector<uint16_t> Raw(size_t(RW) * size_t(N));
  std::vector<uint8_t> Bytes(size_t(RW) * size_t(N)), RGB(FImageMask || FFamily == cfGray ? 0 : size_t(RW) * 3);
  const auto* Data = reinterpret_cast<const uint8_t*>(FImageData.data());
  const uint64_t Size = FImageData.size();

  bool PreviousEmpty = false;
  for (int Y = 0; Y < RH; ++Y) {
    const uint64_t Start = (FRowsPicked ? uint64_t(Y) : SourceRow(Y)) * Stride;
    // Past the end of the data the pointer stays at the beginning instead of running out of the
    // buffer, and Avail = 0 keeps ExtractRow from reading through it.
    const uint8_t* Row = Start < Size ? Data + Start : Data;
    const size_t Avail = Start < Size ? size_t(std::min<uint64_t>(Stride, Size - Start)) : 0;
    // Rows past the end of the data are all zero samples: the first such
    // row is converted, the others copy it.
    if (Avail == 0 && PreviousEmpty) {
      // PreviousEmpty is false for the first row, so a row Y - 1 exists whenever this is reached.
      if (Stencil || ColorKey) std::memcpy(FMaskPlane.Row(Y), FMaskPlane.Row(Y - 1), size_t(RW));
      if (!Stencil) std::memcpy(FBitmap.Data() + size_t(Y) * size_t(RW), FBitmap.Data() + size_t(Y - 1) * size_t(RW), size_t(RW) * 4);
      continue;
    }
    PreviousEmpty = Avail == 0;
    // Choosing the depth once per row keeps the decision out of the loop over the samples.
    switch (Bits) {
      case 1: ExtractRow<1>(Row, Avail, RW, F, FWidth - 1, N, Raw.data()); break;
      case 2: ExtractRow<2>(Row, Avail, RW, F, FWidth - 1, N, Raw.data()); break;
      case 4: ExtractRow<4>(Row, Avail, RW, F, FWidth - 1, N, Raw.data()); break;
      case 8: ExtractRow<8>(Row, Avail, RW, F, FWidth - 1, N, Raw.data()); break;
      default: ExtractRow<16>(Row, Avail, RW, F, FWidth - 1, N, Raw.data()); break;
    }

    if (ColorKey) {
      uint8_t* Alpha = FMaskPlane.Row(Y);
      for (int X = 0; X < RW; ++X) {
        bool Inside = true;
        for (size_t C = 0; C < KeyPairs && Inside; ++C) {
          // The key is compared with the sample as stored, before scaling and inversion: in a
          // 4-bit image its ranges run from 0 to 15.
          const double V = Raw[size_t(X) * size_t(N) + C];
          Inside = V >= FMaskColor[2 * C] && V <= FMaskColor[2 * C + 1];
        }
        // The pixel disappears only when every component lies in its range, both ends included.
        if (Inside) Alpha[X] = 0;
      }
    }

    if (FFamily == cfIndexed && !FImageMask) {
      // Palette indices must keep their value: index 3 of a 4-bit image stays 3, where SampleByte
      // would make it 51.
      for (size_t I = 0; I < Bytes.size(); ++I) Bytes[I] = uint8_t(Bits == 16 ? Raw[I] >> 8 : Raw[I]);
    } else {
      for (size_t I = 0; I < Bytes.size(); ++I) Bytes[I] = SampleByte(Raw[I], Bits);
      if (Invert)
        for (uint8_t& B : Bytes) B = uint8_t(255 - B);
    }

    if (Stencil) {
      std::memcpy(FMaskPlane.Row(Y), Bytes.data(), size_t(RW));
      continue;
    }
    uint32_t* Out = FBitmap.Data() + size_t(Y) * size_t(RW);
    // Separation samples count as gray for the inversion but still need their tint conversion, so
    // they pass on to the switch.
    if (Gray && (FImageMask || FFamily == cfGray)) {
      for (int X = 0; X < RW; ++X) Out[X] = uint32_t(Bytes[size_t(X)]) * 0x010101u;
      continue;
    }
    switch (FFamily) {
      case cfRGB:
        for (int X = 0; X < RW; ++X) Out[X] = Word(Bytes[3 * size_t(X)], Bytes[3 * size_t(X) + 1], Bytes[3 * size_t(X) + 2]);
        continue;
      case cfCMYK: FColorManager->CMYKBytesToRGBBytes(Bytes.data(), RGB.data(), size_t(RW)); break;
      // DescribeColorSpace leaves one of these families in place only together with FSpace, so the
      // pointer is set here.
      default: FSpace->GetColorRow(Bytes.data(), size_t(RW), RGB.data()); break;  // Lab, Separation, DeviceN, Indexed
    }
    for (int X = 0; X < RW; ++X) Out[X] = Word(RGB[3 * size_t(X)], RGB[3 * size_t(X) + 1], RGB[3 * size_t(X) + 2]);
  }
  if (!Stencil) PostProcess(false);
  FValidImage = true;
}

void TPDFImageDecoder::DecodeJPEG() {
  std::string_view Data = FImageData;
  // A line feed before the start-of-image marker is tolerated.
  if (Data.size() >= 3 && Data[0] == '\n' && uint8_t(Data[1]) == 0xFF && uint8_t(Data[2]) == 0xD8) Data.remove_prefix(1);

  const bool PlainCMYK =
      FDecode.empty() || (FDecode.size() == 8 && FDecode == std::vector<double>{0, 1, 0, 1, 0, 1, 0, 1});
  const auto* Tint = FFamily == cfSeparation ? static_cast<const TPDFTintColorSpace*>(FSpace.get()) : nullptr;
  // Two kinds of image take the CMYK path: CMYK with the default Decode array, and a Separation
  // with a CMYK alternate whose Decode is exactly 1 0. On that path errors are thrown and set
  // FLoadException; on the other the image just stays undrawn.
  const bool CMYKRoute = (FFamily == cfCMYK && PlainCMYK) ||
                         (Tint && Tint->Alternate() == "DeviceCMYK" && FDecode == std::vector<double>{1, 0});

  TPDFJPEGImage J;
  J.SetColorManager(FColorManager);
  if (!J.LoadFromBytes(Data)) {
    if (CMYKRoute) throw EPDFImageError("JPEG: unreadable header");
    return;
  }
  if (CMYKRoute) {
    J.FCMYKMode = TPDFJPEGImage::cmColorManager;
    J.InvertCMYK();
  } else {
    J.FCMYKMode = TPDFJPEGImage::cmMultiply;
  }
  ChooseReduction();
  // The JPEG decoder picks its own scale for the raster size, and DrawInto then fills a raster
  // already set to its final size.
  J.FScale = J.ScaleFor(FRasterWidth, FRasterHeight);
  FBitmap.SetSize(FRasterWidth, FRasterHeight);
  try {
    J.DrawInto(FBitmap);
  } catch (const EPDFImageError&) {
    if (CMYKRoute) throw;
    // Throws away a partly drawn picture, so no half image remains.
    FBitmap = TBitmap24();
    return;
  }
  PostProcess(true);
  FValidImage = true;
}

void TPDFImageDecoder::DecodeJPX() {
  if (!TJpeg2000Bitmap::CanLoadFromBytes(FImageData)) return;  // undrawn, no failure
  const auto* Tint = (FFamily == cfSeparation || FFamily == cfDeviceN)
                         ? static_cast<const TPDFTintColorSpace*>(FSpace.get()) : nullptr;
  TJpeg2000Bitmap J;
  // The request for CMYK comes from the image's space, from the base of its palette, or from the
  // alternate of its tint space.
  J.SetCMYK(FFamily == cfCMYK || (FFamily == cfIndexed && FIndexedBase == cfCMYK) ||
            (Tint && Tint->Alternate() == "DeviceCMYK"));
  ChooseReduction();
  try {
    // The raster size is passed as the size needed, so the picture may come back larger than the
    // raster, and TRowStretcher fits it.
    J.LoadFromBytes(FImageData, FRasterWidth, FRasterHeight);
  } catch (const EPDFImageError&) {
    return;  // undrawn, no failure
  }
  FBitmap.SetSize(FRasterWidth, FRasterHeight);
  TRowStretcher Stretch(J.Width(), J.Height(), FBitmap);
  const int W = J.Width(), Ch = J.Channels();
  // Four channels are ink when the dictionary says so, or when it gives no known space and the
  // picture itself declares CMYK. Otherwise the first three are red, green and blue.
  const bool CMYK = Ch == 4 && (J.UseCMYK() || (FFamily == cfUnknown && J.SourceIsCMYK()));
  const bool Palette = Ch == 1 && FFamily == cfIndexed && FSpace;
  std::vector<uint32_t> Words(static_cast<size_t>(W));
  std::vector<uint8_t> RGB(size_t(W) * 3);
  for (int Y = 0; Y < J.Height(); ++Y) {
    // Rows the stretcher does not need skip the colour conversion; each row is fetched by its
    // number, so skipping does no harm.
    if (!Stretch.Wanted(Y)) continue;
    const uint8_t* P = J.Row(Y);
    if (Ch == 1 && !Palette) {
      for (int X = 0; X < W; ++X) Words[size_t(X)] = uint32_t(P[X]) * 0x010101u;
    } else if (Ch == 1 || CMYK) {
      if (Palette) FSpace->GetColorRow(P, size_t(W), RGB.data());
      else FColorManager->CMYKBytesToRGBBytes(P, RGB.data(), size_t(W));
      for (int X = 0; X < W; ++X) Words[size_t(X)] = Word(RGB[3 * size_t(X)], RGB[3 * size_t(X) + 1], RGB[3 * size_t(X) + 2]);
    } else {
      // Steps by Ch, so a fourth channel is passed over.
      for (int X = 0; X < W; ++X, P += Ch) Words[size_t(X)] = Word(P[0], P[1], P[2]);
    }
    Stretch.Put(Y, Words.data());
  }
  PostProcess(true);
  FValidImage = true;
}

// Colour that the codecs leave to us: Lab, Separation and DeviceN spaces
// (codec output only; raw samples were converted while unpacking), then the
// image's ICC profile.
void TPDFImageDecoder::PostProcess(bool FromCodec) {
  if (FromCodec && FSpace) {
    if (FFamily == cfLab) MapRows(*FSpace, false);
    else if (FFamily == cfSeparation || FFamily == cfDeviceN) MapRows(*FSpace, true);
  }
  // A child mask keeps its gray raster, as DecodeChildMask reads it from there.
  if (FImageMask && FromCodec && !FChildMask) {
    // A codec-coded image mask: the gray raster becomes the stencil.
    const bool Invert = !DecodeInverts();
    FMaskPlane.SetSize(FBitmap.Width(), FBitmap.Height());
    for (int Y = 0; Y < FBitmap.Height(); ++Y)
      for (int X = 0; X < FBitmap.Width(); ++X) {
        const uint8_t V = uint8_t(FBitmap.Data()[size_t(Y) * size_t(FBitmap.Width()) + size_t(X)] >> 16);
        FMaskPlane.Set(X, Y, Invert ? uint8_t(255 - V) : V);
      }
    // A stencil has no colours of its own; dropping the raster and returning here also keeps the
    // ICC transform away from it.
    FBitmap = TBitmap24();
    return;
  }
  if (FICCIsRGB && !FICCProfile.empty() && !IgnoreICCProfiles && !FBitmap.Empty()) {
    // ReadICCProfile made this profile the last one read: its transform is
    // made once and handed on with it.
    if (!LastICCTransform) LastICCTransform = TPDFICCTransform::Create(FICCProfile);
    // Null means the profile was unusable, and the colours stay as decoded.
    if (LastICCTransform) LastICCTransform->Apply(FBitmap);
  }
}

// Runs every pixel of the raster through Space: the pixel's red, green and
// blue as its three components (Lab), or its gray level as the first
// component with the others 0 (Separation, DeviceN).
void TPDFImageDecoder::MapRows(TPDFColorSpace& Space, bool GrayInput) {
  const int W = FBitmap.Width();
  const int N = GrayInput ? Space.ComponentCount() : 3;
  if (N <= 0 || N > TPDFColorSpace::MaxComponents) return;
  // The input is zeroed once for all rows: with gray input only the first component is ever
  // written, so the others remain 0.
  std::vector<uint8_t> In(size_t(W) * size_t(N), 0), RGB(size_t(W) * 3);
  for (int Y = 0; Y < FBitmap.Height(); ++Y) {
    uint32_t* Row = FBitmap.Data() + size_t(Y) * size_t(W);
    for (int X = 0; X < W; ++X) {
      uint8_t* I = In.data() + size_t(X) * size_t(N);
      if (GrayInput) {
        I[0] = uint8_t(Row[X] >> 16);
      } else {
        I[0] = uint8_t(Row[X] >> 16);
        I[1] = uint8_t(Row[X] >> 8);
        I[2] = uint8_t(Row[X]);
      }
    }
    Space.GetColorRow(In.data(), size_t(W), RGB.data());
    for (int X = 0; X < W; ++X) Row[X] = Word(RGB[3 * size_t(X)], RGB[3 * size_t(X) + 1], RGB[3 * size_t(X) + 2]);
  }
}

// --- drawing -------------------------------------------------------------------

void TPDFImageDecoder::Draw(TPainter& Canvas, const TAffineMatrix& Matrix, uint32_t FillColor) {
  if (!FValidImage) return;
  double ULX, ULY, URX, URY, LLX, LLY;
  // The image fills the unit square with its first row at the top, so (0,1), (1,1) and (0,0) are
  // the upper left, upper right and lower left corners. Three corners are enough to carry
  // rotation, skew and mirroring.
  Matrix.Apply(0, 1, ULX, ULY);
  Matrix.Apply(1, 1, URX, URY);
  Matrix.Apply(0, 0, LLX, LLY);
  try {
    // FillColor matters only here: a stencil is painted in the current colour, while the other
    // kinds bring their own.
    if (FMaskType == mtStencil) {
      if (!FMaskPlane.Empty()) Canvas.DrawMaskPoints(ULX, ULY, URX, URY, LLX, LLY, FMaskPlane, FillColor);
    } else if (FBitmap.Empty()) {
      return;
    } else if (!FMaskPlane.Empty()) {
      Canvas.DrawImagePointsMasked(ULX, ULY, URX, URY, LLX, LLY, FBitmap, FMaskPlane);
    } else {
      Canvas.DrawImagePoints(ULX, ULY, URX, URY, LLX, LLY, FBitmap);
    }
  } catch (const std::exception&) {
    // An error in the painter marks this image and lets the caller carry on drawing.
    FDrawException = true;
  }
}

}  // namespace huecheck
