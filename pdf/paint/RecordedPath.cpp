/*
 * Appends path commands in call order, unchecked.
 */
#include "pdf/paint/RecordedPath.h"

namespace huecheck {

void TRecordedPath::Add(int Code, double A, double B, double C, double D, double E,
                           double F) {
  // Reserving first keeps push_back from reallocating: 20 full slots become at least 40.
  if (FCommands.size() == FCommands.capacity()) FCommands.reserve(FCommands.size() + GrowBy);
  FCommands.push_back({Code, {A, B, C, D, E, F}});
}

}  // namespace huecheck
