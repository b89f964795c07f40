// Colour spaces: resolving colour-space operands and resources, and turning
// colour operands into colour values (red + 256*green + 65536*blue).
//
// One TPDFColorSpaceCache lives with each renderer, next to its colour
// manager. The content interpreter uses it like this:
//
//   TPDFSimpleColorManager CM;
//   TPDFColorSpaceCache Spaces(CM);
//   // cs /CS0: the name to keep in the graphics state
//   State.FillColorSpace = Spaces.Resolve("/CS0", Resources);
//   // sc/scn/g/rg/k: pop OperandCount(space) numbers (missing ones read 0)
//   int N = Spaces.OperandCount(State.FillColorSpace);
//   TPDFColorResult R = Spaces.SetColor(State.FillColorSpace, Ops, N);
//   switch (R.Action) {
//     case caSolid: State.FillColor = R.Color; break;     // plus R.CMYK, R.Alternate
//     case caPattern: ...  // "Pattern..." spaces: look the pattern up; white when none
//     case caNone: break;  // unknown space: colour unchanged, nothing popped
//   }
//
// Resolved names are "DeviceGray", "DeviceRGB", "DeviceCMYK", "Pattern",
// "Pattern[base]", or "Separation", "DeviceN", "Lab", "Indexed" followed by
// the decimal handle of a space object owned by the cache (Find() gives the
// object). The same resource object always resolves to the same space.
//
// Images use the space objects directly: TPDFColorSpace::GetColorRow turns a
// row of 8-bit samples into packed RGB bytes without allocating.
//
// A space built from a PDF array by itself (without the cache):
//   auto S = TPDFColorSpace::Load(ArrayObj, CM);   // nullptr unless Lab,
//                                                  // Separation, DeviceN, Indexed
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pdf/color/ColorManager.h"
#include "pdf/color/PDFFunction.h"

namespace huecheck {

class TPDFObject;
class TPDFArray;
class TPDFDictionary;

// What a colour-space name or array denotes for painting purposes.
enum TPDFColorFamily : uint8_t {
  cfUnknown, cfGray, cfRGB, cfCMYK, cfLab, cfSeparation, cfDeviceN, cfIndexed, cfPattern,
};

class TPDFColorSpace {
 public:
  static constexpr int MaxComponents = TPDFFunction::MaxValues;

  explicit TPDFColorSpace(TPDFColorManager& CM) : FColorManager(&CM) {}
  virtual ~TPDFColorSpace() = default;
  TPDFColorSpace(const TPDFColorSpace&) = delete;
  TPDFColorSpace& operator=(const TPDFColorSpace&) = delete;

  // A Lab, Separation, DeviceN or Indexed space from its array (references
  // followed); nullptr for anything else.
  static std::unique_ptr<TPDFColorSpace> Load(TPDFObject* Source, TPDFColorManager& CM);

  virtual TPDFColorFamily Family() const = 0;
  virtual int ComponentCount() const = 0;
  // The colour value of the operands; missing operands read as 0.
  virtual uint32_t GetColor(const double* In, size_t Count) = 0;
  // Count pixels of 8-bit samples (ComponentCount() bytes each, 0..255 for
  // 0..1; Indexed: the index; Lab: L scaled from 0..100 and a, b from the
  // range) to 3*Count RGB bytes.
  virtual void GetColorRow(const uint8_t* Samples, size_t Count, uint8_t* RGB);

 protected:
  TPDFColorManager* FColorManager;
};

class TPDFLabColorSpace : public TPDFColorSpace {
 public:
  using TPDFColorSpace::TPDFColorSpace;
  // From [/Lab dict] or the dictionary itself.
  void LoadFrom(TPDFObject* Source);
  TPDFColorFamily Family() const override { return cfLab; }
  int ComponentCount() const override { return 3; }
  // Sets the manager's white point and range to this space's (they stay so
  // for later Lab conversions), then converts.
  uint32_t GetColor(const double* In, size_t Count) override;
  TPDFRGBColor GetRGB(const TPDFLabColor& C);
  void GetColorRow(const uint8_t* Samples, size_t Count, uint8_t* RGB) override;

  const TPDFXYZColor& WhitePoint() const { return FWhitePoint; }
  const TPDFLabRange& LabRange() const { return FLabRange; }

 private:
  TPDFXYZColor FWhitePoint = TPDFSimpleColorManager::DefaultWhitePoint;
  TPDFLabRange FLabRange{-100, 100, -100, 100};
};

// Shared by Separation and DeviceN: an alternate space and a tint transform.
class TPDFTintColorSpace : public TPDFColorSpace {
 public:
  using TPDFColorSpace::TPDFColorSpace;
  // The alternate's name ("DeviceCMYK", "DeviceRGB", "Lab", ...).
  const std::string& Alternate() const { return FAlternate; }
  const TPDFFunction* TintTransform() const { return FTintTransform.get(); }
  // The CMYK of the last GetColor when the alternate is DeviceCMYK.
  bool HasCMYK() const { return FHasCMYK; }
  const TPDFCMYKColor& LastCMYK() const { return FLastCMYK; }

 protected:
  void LoadAlternate(TPDFObject* Alt, TPDFObject* Transform);
  // Runs the tint transform and maps its outputs through the alternate.
  uint32_t Transform(const double* In, size_t Count);

