// Interim facade: holds only the blank one-page document and refuses every
// file. The document layer replaces the inside, not the interface.
#include "pdf/pages/VestaPDF.h"

#include <cmath>

#include "pdf/paint/Bitmap24.h"

namespace huecheck {

struct TVestaPDF::TState {
  int SelectedPage = 1;
  double Width = 612, Height = 792;
};

TVestaPDF::TVestaPDF() : FState(std::make_unique<TState>()) {}
TVestaPDF::~TVestaPDF() = default;

int TVestaPDF::LoadFromFile(const std::string&, const std::string&) {
  FLastErrorCode = 401;
  return 0;
}
int TVestaPDF::LoadFromStream(const std::vector<uint8_t>&, const std::string&) {
  FLastErrorCode = 401;
  return 0;
}
int TVestaPDF::LastErrorCode() {
  int c = FLastErrorCode;
  FLastErrorCode = 0;
  return c;
}
int TVestaPDF::PageCount() { return 1; }
int TVestaPDF::SelectPage(int PageNumber) { return PageNumber == 1 ? 1 : 0; }
int TVestaPDF::SelectedPage() { return FState->SelectedPage; }
double TVestaPDF::PageWidth() { return FState->Width; }
double TVestaPDF::PageHeight() { return FState->Height; }
int TVestaPDF::CombineContentStreams() { return 0; }

int TVestaPDF::RenderPageToStream(int, int Options, std::vector<uint8_t>& Target, double Dpi) {
  FLastRenderError.clear();
  if (Options != 0) return 1;
  TBitmap24 page(int(std::ceil(FState->Width * Dpi / 72.0)), int(std::ceil(FState->Height * Dpi / 72.0)));
  page.SaveToBMP(Target, int32_t(Dpi * 1000.0 / 25.4));
  return 1;
}

int TVestaPDF::EncryptionStatus() { return 0; }
int TVestaPDF::Decrypt() { return 1; }
int TVestaPDF::SecurityInfo(int) { return 0; }
void TVestaPDF::ReleaseUnselectedDocuments() {}
int TVestaPDF::DocumentCount() { return 1; }
int TVestaPDF::SelectedDocument() { return 0x58000000; }
int TVestaPDF::SelectDocument(int Handle) { return Handle == 0x58000000 ? 1 : 0; }

}  // namespace huecheck
