// Reading a page's content without drawing it: the floor under the cost of a
// render. For each page it decrypts and inflates every content stream, and
// every form XObject the content reaches through Do (recursively, each form
// once a page), and tokenises every operator, as the interpreter would; it
// paints nothing, decodes no image and loads no font.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_set>

namespace huecheck {

class TPDFDictionary;
class TPDFStream;

struct TContentScanCounts {
  uint64_t Pages = 0;
  uint64_t Streams = 0;    // page content streams and form XObjects read
  uint64_t Forms = 0;      // of which form XObjects
  uint64_t Operators = 0;  // operators tokenised (inline image data skipped)
  uint64_t Bytes = 0;      // decoded content bytes tokenised
  uint64_t Failures = 0;   // streams that could not be decoded
};

class TContentScan {
 public:
  // Forms nested deeper than this are not read (as the renderer stops).
  static constexpr int MaxFormDepth = 32;

  // Reads the content of Page and of the forms it reaches; adds to Counts().
  void ScanPage(TPDFDictionary* Page);
  const TContentScanCounts& Counts() const { return FCounts; }

 private:
  void ScanContent(std::string_view Content, TPDFDictionary* Resources, int Depth);
  void ScanForm(std::string_view NameToken, TPDFDictionary* Resources, int Depth);

  TContentScanCounts FCounts;
  // The forms read on the current page.
  std::unordered_set<const TPDFStream*> FFormsRead;
};

}  // namespace huecheck
