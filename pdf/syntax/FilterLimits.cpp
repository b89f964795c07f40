#include "pdf/syntax/FilterLimits.h"

#include <atomic>

namespace huecheck {

namespace {
// 256 MiB: an uncompressed A3 page at 600 dpi in RGB is about 200 MiB; real
// content, font and image streams stay far below. Read by every thread that
// decodes; changed only by tests and fuzz targets.
std::atomic<size_t> GMaxDecodedSize{size_t(256) << 20};
}  // namespace

size_t MaxDecodedSize() { return GMaxDecodedSize.load(std::memory_order_relaxed); }
void SetMaxDecodedSize(size_t Bytes) { GMaxDecodedSize.store(Bytes < 1024 ? 1024 : Bytes, std::memory_order_relaxed); }

}  // namespace huecheck
