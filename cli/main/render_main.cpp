// huecheck-render [--work] FILE.pdf PAGE DPI OUT.png
// huecheck-render --content-only FILE.pdf [PAGE]
// huecheck-render --version
//
// Renders pages through the same facade call the checker uses and writes them
// as PNG, so a user can see what the checker saw. PAGE may be "all"; OUT then
// holds a printf-style "%d" for the page number (for example out-%d.png).
// With --work, the work each page took (in the units of the page work
// budget) is printed on standard output.
//
// With --content-only nothing is drawn: every content stream and form of
// the pages is decrypted, inflated and tokenised, and the counts and the
// time taken (loading included) are printed. It is the floor a render of
// the same pages cannot go below.
#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "pdf/document/PDFDocument.h"
#include "pdf/engine/PDFEngine.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/paint/Bitmap24.h"
#include "pdf/render/ContentScan.h"

namespace {

int Usage() {
  std::cerr << "usage: huecheck-render [--work] FILE.pdf PAGE|all DPI OUT.png\n"
               "       with PAGE all, OUT names a pattern such as out-%d.png\n"
               "       huecheck-render --content-only FILE.pdf [PAGE|all]\n"
               "       reads every content stream and form of the pages without drawing\n"
               "       and prints the counts and the seconds taken\n"
               "       huecheck-render --version\n";
  return 2;
}

bool WritePng(huecheck::TBitmap24& Page, const std::string& Path) {
  if (Page.Empty()) {
    std::cerr << "huecheck-render: page " << Path << " has an empty raster\n";
    return false;
  }
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(Page.Data()), CAIRO_FORMAT_RGB24, Page.Width(), Page.Height(),
      Page.Stride());
  const cairo_status_t status = cairo_surface_write_to_png(surface, Path.c_str());
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    std::cerr << "huecheck-render: cannot write " << Path << ": " << cairo_status_to_string(status) << "\n";
    return false;
  }
  return true;
}

// Replaces the first "%d" of Pattern by the page number.
std::string PagePath(const std::string& Pattern, int Page) {
  const size_t at = Pattern.find("%d");
  if (at == std::string::npos) return Pattern;
  return Pattern.substr(0, at) + std::to_string(Page) + Pattern.substr(at + 2);
}

// Loads File and reads the content of its pages (Page: a number or "all")
// without drawing; prints what was read and how long it took.
int ContentOnly(const std::string& File, const std::string& Page) {
  const auto Start = std::chrono::steady_clock::now();
  huecheck::TPDFEngine Engine;
  if (Engine.LoadFromFile(File, "") != 1) {
    std::cerr << "huecheck-render: cannot load " << File << ": " << Engine.LastLoadFailureText() << "\n";
    return 1;
  }
  if (Engine.EncryptionStatus() > 0) Engine.Decrypt();
  int First = 1, Last = Engine.PageCount();
  if (Page != "all") {
    First = Last = std::atoi(Page.c_str());
    if (First < 1 || First > Engine.PageCount()) {
      std::cerr << "huecheck-render: page " << Page << " is not in 1.." << Engine.PageCount() << "\n";
      return 1;
    }
  }
  huecheck::TContentScan Scan;
  for (int P = First; P <= Last; ++P) {
    // The page as the checker reads it before drawing.
    Engine.SelectPage(P);
    Engine.CombineContentStreams();
    Scan.ScanPage(Engine.SelectedPageTree().PageDict());
  }
  const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  const huecheck::TContentScanCounts& C = Scan.Counts();
  char Time[32];
  std::snprintf(Time, sizeof Time, "%.3f", Seconds);
  std::cout << "pages " << C.Pages << " streams " << C.Streams << " forms " << C.Forms << " operators " << C.Operators
            << " bytes " << C.Bytes << " failures " << C.Failures << " seconds " << Time << "\n"
            << std::flush;
  return std::cout ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::cout << "huecheck-render " << HUECHECK_VERSION << "\n" << std::flush;
    return std::cout ? 0 : 1;
  }
  if (argc >= 3 && argc <= 4 && std::string(argv[1]) == "--content-only")
    return ContentOnly(argv[2], argc == 4 ? argv[3] : "all");
  const bool showWork = argc > 1 && std::string(argv[1]) == "--work";
  if (showWork) {
    --argc;
    ++argv;
  }
  if (argc != 5) return Usage();
  const std::string file = argv[1], page = argv[2], out = argv[4];
  char* end = nullptr;
  const double dpi = std::strtod(argv[3], &end);
  if (*end != '\0' || !(dpi > 0) || dpi > 2400) return Usage();

  huecheck::TPDFEngine engine;
  if (engine.LoadFromFile(file, "") != 1) {
    std::cerr << "huecheck-render: cannot load " << file << ": " << engine.LastLoadFailureText() << "\n";
    return 1;
  }
  if (engine.EncryptionStatus() > 0) engine.Decrypt();

  int first = 1, last = engine.PageCount();
  if (page != "all") {
    first = last = std::atoi(page.c_str());
    if (first < 1 || first > engine.PageCount()) {
      std::cerr << "huecheck-render: page " << page << " is not in 1.." << engine.PageCount() << "\n";
      return 1;
    }
  } else if (out.find("%d") == std::string::npos && last > 1) {
    std::cerr << "huecheck-render: OUT needs a %d for the page number with PAGE all\n";
    return 2;
  }

  int failures = 0;
  for (int p = first; p <= last; ++p) {
    engine.SelectPage(p);
    engine.CombineContentStreams();
    std::vector<uint8_t> stream;
    engine.RenderSelectedPageToStream(0, stream, dpi);
    if (!engine.LastRenderError().empty())
      std::cerr << "huecheck-render: page " << p << ": " << engine.LastRenderError() << "\n";
    if (showWork) std::cout << "page " << p << " work " << engine.LastRenderWork() << "\n";
    huecheck::TBitmap24 raster;
    raster.LoadFromBMP(stream);
    if (!WritePng(raster, page == "all" ? PagePath(out, p) : out)) ++failures;
  }
  // What loading (and resolving the objects the pages used) had to mend.
  if (const std::string& Notes = engine.SelectedDocumentObject().FLoadNotes; !Notes.empty())
    std::cerr << "huecheck-render: " << file << ": " << Notes << "\n";
  return failures ? 1 : 0;
}