  std::string FAlternate;
  // How outputs reach the alternate: cfRGB also for CalRGB and ICCBased,
  // cfGray also for CalGray; cfUnknown paints black.
  TPDFColorFamily FAltFamily = cfUnknown;
  std::unique_ptr<TPDFLabColorSpace> FLabColorSpace;
  std::unique_ptr<TPDFFunction> FTintTransform;
  bool FHasCMYK = false;
  TPDFCMYKColor FLastCMYK;
};

class TPDFSeparationColorSpace : public TPDFTintColorSpace {
 public:
  using TPDFTintColorSpace::TPDFTintColorSpace;
  // From [/Separation name alternate tintTransform].
  void LoadFrom(const TPDFArray& A);
  TPDFColorFamily Family() const override { return cfSeparation; }
  int ComponentCount() const override { return 1; }
  uint32_t GetColor(const double* In, size_t Count) override;
  void GetColorRow(const uint8_t* Samples, size_t Count, uint8_t* RGB) override;
  const std::string& SeparationName() const { return FSeparationName; }

 private:
  std::string FSeparationName;
  std::vector<uint32_t> FTable;  // colours of the 256 sample values, built on first use
};

class TPDFDeviceNColorSpace : public TPDFTintColorSpace {
 public:
  static constexpr size_t MaxCacheEntries = 1000;

  using TPDFTintColorSpace::TPDFTintColorSpace;
  // From [/DeviceN names alternate tintTransform attributes].
  void LoadFrom(const TPDFArray& A);
  TPDFColorFamily Family() const override { return cfDeviceN; }
  int ComponentCount() const override { return FComponentCount; }
  // Black unless the transform takes exactly ComponentCount() inputs.
  uint32_t GetColor(const double* In, size_t Count) override;
  const std::vector<std::string>& ColorNames() const { return FColorNames; }

 private:
  std::vector<std::string> FColorNames;
  int FComponentCount = 0;
  // One-component spaces remember results by the input to 3 decimals.
  struct TCached {
    uint32_t Color;
    bool HasCMYK;
    TPDFCMYKColor CMYK;
  };
  std::unordered_map<int64_t, TCached> FResultCache;
};

class TPDFIndexedColorSpace : public TPDFColorSpace {
 public:
  using TPDFColorSpace::TPDFColorSpace;
  // From [/Indexed base hival lookup]; the palette is built here.
  void LoadFrom(const TPDFArray& A);
  TPDFColorFamily Family() const override { return cfIndexed; }
  int ComponentCount() const override { return 1; }
  // The index is truncated and clamped to 0..hival; entries the lookup does
  // not cover, and every index when hival is negative, are black.
  uint32_t GetColor(const double* In, size_t Count) override;
  uint32_t GetIndexColor(int Index) const;
  void GetColorRow(const uint8_t* Samples, size_t Count, uint8_t* RGB) override;

  const std::string& BaseColorSpace() const { return FBaseColorSpace; }
  int HiVal() const { return FHiVal; }
  const std::string& ColorTable() const { return FColorTable; }

 private:
  std::string FBaseColorSpace;
  int FHiVal = -1;
  std::string FColorTable;
  uint32_t FPalette[256] = {};
};

enum TPDFColorAction : uint8_t { caNone, caSolid, caPattern };

struct TPDFColorResult {
  TPDFColorAction Action = caNone;
  uint32_t Color = ColorBlack;
  // DeviceCMYK, and Separation/DeviceN over DeviceCMYK: the CMYK painted.
  bool HasCMYK = false;
  TPDFCMYKColor CMYK;
  // Separation and DeviceN: the alternate space's name (owned by the cache).
  std::string_view Alternate;
};

class TPDFColorSpaceCache {
 public:
  static constexpr uint32_t HandleBase = 0x58000000;

  explicit TPDFColorSpaceCache(TPDFColorManager& CM) : FColorManager(&CM) {}

  // CS/cs: the operand with its slash ("/DeviceRGB", "/CS0"); Resources is
  // the current resource dictionary (may be nullptr).
  std::string Resolve(std::string_view Operand, const TPDFDictionary* Resources);
  // The same for a colour-space object (a name or an array, or a reference).
  std::string ResolveObject(TPDFObject* Obj);

  // The space object behind "Separation<handle>" and its kin, else nullptr.
  TPDFColorSpace* Find(std::string_view SpaceName) const;
  // Numbers sc/scn take for the space (0 for Pattern and unknown spaces).
  int OperandCount(std::string_view SpaceName) const;
  // The colour for the operands (missing ones read as 0).
  TPDFColorResult SetColor(std::string_view SpaceName, const double* Operands, size_t Count);

  size_t Count() const { return FSpaces.size(); }
  void Clear();

 private:
  TPDFColorManager* FColorManager;
  std::vector<std::unique_ptr<TPDFColorSpace>> FSpaces;
  std::unordered_map<const TPDFObject*, uint32_t> FBySource;
};

// The device family an ICCBased stream stands for: its Alternate when that is
// a name (returned as it is), else by N (1, 3, 4); "" when neither says.
std::string ICCBasedAlternate(TPDFObject* Stream);

}  // namespace huecheck
