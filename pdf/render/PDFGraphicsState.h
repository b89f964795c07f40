// The interpreter's graphics-state record: one per q level.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pdf/color/ColorManager.h"
#include "pdf/paint/AffineMatrix.h"
#include "pdf/paint/Painter.h"

namespace huecheck {
class TFontRecord;
}

namespace huecheck {

class TPatternPaint;

struct TPDFGraphicsState {
  double XPos = 110, YPos = 700;
  uint32_t FillColor = ColorBlack;
  std::string FillColorEPS = "0 setgray";
  TPDFCMYKColor FillColorCMYK;
  const TPatternPaint* FillPattern = nullptr;
  uint32_t StrokeColor = ColorBlack;
  std::string StrokeColorEPS = "0 setgray";
  std::string FillColorSpace = "DeviceGray";
  std::string StrokeColorSpace = "DeviceGray";
  const TPatternPaint* StrokePattern = nullptr;
  std::string AlternateFillCS;
  double LineWidth = 1.0;
  int LineCap = 0, LineJoin = 0;
  double MiterLimit = 10.0;
  TAffineMatrix CTM = TAffineMatrix::Identity();
  TAffineMatrix TM = TAffineMatrix::Identity();
  TAffineMatrix TLM = TAffineMatrix::Identity();
  double TextScaling = 100.0;
  double TextSize = 12.0;
  std::string TextFont;
  // The selected font (a record of the document's font collection).
  TFontRecord* Font = nullptr;
  double TextLeading = 0, CharSpacing = 0, WordSpacing = 0, TextRise = 0;
  int TextRenderingMode = 0;
  double StrokeAlpha = 1.0, FillAlpha = 1.0;
  TPDFBlendMode BlendMode = bmNormal;
  int ClipRegion = 0;
  double DashPhase = 0;
  std::vector<double> DashArray;
  bool Knockout = false;
  bool Softmask = false;
  // The colours as the content states them, for a paint observer: the space
  // (the operand of cs/CS with its definition, or the device space that g,
  // rg and k imply) and the operands of the last colour operator. Kept up to
  // date only while an observer watches.
  std::string FillSpaceStated = "/DeviceGray", FillValuesStated = "0";
  std::string StrokeSpaceStated = "/DeviceGray", StrokeValuesStated = "0";
  // The soft mask in force, in the painter's device pixels (nullptr: none).
  std::shared_ptr<const TPDFMaskPlane> SoftMaskPlane;
};

}  // namespace huecheck
