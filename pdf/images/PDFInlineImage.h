// The record the content interpreter fills for an inline image
// (BI ... ID ... EI) before handing it to the image decoder.
#pragma once

#include <cstdint>
#include <string>

namespace huecheck {

class TPDFObject;

struct TPDFInlineImage {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BitsPerComponent = 0;
  std::string ColorSpace;              // PDF syntax, abbreviations as written
  TPDFObject* ColorSpaceObj = nullptr; // the resource when ColorSpace names one
  std::string Filter;                  // PDF syntax
  std::string DecodeParms;             // PDF syntax
  std::string ImageData;
  int64_t ImageStart = 0;              // positions of the data in the content
  int64_t ImageEnd = 0;
  bool ImageMask = false;
  std::string Decode;                  // PDF syntax
  int64_t TokPos = 0;
};

}  // namespace huecheck
