/*
 * Follows the rendering settings from a fresh record through a renderer's copy and its painter
 * options to the painter, checking that defaults hold and that values set before construction
 * arrive unchanged.
 */
#include <gtest/gtest.h>

#include "pdf/paint/PDFLimner.h"
#include "pdf/render/GDIPlusSettings.h"
#include "pdf/render/PDFRenderer.h"

using namespace huecheck;

TEST(RenderSettings, FreshRecordHoldsTheDefaults) {
  const TGDIPlusSettings s;
  EXPECT_EQ(s.FileName, u"gdiplus.dll");
  EXPECT_TRUE(s.Smoothing);
  EXPECT_TRUE(s.UseGDIPlus);
  EXPECT_TRUE(s.AccurateInterpolation);
  EXPECT_FALSE(s.SmoothImages);
  EXPECT_TRUE(s.ProcessNullPath);
  EXPECT_TRUE(s.DLLSuppressBackgroundThread);
  EXPECT_FALSE(s.DLLAllowPiggyBack);
  EXPECT_EQ(s.DLLStartup, dsNotIfPiggyback);
  EXPECT_TRUE(s.RenderFormFields);
  EXPECT_TRUE(s.RenderAnnotations);
  EXPECT_TRUE(s.UseGammaCorrection);
  EXPECT_FALSE(s.IgnoreICCProfiles);
  EXPECT_FALSE(s.RenderFormFieldsOnly);
  EXPECT_FALSE(s.IsPrinting);
  EXPECT_EQ(s.PathCombineMode, cmNormalPaths);
  EXPECT_FALSE(s.DirectFonts);
  EXPECT_EQ(s.ProgressWindow, 0u);
  // The braced list compiles only while these fields share one type, and a failure prints the
  // value but not which field held it.
  for (int32_t v : {s.MonoThreshold, s.UpdateAppearanceStreams, s.EnhanceThinLines,
                    s.SmoothingMode, s.InterpolationMode, s.PixelOffsetMode, s.ProgressMessage,
                    s.ProgressData, s.PrintMode})
    EXPECT_EQ(v, 0);
}

TEST(RenderSettings, InitialiseRestoresDefaultsAndCopiesAreIndependent) {
  TGDIPlusSettings facade;
  // Each value differs from its default, so an Initialise that skipped one of these fields would
  // fail below.
  facade.FileName = u"other.dll";
  facade.SmoothImages = true;
  facade.EnhanceThinLines = 4;
  facade.DLLStartup = dsAlways;
  facade.Initialise();
  EXPECT_EQ(facade.FileName, u"gdiplus.dll");
  EXPECT_FALSE(facade.SmoothImages);
  EXPECT_EQ(facade.EnhanceThinLines, 0);
  EXPECT_EQ(facade.DLLStartup, dsNotIfPiggyback);

  // A renderer takes its own copy; later changes to the source do not reach
  // it, nor the painter options it hands on.
  facade.SmoothImages = true;
  // Both were reset by Initialise; non-default values show that the renderer took the record
  // passed in, not fresh defaults.
  facade.EnhanceThinLines = 4;
  TPDFRenderer renderer(facade);
  // Changed only after construction: a renderer still reading facade would now report false and
  // "changed".
  facade.Smoothing = false;
  facade.FileName = u"changed";
  EXPECT_TRUE(renderer.Settings().Smoothing);
  EXPECT_EQ(renderer.Settings().FileName, u"gdiplus.dll");
  const TPDFPainterOptions o = renderer.PainterOptions();
  EXPECT_TRUE(o.Smoothing);
  EXPECT_TRUE(o.SmoothImages);
  EXPECT_EQ(o.EnhanceThinLines, 4);

  TBitmap24 bmp(4, 4);
  TPDFLimner painter;
  // The 4 set on facade must survive the last hand-over, into the painter's own options.
  painter.UseGDIPlusModel(bmp, o);
  EXPECT_EQ(painter.Model(), pmGDIPlus);
  EXPECT_EQ(painter.Options().EnhanceThinLines, 4);
}
