/*
 * Builds bytes from pairs of letters and digits in one pass over Body, with First holding the open
 * half of a pair between characters.
 */
#include "pdf/syntax/HexText.h"

namespace huecheck {

std::string DecodeHexText(std::string_view Body) {
  auto Hex = [](char C) -> int {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
  };
  std::string Out;
  Out.reserve(Body.size() / 2 + 1);
  int First = -2;  // -2: no pending character; else its value (-1: not hex)
  for (char C : Body) {
    if (C >= 'a' && C <= 'z') C = char(C - 32);
    if (!((C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z'))) continue;
    int V = Hex(C);
    if (First == -2) {
      First = V;
    } else {
      // Letters past F still fill a place, so 4G41 gives 0 and then 41 hex, with later pairs kept
      // in step.
      Out.push_back((First < 0 || V < 0) ? '\0' : char(First * 16 + V));
      First = -2;
    }
  }
  if (First != -2) Out.push_back(First < 0 ? '\0' : char(First * 16));
  return Out;
}

}  // namespace huecheck
