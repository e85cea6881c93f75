#include "app/large_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace kirimo {

namespace {
constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
}  // namespace

void AdviseLargePages(const void* data, std::size_t bytes) {
  const auto at = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t from = (at + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t to = (at + bytes) & ~(kLargePage - 1);
  if (data == nullptr || to <= from) return;
  // Advice only: where it is refused the buffer works as before.
  ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace kirimo
