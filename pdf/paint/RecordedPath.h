// A recorded outline: path commands kept for later replay on a canvas.
//
// Glyph providers build one shape per glyph in glyph units and cache it; the
// text code replays it through TCanvas::DrawShape with the glyph's
// matrix. Points are stored exactly as given.
#pragma once

#include <cstddef>
#include <vector>

namespace huecheck {

class TRecordedPath {
 public:
  // Command codes; they name the canvas operation replayed.
  enum : int {
    scBeginPath = 0,
    scMoveTo = 1,
    scLineTo = 2,
    scBezierTo = 3,   // control A, control B, end point
    scQBezierTo = 4,  // control point, end point
    scClosePath = 5,
    scStroke = 6,
    scFill = 7,
    scStrokeAndFill = 8,
  };

  struct TCommand {
    int Command = 0;
    double V[6] = {0, 0, 0, 0, 0, 0};
  };

  void BeginPath() { Add(scBeginPath); }
  void MoveTo(double NewX, double NewY) { Add(scMoveTo, NewX, NewY); }
  void AddLineToPath(double EndX, double EndY) { Add(scLineTo, EndX, EndY); }
  void AddBezierToPath(double CtAX, double CtAY, double CtBX, double CtBY, double EndX,
                       double EndY) {
    Add(scBezierTo, CtAX, CtAY, CtBX, CtBY, EndX, EndY);
  }
  void AddQBezierToPath(double QX, double QY, double EndX, double EndY) {
    Add(scQBezierTo, QX, QY, EndX, EndY);
  }
  void ClosePath() { Add(scClosePath); }
  void StrokePath() { Add(scStroke); }
  void FillPath() { Add(scFill); }
  void StrokeAndFillPath() { Add(scStrokeAndFill); }

  void Clear() { FCommands.clear(); }
  int CommandCount() const { return int(FCommands.size()); }
  // Reserved room; starts at 20 records and grows by 20.
  int CommandSize() const { return int(FCommands.capacity()); }
  const TCommand& Command(int Index) const { return FCommands[std::size_t(Index)]; }
  const std::vector<TCommand>& Commands() const { return FCommands; }

 private:
  static constexpr std::size_t GrowBy = 20;
  void Add(int Code, double A = 0, double B = 0, double C = 0, double D = 0, double E = 0,
           double F = 0);

  std::vector<TCommand> FCommands;
};

}  // namespace huecheck
