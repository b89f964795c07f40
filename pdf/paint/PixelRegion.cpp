#include "pdf/paint/PixelRegion.h"

#include <algorithm>
#include <cmath>

namespace huecheck {

namespace {

struct TEdge {
  double X0, Y0, X1, Y1;  // Y0 < Y1
  int Dir;                // +1 downwards in the path's order, -1 upwards
};

struct TCrossing {
  int Column;  // the first pixel whose centre lies at or beyond the crossing
  int Change;  // to the winding number (even-odd: 1)
};

// First pixel whose centre lies at or beyond X (far-off values pulled in).
int FirstCentreAtOrAfter(double X) {
  return int(std::ceil(std::clamp(X, -1.0e9, 1.0e9) - 0.5));
}

// An axis-aligned rectangle (most clips are one) leaves two vertical edges
// over the same rows, one down and one up, once its horizontal edges are
// dropped. Its pixels are then one box, the one the row scan below would
// find: the rows whose centres lie in [top, bottom), the columns whose
// centres lie in [left, right). False when the edges are no such pair.
bool RectangleBox(const TEdge& A, const TEdge& B, int Width, int Height, std::vector<TPixelBox>& Boxes) {
  if (A.X0 != A.X1 || B.X0 != B.X1 || A.Y0 != B.Y0 || A.Y1 != B.Y1 || A.Dir == B.Dir) return false;
  const int CA = std::clamp(FirstCentreAtOrAfter(A.X0), 0, Width);
  const int CB = std::clamp(FirstCentreAtOrAfter(B.X0), 0, Width);
  const int Top = std::max(0, FirstCentreAtOrAfter(A.Y0));
  const int Bottom = std::min(FirstCentreAtOrAfter(A.Y1), Height);
  if (CA != CB && Top < Bottom) Boxes.push_back({std::min(CA, CB), Top, std::max(CA, CB), Bottom});
  return true;
}

}  // namespace

std::vector<TPixelBox> TPixelRegion::FromPath(const cairo_path_t* Path, cairo_fill_rule_t Rule,
                                             int Width, int Height) {
  std::vector<TPixelBox> boxes;
  if (!Path || Path->status != CAIRO_STATUS_SUCCESS || Width <= 0 || Height <= 0) return boxes;

  std::vector<TEdge> edges;
  double sx = 0, sy = 0, cx = 0, cy = 0;
  bool open = false;
  auto addEdge = [&](double X0, double Y0, double X1, double Y1) {
    if (Y0 == Y1 || !std::isfinite(X0 + X1 + Y0 + Y1)) return;
    if (Y0 < Y1)
      edges.push_back({X0, Y0, X1, Y1, 1});
    else
      edges.push_back({X1, Y1, X0, Y0, -1});
  };
  for (int i = 0; i < Path->num_data; i += Path->data[i].header.length) {
    const cairo_path_data_t* d = &Path->data[i];
    switch (d->header.type) {
      case CAIRO_PATH_MOVE_TO:
        if (open) addEdge(cx, cy, sx, sy);
        sx = cx = d[1].point.x;
        sy = cy = d[1].point.y;
        open = true;
        break;
      case CAIRO_PATH_LINE_TO:
        addEdge(cx, cy, d[1].point.x, d[1].point.y);
        cx = d[1].point.x;
        cy = d[1].point.y;
        break;
      case CAIRO_PATH_CLOSE_PATH:
        addEdge(cx, cy, sx, sy);
        cx = sx;
        cy = sy;
        break;
      default:  // curves do not occur in a flattened path
        break;
    }
    if (d->header.length <= 0) break;
  }
  if (open) addEdge(cx, cy, sx, sy);
  if (edges.empty()) return boxes;
  if (edges.size() == 2 && RectangleBox(edges[0], edges[1], Width, Height, boxes)) return boxes;

  // Scan the rows from top to bottom with a list of active edges. A
  // crossing at X changes the winding of every pixel whose centre lies at
  // or beyond X; counting the changes per column and summing them along the
  // row costs the crossings plus the row's width, with no sorting, however
  // many edges cross each other.
  std::sort(edges.begin(), edges.end(), [](const TEdge& A, const TEdge& B) { return A.Y0 < B.Y0; });
  std::vector<const TEdge*> active;
  std::vector<int> delta(size_t(Width) + 1, 0);
  std::vector<TCrossing> crossings;
  std::vector<int> spans, previous;  // x0, x1 pairs of the current and previous row
  size_t next = 0;
  int runStart = 0;

  auto flush = [&](int RowEnd) {
    for (size_t k = 0; k + 1 < previous.size(); k += 2)
      boxes.push_back({previous[k], runStart, previous[k + 1], RowEnd});
  };

  int y = std::max(0, FirstCentreAtOrAfter(edges.front().Y0));
  for (; y < Height; ++y) {
    const double yc = y + 0.5;
    while (next < edges.size() && edges[next].Y0 <= yc) active.push_back(&edges[next++]);
    std::erase_if(active, [yc](const TEdge* E) { return E->Y1 <= yc; });
    // Each crossing as (first column it changes, change); few crossings are
    // sorted, many are counted per column.
    crossings.clear();
    int minC = Width, maxC = 0;
    for (const TEdge* e : active) {
      const double x = e->X0 + (yc - e->Y0) * (e->X1 - e->X0) / (e->Y1 - e->Y0);
      const int c = std::clamp(FirstCentreAtOrAfter(x), 0, Width);
      crossings.push_back({c, Rule == CAIRO_FILL_RULE_EVEN_ODD ? 1 : e->Dir});
      minC = std::min(minC, c);
      maxC = std::max(maxC, c);
    }
    spans.clear();
    int wind = 0;
    bool inside = false;
    auto step = [&](int X, int Change) {
      wind += Change;
      const bool now = Rule == CAIRO_FILL_RULE_EVEN_ODD ? (wind & 1) != 0 : wind != 0;
      if (now != inside && X < Width) {
        if (!spans.empty() && spans.back() == X)
          spans.pop_back();  // a span that ends where the next starts is one span
        else
          spans.push_back(X);
      }
      inside = now;
    };
    if (crossings.size() * 8 < size_t(maxC - minC)) {
      std::sort(crossings.begin(), crossings.end(),
                [](const TCrossing& A, const TCrossing& B) { return A.Column < B.Column; });
      for (size_t k = 0; k < crossings.size();) {
        const int c = crossings[k].Column;
        int change = 0;
        for (; k < crossings.size() && crossings[k].Column == c; ++k) change += crossings[k].Change;
        step(c, change);
      }
    } else {
      for (const TCrossing& C : crossings) delta[size_t(C.Column)] += C.Change;
      for (int x = minC; x <= maxC; ++x) {
        if (delta[size_t(x)] != 0) step(x, delta[size_t(x)]);
        delta[size_t(x)] = 0;
      }
    }
    if (spans.size() % 2 == 1) spans.push_back(Width);
    if (spans != previous) {
      flush(y);
      previous.swap(spans);
      runStart = y;
    }
    // Below the last edge every row is empty.
    if (active.empty() && next == edges.size()) break;
  }
  flush(std::min(y, Height));
  return boxes;
}

}  // namespace huecheck
