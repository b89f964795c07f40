// The failure the image decoder and its codecs raise for data they cannot
// turn into a picture (and for pictures too large to hold).
#pragma once

#include <stdexcept>

namespace huecheck {

class EPDFImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace huecheck
