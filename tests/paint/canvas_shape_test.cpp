#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "pdf/paint/Canvas.h"

using namespace huecheck;

namespace {

// A canvas that writes down every call it receives.
class TRecordingCanvas : public TCanvas {
 public:
  std::ostringstream Log;
  void BeginPath() override { Log << "B;"; }
  void MoveTo(double X, double Y) override { Log << "M" << X << "," << Y << ";"; }
  void AddLineToPath(double X, double Y) override { Log << "L" << X << "," << Y << ";"; }
  void AddBezierToPath(double A, double B, double C, double D, double E, double F) override {
    Log << "C" << A << "," << B << "," << C << "," << D << "," << E << "," << F << ";";
  }
  void AddQBezierToPath(double A, double B, double C, double D) override {
    Log << "Q" << A << "," << B << "," << C << "," << D << ";";
  }
  void ClosePath() override { Log << "Z;"; }
  void StrokePath() override { Log << "S;"; }
  void FillPath() override { Log << "F;"; }
  void StrokeAndFillPath() override { Log << "SF;"; }
  void DrawBitmap(const TBitmap24&, double, double, double, double, double, double) override {
    Log << "I;";
  }
};

}  // namespace

TEST(GenericShape, CapacityGrowsInStepsOfTwenty) {
  TRecordedPath shape;
  shape.MoveTo(0, 0);
  EXPECT_EQ(shape.CommandSize(), 20);
  for (int i = 0; i < 19; ++i) shape.AddLineToPath(i, i);
  EXPECT_EQ(shape.CommandCount(), 20);
  EXPECT_EQ(shape.CommandSize(), 20);
  shape.ClosePath();
  EXPECT_EQ(shape.CommandCount(), 21);
  EXPECT_EQ(shape.CommandSize(), 40);
  EXPECT_EQ(shape.Command(20).Command, 5);
}

TEST(GenericShape, DrawShapeReplaysEveryCommandThroughTheMatrix) {
  TRecordedPath shape;
  shape.BeginPath();
  shape.MoveTo(1, 2);
  shape.AddLineToPath(3, 4);
  shape.AddBezierToPath(1, 0, 0, 1, 2, 2);
  shape.AddQBezierToPath(5, 5, 6, 0);
  shape.ClosePath();
  shape.FillPath();
  shape.StrokePath();
  shape.StrokeAndFillPath();

  // x' = 2x + 10, y' = -y + 100 (eM11 = 2, eM22 = -1, eDx = 10, eDy = 100),
  // plus a shear eM21 = 1 adding y to x'.
  const TAffineMatrix m{2, 0, 1, -1, 10, 100};
  TRecordingCanvas canvas;
  canvas.DrawShape(shape, m);
  EXPECT_EQ(canvas.Log.str(),
            "B;M14,98;L20,96;C12,100,11,99,16,98;Q25,95,22,100;Z;F;S;SF;");
  // The base canvas keeps no matrix.
  canvas.SetCurrentMatrix(m);
  EXPECT_EQ(canvas.GetCurrentMatrix(), TAffineMatrix());
}

TEST(AffineMatrix, MultiplyAppliesTheFirstMatrixFirst) {
  const TAffineMatrix scale{2, 0, 0, 3, 0, 0}, shift{1, 0, 0, 1, 5, 7};
  double x, y;
  TAffineMatrix::Multiply(scale, shift).Apply(1, 1, x, y);
  EXPECT_DOUBLE_EQ(x, 7);
  EXPECT_DOUBLE_EQ(y, 10);
  TAffineMatrix::Multiply(shift, scale).Apply(1, 1, x, y);
  EXPECT_DOUBLE_EQ(x, 12);
  EXPECT_DOUBLE_EQ(y, 24);
}
