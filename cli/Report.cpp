#include "cli/Report.h"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace huecheck {

std::string FormatPageSize(double Value) {
  if (!std::isfinite(Value)) return "0";
  const int saved = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double r = std::nearbyint(Value);
  std::fesetround(saved);
  char buf[64];
  if (std::fabs(r) < 1e15)
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(r));
  else
    std::snprintf(buf, sizeof buf, "%.15G", r);
  return buf;
}

void TReport::AddPageLine(const std::string& Name, int PageNumber, double Height, double Width, bool Colour) {
  FText += Name + ";" + std::to_string(PageNumber) + ";" + FormatPageSize(Height) + ";" + FormatPageSize(Width) +
           ";" + (Colour ? "color" : "bw/gray") + ";  \r\n";
}

void TReport::AddDocumentLine(const std::string& Name, int PageCount, const std::string& FirstPageHeight,
                              const std::string& FirstPageWidth, int ColorPages, int GrayPages) {
  FText += Name + ";" + std::to_string(PageCount) + ";" + FirstPageHeight + ";" + FirstPageWidth + ";" +
           std::to_string(ColorPages) + ";" + std::to_string(GrayPages) + "\r\n";
}

void TReport::WriteTo(const std::string& Path) const {
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("Cannot create file \"" + Path + "\"");
  out << FText << "\r\n";
  out.close();
  if (!out) throw std::runtime_error("Cannot write file \"" + Path + "\"");
}

}  // namespace huecheck
